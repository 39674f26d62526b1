/*
 * Checks the files that archives work on, in memory and on disk: growth, seeking, truncation, open
 * modes and what their exceptions report. Several tests put a CArchive on top to see how it shares
 * the file's position, passes on its name and gathers small writes into large ones. The disk tests
 * create their files inside a TempDir and reopen or read them back after closing, so that what is
 * checked has reached the disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/mfc/ArchiveTestUtil.h"
#include "tests/support/TempDir.h"

using namespace mfctest;
using pixvane::test::TempDir;

namespace {

// Counts the writes that reach the file under an archive.
class CountingMemFile : public CMemFile {
public:
    // The archive calls Write through the CFile interface, so this override sees each block it
    // hands over and then lets the base class store it.
    void Write(const void* buffer, UINT count) override {
        ++m_writes;
        CMemFile::Write(buffer, count);
    }
    int m_writes = 0;
};

}  // namespace

TEST(MemFile, GrowsInWholeStepsAndKeepsItsBytes) {
    // 16 is the growth step, and no buffer exists before the first write. Ten bytes need one step.
    // Twenty need at least two, and the checks accept any larger multiple of 16 as well.
    CMemFile file(16);
    EXPECT_EQ(file.GetBufferSize(), 0u);
    file.Write("0123456789", 10);
    EXPECT_EQ(file.GetBufferSize(), 16u);
    file.Write("abcdefghij", 10);
    EXPECT_EQ(file.GetLength(), 20u);
    EXPECT_EQ(file.GetBufferSize() % 16, 0u);
    EXPECT_GE(file.GetBufferSize(), 20u);

    // A write after a seek past the end leaves zeros in the gap.
    EXPECT_EQ(file.Seek(4, CFile::end), 24u);
    file.Write("Z", 1);
    EXPECT_EQ(file.GetLength(), 25u);
    // The length is passed explicitly because the four gap bytes are zeros, which would end a C
    // string early: 20 + 4 + 1 = 25.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), 25),
              std::string("0123456789abcdefghij\0\0\0\0Z", 25));

    file.SeekToBegin();
    char back[8] = {};
    EXPECT_EQ(file.Read(back, 4), 4u);
    EXPECT_EQ(std::string(back, 4), "0123");
    // Reading four bytes left the position at 4, so -2 leads to 2. A further -3 would lead to -1
    // and is refused, and the position check below shows that it stayed at 2.
    EXPECT_EQ(file.Seek(-2, CFile::current), 2u);
    EXPECT_THROW(file.Seek(-3, CFile::current), CFileException);

    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.GetPosition(), 2u);

    // Detach hands over the bytes and leaves an empty file that can be written again.
    Bytes bytes = file.Detach();
    EXPECT_EQ(bytes, Text("012"));
    EXPECT_EQ(file.GetLength(), 0u);
    file.Write("x", 1);  // growable again after Detach
    EXPECT_EQ(file.GetLength(), 1u);
}

TEST(MemFile, AttachedBytesAreReadInPlaceAndReadOnly) {
    const Bytes data = {0x2A, 0x00, 0x00, 0x00, 0x01};
    CMemFile file(data.data(), data.size());
    file.SetFilePath("Z:\\1.jqz");
    EXPECT_TRUE(file.IsReadOnly());
    // Equal addresses, not just equal contents, show that no copy was made, so the vector must
    // stay alive while the file uses it.
    EXPECT_EQ(file.GetData(), data.data());
    EXPECT_EQ(file.GetLength(), 5u);
    EXPECT_EQ(file.GetFileName(), "1.jqz");
    try {
        file.Write("x", 1);
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
        EXPECT_EQ(e.m_strFileName, "Z:\\1.jqz");
    }
    EXPECT_THROW(file.SetLength(1), CFileException);

    CArchive ar(&file, CArchive::load);
    // The archive reports the whole path, while the file's own GetFileName gives only the last
    // part.
    EXPECT_EQ(ar.GetFileName(), "Z:\\1.jqz");
    int v;
    // The first four bytes, 2A 00 00 00, are 42 with the low byte first, which leaves one byte
    // unread.
    ar >> v;
    EXPECT_EQ(v, 42);
    EXPECT_EQ(ar.GetRemaining(), 1u);
    ar.Close();
    // Closing gives back what the archive read ahead.
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_EQ(file.Detach(), data);
    EXPECT_FALSE(file.IsReadOnly());
}

TEST(MemFile, ArchiveBuffersItsWrites) {
    CountingMemFile file;
    {
        // 40000 bytes through a 4096-byte buffer come to 9.77 fills, so ten writes are enough.
        // Without buffering there would be 10000.
        CArchive ar(&file, CArchive::store, 4096);
        for (int i = 0; i < 10000; ++i)
            ar << i;
    }  // flushed on destruction
    EXPECT_EQ(file.GetLength(), 40000u);
    EXPECT_LE(file.m_writes, 10);
    // The last int starts at offset 39996. 9999 is 0x270F, so its low byte there is 0x0F.
    EXPECT_EQ(file.GetData()[4 * 9999], 9999 & 0xFF);
}

TEST(File, RoundTripThroughAnArchiveOnDisk) {
    TempDir dir;
    const std::string path = (dir / "body.bin").string();
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        for (int i = 0; i < 5000; ++i)
            ar << i << std::to_string(i);
        // The archive must close first, as it still has to flush into the open file.
        ar.Close();
        file.Close();
    }
    CFile file(path, CFile::modeRead);
    EXPECT_EQ(file.GetFilePath(), path);
    EXPECT_EQ(file.GetFileName(), "body.bin");
    ULONGLONG length = file.GetLength();
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(ar.GetRemaining(), length);
    // Each record is a four-byte int, a one-byte length and one to four digits, so records run
    // from 6 to 9 bytes, 43890 in all. The uneven sizes keep ints from staying aligned in the
    // archive's buffer.
    for (int i = 0; i < 5000; ++i) {
        int v;
        std::string s;
        ar >> v >> s;
        ASSERT_EQ(v, i);
        ASSERT_EQ(s, std::to_string(i));
    }
    EXPECT_EQ(ar.GetRemaining(), 0u);
    int extra;
    EXPECT_THROW(ar >> extra, CArchiveException);

    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(path, status));
    EXPECT_EQ(status.m_size, length);
    EXPECT_EQ(status.m_attribute & CFile::directory, 0);
    // A missing path is reported by the return value, not by an exception.
    EXPECT_FALSE(CFile::GetStatus((dir / "missing").string(), status));
}

TEST(File, CreateTruncatesUnlessAskedNotTo) {
    TempDir dir;
    const std::string path = (dir / "f.bin").string();
    pixvane::test::WriteFileBytes(path, "abcdef");
    {
        // modeNoTruncate keeps the six bytes already there. With "g" appended the file is
        // "abcdefg", and SetLength then cuts it to "abc". The later open, without that flag,
        // empties the file.
        CFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        EXPECT_EQ(file.GetLength(), 6u);
        EXPECT_EQ(file.SeekToEnd(), 6u);
        file.Write("g", 1);
        file.Seek(1, CFile::begin);
        char c;
        EXPECT_EQ(file.Read(&c, 1), 1u);
        EXPECT_EQ(c, 'b');
        file.SetLength(3);
    }
    EXPECT_EQ(pixvane::test::ReadFileBytes(path), "abc");
    { CFile file(path, CFile::modeCreate | CFile::modeWrite); }
    EXPECT_EQ(pixvane::test::ReadFileBytes(path), "");
}

TEST(File, ErrorsNameTheFileAndTheSystemError) {
    TempDir dir;
    struct Case {
        std::string path;
        UINT flags;
        int cause;
    };
    const std::string missing = (dir / "no-such.jqz").string();
    // modeCreate makes a file but not its folder, so a missing folder gives the same cause as a
    // missing file. A directory exists but cannot be opened as a file, hence accessDenied.
    const Case cases[] = {
        {missing, CFile::modeRead, CFileException::fileNotFound},
        {(dir / "no-folder" / "x.jqz").string(), CFile::modeCreate | CFile::modeWrite,
         CFileException::fileNotFound},
        {dir.str(), CFile::modeRead, CFileException::accessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            CFile file(c.path, c.flags);
            // ADD_FAILURE lets the loop go on to the other cases, where FAIL would leave the test.
            ADD_FAILURE() << "opened";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
            EXPECT_EQ(e.m_strFileName, c.path);
            EXPECT_NE(e.m_lOsError, 0);
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos);
        }
    }

    CFile file;
    CFileException error;
    // Open returns false and fills the error object given to it, whereas the constructor used
    // above throws.
    EXPECT_FALSE(file.Open(missing, CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos) << error.what();

    // Writing a file opened for reading fails with the system's reason.
    const std::string readable = (dir / "r.bin").string();
    pixvane::test::WriteFileBytes(readable, "x");
    // Opening succeeds here. The refusal comes only with the write, and its message must still
    // name the path.
    CFile reader(readable, CFile::modeRead);
    try {
        reader.Write("y", 1);
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_NE(std::string(e.what()).find(readable), std::string::npos);
    }
}
