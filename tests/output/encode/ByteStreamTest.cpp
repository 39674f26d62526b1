// The codec byte streams: the FIFO ring, the file sink with its split files
// and navigation patching, and the pipe sink.
#include <dvdread/nav_read.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "output/encode/FileBS.h"
#include "output/encode/Fifo.h"
#include "output/encode/PipeBS.h"
#include "tests/support/TempDir.h"

using pixvane::test::ReadFileBytes;
using pixvane::test::TempDir;
namespace fs = std::filesystem;

namespace {

std::uint8_t* Bytes(const char* s) {
    return reinterpret_cast<std::uint8_t*>(const_cast<char*>(s));
}

std::string ReadAll(BufStream* reader) {
    std::string out(reader->usable_bytes(reader), '\0');
    EXPECT_EQ(out.size(), reader->copy_bytes(reader, Bytes(out.data()), std::uint32_t(out.size())));
    return out;
}

std::string g_openError;
void RecordError(const char* format, ...) {
    g_openError = format;
}

}  // namespace

TEST(Fifo, WritesStraddleTheEndThroughTheMarginAndReadBackInOrder) {
    // A ring of 64 bytes with a margin of 16.
    FifoBlock* f = CreateFifo(64, 17);
    ASSERT_NE(nullptr, f);
    BufStream* w = &f->writer;
    BufStream* r = &f->reader;
    EXPECT_EQ(16u, w->chunk_size(w));
    std::string pad(56, 'p');
    ASSERT_EQ(56u, w->copy_bytes(w, Bytes(pad.data()), 56));
    ASSERT_EQ(pad, ReadAll(r));  // read == write, 8 bytes before the end

    // 12 bytes do not fit in the 8 left before the end: they are written in
    // one piece that starts in the margin.
    std::uint8_t* at = w->request(w, 12);
    ASSERT_NE(nullptr, at);
    std::memcpy(at, "0123456789AB", 12);
    EXPECT_EQ(12u, w->confirm(w, 12));
    EXPECT_EQ(12u, r->usable_bytes(r));
    // The reader asks for the wrapped bytes in one piece.
    const std::uint8_t* got = r->request(r, 12);
    ASSERT_NE(nullptr, got);
    EXPECT_EQ("0123456789AB", std::string(reinterpret_cast<const char*>(got), 12));
    EXPECT_EQ(12u, r->confirm(r, 12));
    EXPECT_EQ(0u, r->usable_bytes(r));
    // With more before the end than the margin holds, no request straddles.
    ASSERT_EQ(40u, w->copy_bytes(w, Bytes(pad.data()), 40));
    ASSERT_EQ(40u, r->confirm(r, 40));  // 20 bytes before the end
    EXPECT_EQ(nullptr, w->request(w, 25));
    EXPECT_NE(nullptr, w->request(w, 20));

    // The writer's side information reaches whatever the reader installed.
    static std::uint32_t seen = 0;
    r->aux_info = [](BufStream*, std::uint32_t, std::uint32_t code, void*, std::uint32_t) {
        seen = code;
        return 7u;
    };
    EXPECT_EQ(7u, w->aux_info(w, 0, kAuxPicture, nullptr, 0));
    EXPECT_EQ(kAuxPicture, seen);
    FreeFifo(f);
}

TEST(Fifo, AFullRingNeverLooksEmpty) {
    FifoBlock* f = CreateFifo(32, 5);
    BufStream* w = &f->writer;
    BufStream* r = &f->reader;
    for (int round = 0; round < 3; ++round) {  // at several ring positions
        ASSERT_EQ(31u, w->usable_bytes(w));
        std::string fill(31, char('a' + round));
        EXPECT_EQ(31u, w->copy_bytes(w, Bytes(fill.data()), 32));  // one byte short
        EXPECT_EQ(0u, w->usable_bytes(w));
        EXPECT_EQ(nullptr, w->request(w, 1));
        EXPECT_EQ(0u, w->copy_bytes(w, Bytes("x"), 1));
        EXPECT_EQ(31u, r->usable_bytes(r));
        ASSERT_EQ(7u, r->confirm(r, 7));
        EXPECT_EQ(fill.substr(7), ReadAll(r));
        ASSERT_EQ(5u, w->copy_bytes(w, Bytes("12345"), 5));  // move the ring position on
        ASSERT_EQ("12345", ReadAll(r));
    }
    FreeFifo(f);
    EXPECT_EQ(nullptr, CreateRing(16, 17, 1));  // capacity below the margin
}

TEST(Fifo, MatchesAQueueUnderRandomTraffic) {
    std::mt19937 rng(7);
    FifoBlock* f = CreateFifo(1000, 65);
    BufStream* w = &f->writer;
    BufStream* r = &f->reader;
    std::deque<std::uint8_t> model;
    std::uint8_t next = 0;
    std::vector<std::uint8_t> buf(200);
    for (int step = 0; step < 20000; ++step) {
        const int op = int(rng() % 4);
        const std::uint32_t n = 1 + rng() % 90;
        if (op == 0) {  // request/confirm of up to a chunk
            std::uint8_t* p = w->request(w, n);
            const std::uint32_t room = 999 - std::uint32_t(model.size());
            if (n > room) {
                ASSERT_EQ(nullptr, p) << step;
            } else if (n <= 64) {
                ASSERT_NE(nullptr, p) << step;
            }
            if (p) {
                const std::uint32_t used = n - rng() % (n + 1) / 2;
                for (std::uint32_t i = 0; i < used; ++i)
                    model.push_back(p[i] = next++);
                w->confirm(w, used);
            }
        } else if (op == 1) {
            for (std::uint32_t i = 0; i < n; ++i)
                buf[i] = std::uint8_t(next + i);
            const std::uint32_t put = w->copy_bytes(w, buf.data(), n);
            for (std::uint32_t i = 0; i < put; ++i)
                model.push_back(next++);
        } else if (op == 2) {
            const std::uint8_t* p = r->request(r, n);
            if (n > model.size()) {
                ASSERT_EQ(nullptr, p) << step;
            } else if (n <= 64) {
                ASSERT_NE(nullptr, p) << step;
            }
            if (p) {
                for (std::uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(model[i], p[i]) << step;
                const std::uint32_t used = r->confirm(r, n);
                model.erase(model.begin(), model.begin() + used);
            }
        } else {
            const std::uint32_t got = r->copy_bytes(r, buf.data(), n);
            ASSERT_EQ(n <= model.size() ? n : 0u, got);
            for (std::uint32_t i = 0; i < got; ++i)
                ASSERT_EQ(model[i], buf[i]);
            model.erase(model.begin(), model.begin() + got);
        }
        ASSERT_EQ(model.size(), r->usable_bytes(r));
        ASSERT_EQ(999 - model.size(), w->usable_bytes(w));
    }
    FreeFifo(f);
}

TEST(FileSink, BuffersAndWritesNothingUnderTheNameUntilDone) {
    TempDir dir;
    const std::string path = (dir / "OUT.MPG").string();
    for (int abort : {1, 0}) {
        BufStream* s = CreateFileStream(path.c_str(), 16, nullptr);
        ASSERT_NE(nullptr, s);
        std::uint8_t* p = s->request(s, 10);
        std::memcpy(p, "0123456789", 10);
        s->confirm(s, 10);
        EXPECT_EQ(6u, s->usable_bytes(s));
        p = s->request(s, 8);  // flushes, then hands out the buffer start
        std::memcpy(p, "abcdefgh", 8);
        s->confirm(s, 8);
        EXPECT_EQ(20u, s->copy_bytes(s, Bytes("ZZZZZZZZZZZZZZZZZZZZ"), 20));
        std::int64_t written = 0;
        s->aux_info(s, 0, kAuxBytesWritten, &written, 8);
        EXPECT_EQ(38, written);
        char name[64];
        EXPECT_EQ(std::uint32_t(-1), s->aux_info(s, 0, kAuxCurrentName, name, 4));
        ASSERT_EQ(0u, s->aux_info(s, 0, kAuxCurrentName, name, sizeof name));
        EXPECT_EQ(path, name);
        EXPECT_FALSE(fs::exists(path));
        CloseBufStream(s, abort);
        EXPECT_EQ(nullptr, s);
        if (abort) {
            EXPECT_TRUE(fs::is_empty(dir.path()));  // an abandoned stream leaves nothing
        } else {
            EXPECT_EQ("0123456789abcdefghZZZZZZZZZZZZZZZZZZZZ", ReadFileBytes(path));
        }
    }
    // An output that cannot be made reports through the callback.
    g_openError.clear();
    EXPECT_EQ(nullptr, CreateFileStream((dir / "no/such/A.MPG").c_str(), 16, RecordError));
    EXPECT_EQ("BUFSTRM:Unable to open file for writing", g_openError);
}

TEST(FileSink, SplitsIntoNumberedFiles) {
    struct Case {
        const char* first;
        std::vector<const char*> next;
    };
    const Case cases[] = {
        {"A.VOB", {"A001.VOB", "A002.VOB", "A003.VOB"}},
        {"A", {"A001", "A002", "A003"}},
        {"x.d/A", {"x.d/A001", "x.d/A002", "x.d/A003"}},  // a dot in the folder is no extension
        {"B.tar.mpg", {"B.tar001.mpg", "B.tar002.mpg", "B.tar003.mpg"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories(dir / "x.d");
        const std::string first = (dir / c.first).string();
        BufStream* s = CreateFileStream(first.c_str(), 64, nullptr);
        ASSERT_NE(nullptr, s);
        s->copy_bytes(s, Bytes("0"), 1);
        for (std::size_t i = 0; i < c.next.size(); ++i) {
            ASSERT_EQ(0u, i % 2 ? s->aux_info(s, 0, kAuxSplit, nullptr, 0) : s->split(s));
            std::int32_t number = 0;
            s->aux_info(s, 0, kAuxSplitNumber, &number, 4);
            EXPECT_EQ(std::int32_t(i + 1), number);
            const char digit = char('1' + i);
            s->copy_bytes(s, Bytes(&digit), 1);
        }
        CloseBufStream(s, 0);
        EXPECT_EQ("0", ReadFileBytes(first)) << c.first;
        for (std::size_t i = 0; i < c.next.size(); ++i)
            EXPECT_EQ(std::string(1, char('1' + i)), ReadFileBytes(dir / c.next[i])) << c.next[i];
    }
}

namespace {

// A file of navigation packs, one per VOBU at the given sectors, with the
// collected data sent the way the multiplexer sends it.
struct NavFixture {
    std::vector<std::int32_t> sectors, durations, flags;
};

void WriteVobus(BufStream* s, const NavFixture& f, std::size_t from, std::size_t to,
                std::int32_t& sector) {
    for (std::size_t i = from; i < to; ++i) {
        std::vector<std::uint8_t> pack(2048, 0);
        while (sector < f.sectors[i]) {  // filler packs
            s->copy_bytes(s, pack.data(), 2048);
            ++sector;
        }
        pack[0] = 0x5A;  // marks the nav pack; patching keeps what it does not own
        s->copy_bytes(s, pack.data(), 2048);
        ++sector;
        std::int32_t info[3] = {f.sectors[i], f.durations[i], f.flags[i]};
        s->aux_info(s, 0, kAuxNavVobu, info, 12);
    }
}

struct Nav {
    pci_t pci;
    dsi_t dsi;
};

std::vector<Nav> ReadNavs(const fs::path& file, const std::vector<std::int32_t>& sectors) {
    const std::string bytes = ReadFileBytes(file);
    std::vector<Nav> out;
    for (std::int32_t sector : sectors) {
        auto* p = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())) + sector * 2048;
        EXPECT_EQ(0x5A, p[0]);
        Nav n{};
        navRead_PCI(&n.pci, p + 0x2D);
        navRead_DSI(&n.dsi, p + 0x407);
        out.push_back(n);
    }
    return out;
}

}  // namespace

TEST(FileSink, PatchesSearchAndSyncFieldsOfTheNavigationPacks) {
    // Seven VOBUs in two cells, [0..2] and [3..6]; VOBU 2 holds no video.
    // 0.3 s VOBUs, but 4 lasts 9.44 s so that the long searches find some.
    NavFixture f{{0, 3, 7, 10, 14, 20, 25},
                 {27000, 27000, 27000, 27000, 850000, 27000, 27000},
                 {1, 1, 0, 1, 1, 1, 1}};
    TempDir dir;
    const std::string path = (dir / "T.VOB").string();
    BufStream* s = CreateFileStream(path.c_str(), 4096, nullptr);
    s->aux_info(s, 0, kAuxNavStart, nullptr, 0);
    const std::int32_t audio = std::int32_t(s->aux_info(s, 0, kAuxNavAddAudio, nullptr, 0));
    const std::int32_t sub = std::int32_t(s->aux_info(s, 0, kAuxNavAddSubpic, nullptr, 0));
    ASSERT_EQ(0, audio);
    ASSERT_EQ(0, sub);
    s->aux_info(s, 20, kAuxNavAudioSyncLimit, nullptr, 0);
    s->aux_info(s, 0, kAuxNavHighlight, nullptr, 0);
    for (std::int32_t v : {2, -3, 0, 40000, 7, 3}) {
        std::int32_t rec[2] = {audio, v};
        s->aux_info(s, 0, kAuxNavAudioSync, rec, 8);
    }
    for (std::int32_t v : {0, 3, 7, 4}) {
        std::int32_t rec[2] = {sub, v};
        s->aux_info(s, 0, kAuxNavSubpicSync, rec, 8);
    }
    std::int32_t sector = 0;
    s->aux_info(s, 0, kAuxNavCellStart, nullptr, 0);
    WriteVobus(s, f, 0, 3, sector);
    s->aux_info(s, 0, kAuxNavCellStart, nullptr, 0);
    WriteVobus(s, f, 3, 7, sector);
    std::int32_t end = 123456;
    s->aux_info(s, 0, kAuxNavEndTime, &end, 4);
    CloseBufStream(s, 0);

    const std::vector<Nav> n = ReadNavs(path, f.sectors);
    for (const Nav& v : n) {
        EXPECT_EQ(123456u, v.dsi.sml_pbi.vob_v_e_e_ptm);
        EXPECT_EQ(123456u, v.pci.hli.hl_gi.hli_e_ptm);
        EXPECT_EQ(123456u, v.pci.hli.hl_gi.btn_se_e_ptm);
    }
    const vobu_sri_t& s0 = n[0].dsi.vobu_sri;
    EXPECT_EQ(0x80000003u, s0.next_video);
    EXPECT_EQ(0x80000003u, s0.next_vobu);
    EXPECT_EQ(7u, s0.fwda[18]);           // 0.5 s: VOBU 2, no video
    EXPECT_EQ(0x3FFFFFFFu, s0.fwda[17]);  // 1 s would leave the cell
    EXPECT_EQ(0x3FFFFFFFu, s0.prev_vobu);
    EXPECT_EQ(0xBFFFFFFFu, s0.prev_video);
    // The last VOBU of a cell: nothing ahead, whatever follows in the file.
    const vobu_sri_t& s2 = n[2].dsi.vobu_sri;
    EXPECT_EQ(0x3FFFFFFFu, s2.next_vobu);
    EXPECT_EQ(0xBFFFFFFFu, s2.next_video);
    EXPECT_EQ(0x80000004u, s2.prev_vobu);
    EXPECT_EQ(0x80000007u, s2.bwda[0]);  // 0.5 s back: VOBU 0
    EXPECT_EQ(0x80000004u, s2.prev_video);
    // The first VOBU of the second cell looks back no further than its cell.
    const vobu_sri_t& s3 = n[3].dsi.vobu_sri;
    EXPECT_EQ(0x3FFFFFFFu, s3.prev_vobu);
    EXPECT_EQ(0xBFFFFFFFu, s3.prev_video);
    EXPECT_EQ(0x8000000Au, s3.fwda[18]);  // 0.5 s: VOBU 5
    // 10 s ahead is VOBU 6, with video in between; 30 s is past the cell.
    EXPECT_EQ(0xC000000Fu, s3.fwda[3]);
    EXPECT_EQ(0x3FFFFFFFu, s3.fwda[2]);
    // From VOBU 4, 7.5 s finds VOBU 5 and 10 s nothing, but video follows.
    EXPECT_EQ(0x80000006u, n[4].dsi.vobu_sri.fwda[4]);
    EXPECT_EQ(0x7FFFFFFFu, n[4].dsi.vobu_sri.fwda[3]);
    EXPECT_EQ(0xC000000Fu, n[6].dsi.vobu_sri.bwda[15]);  // 10 s back: VOBU 3

    // Audio sync: offsets, backward, none, out of range, cut at the limit.
    const std::uint16_t asy[] = {0x0002, 0x8003, 0x7FFF, 0x7FFF, 0x0006, 0x0002, 0x7FFF};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(asy[i], n[i].dsi.synci.a_synca[0]) << i;
    EXPECT_EQ(0u, n[0].dsi.synci.a_synca[1]);  // streams never added are untouched
    EXPECT_EQ(0x7FFFFFFFu, n[0].dsi.synci.sp_synca[0]);
    EXPECT_EQ(0x80000003u, n[3].dsi.synci.sp_synca[0]);
    EXPECT_EQ(0x7FFFFFFFu, n[5].dsi.synci.sp_synca[0]);
}

TEST(FileSink, EachSplitPartIsPatchedOnItsOwn) {
    NavFixture f{{0, 2, 4, 0, 1}, {45000, 45000, 45000, 45000, 45000}, {1, 1, 1, 1, 1}};
    TempDir dir;
    const std::string path = (dir / "S.MPG").string();
    BufStream* s = CreateFileStream(path.c_str(), 4096, nullptr);
    s->aux_info(s, 0, kAuxNavStart, nullptr, 0);
    std::int32_t sector = 0;
    WriteVobus(s, f, 0, 3, sector);
    std::int32_t end = 1000;
    s->aux_info(s, 0, kAuxNavEndTime, &end, 4);
    ASSERT_EQ(0u, s->split(s));
    sector = 0;
    WriteVobus(s, f, 3, 5, sector);
    end = 2000;
    s->aux_info(s, 0, kAuxNavEndTime, &end, 4);
    CloseBufStream(s, 0);

    const auto a = ReadNavs(path, {0, 2, 4});
    const auto b = ReadNavs(dir / "S001.MPG", {0, 1});
    EXPECT_EQ(1000u, a[2].dsi.sml_pbi.vob_v_e_e_ptm);
    EXPECT_EQ(2000u, b[0].dsi.sml_pbi.vob_v_e_e_ptm);
    EXPECT_EQ(0x80000002u, a[0].dsi.vobu_sri.fwda[18]);
    EXPECT_EQ(0x3FFFFFFFu, a[2].dsi.vobu_sri.next_vobu);  // the part ends here
    EXPECT_EQ(0x3FFFFFFFu, b[0].dsi.vobu_sri.prev_vobu);
    EXPECT_EQ(0x80000001u, b[0].dsi.vobu_sri.next_vobu);
    EXPECT_EQ(0x80000001u, b[1].dsi.vobu_sri.bwda[0]);
}

TEST(FileSink, WithoutCollectionOnlyFlushesAndCloses) {
    TempDir dir;
    const std::string path = (dir / "P.MPG").string();
    std::string packs(4096, '\xEE');
    BufStream* s = CreateFileStream(path.c_str(), 1024, nullptr);
    std::int32_t info[3] = {0, 45000, 1};
    s->aux_info(s, 0, kAuxNavVobu, info, 12);  // ignored: collection never started
    s->copy_bytes(s, Bytes(packs.data()), 4096);
    CloseBufStream(s, 0);
    EXPECT_EQ(packs, ReadFileBytes(path));
}

TEST(PipeSink, ServesOneReaderThroughAPrivateFifo) {
    TempDir run;
    setenv("XDG_RUNTIME_DIR", run.str().c_str(), 1);
    std::string fifo, received;
    mode_t fifoMode = 0, folderMode = 0;
    std::thread reader;
    PipeWait wait;
    wait.ready = [&](const std::string& path) {
        fifo = path;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            fifoMode = st.st_mode & 0777;
        if (::stat(fs::path(path).parent_path().c_str(), &st) == 0)
            folderMode = st.st_mode & 0777;
        reader = std::thread([path, &received] {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            char buf[256];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
                received.append(buf, std::size_t(n));
            if (fd >= 0)
                ::close(fd);
        });
    };
    CPipeBS out;
    out.SetWait(wait);
    ASSERT_TRUE(out.Open("\\\\.\\pipe\\encoder", 64));
    EXPECT_EQ(0600u, fifoMode);
    EXPECT_EQ(0700u, folderMode);
    EXPECT_FALSE(fs::exists(fifo));  // gone once the reader is connected
    EXPECT_FALSE(fs::exists(fs::path(fifo).parent_path()));
    BufStream* s = out.Stream();
    EXPECT_EQ(5u, s->copy_bytes(s, Bytes("hello"), 5));
    std::uint8_t* p = s->request(s, 6);
    std::memcpy(p, " world", 6);
    s->confirm(s, 6);
    EXPECT_TRUE(out.Close(0));
    reader.join();
    EXPECT_EQ("hello world", received);
}

TEST(PipeSink, WaitsForAReaderOnlyUntilTimeOutOrCancel) {
    TempDir run;
    setenv("XDG_RUNTIME_DIR", run.str().c_str(), 1);
    PipeWait wait;
    wait.timeoutMs = 150;
    CPipeBS out;
    out.SetWait(wait);
    // The bounds are far from the waits they guard: a reader never comes,
    // and the second wait would last a minute without its cancel.
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(out.Open("\\\\.\\pipe\\nobody", 64));
    EXPECT_EQ(nullptr, out.Stream());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    EXPECT_TRUE(fs::is_empty(run.path()));  // FIFO and folder removed

    std::atomic<int> polls{0};
    wait.timeoutMs = 60000;
    wait.cancelled = [&] { return ++polls > 3; };
    out.SetWait(wait);
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(out.Open("\\\\.\\pipe\\nobody", 64));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
    // A path that is no FIFO is refused at once.
    EXPECT_FALSE(out.Open((run / "plain").c_str(), 64));
}

TEST(PipeSink, AReaderThatGoesAwayFailsTheWriteInsteadOfKillingUs) {
    TempDir run;
    setenv("XDG_RUNTIME_DIR", run.str().c_str(), 1);
    std::thread reader;
    std::atomic<bool> connected{false};
    PipeWait wait;
    wait.ready = [&](const std::string& path) {
        reader = std::thread([path, &connected] {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            while (!connected)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd >= 0)
                ::close(fd);
        });
    };
    CPipeBS out;
    out.SetWait(wait);
    const bool opened = out.Open("\\\\.\\pipe\\gone", 64);
    connected = true;
    reader.join();
    ASSERT_TRUE(opened);
    BufStream* s = out.Stream();
    std::string big(1 << 20, 'x');
    EXPECT_EQ(0u, s->copy_bytes(s, Bytes(big.data()), std::uint32_t(big.size())));
    EXPECT_FALSE(out.Close(0));
}
