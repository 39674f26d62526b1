// Template packs (".zqf", ZIP archives read through minizip): any file opens
// or is refused with a reason; from a pack that opens, every asset is read as
// bytes and extracted, and the album is built with its media, without a file
// written outside the private folder. Effects come from an empty plug-in
// folder, so nothing a pack names is ever loaded.

#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "core/ProjTmpl.h"
#include "core/model/Album.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/EffectMgr.h"
#include "services/AppContext.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "tests/fuzz/Fuzz.h"

namespace pixvane::fuzz {

namespace {

namespace fs = std::filesystem;

// Set once by Init. The paths built in RunOne and the plug-in folder all hang off it, so Init has
// to run before RunOne.
std::string g_dir;

// Runs from atexit, where an escaping exception would end the process. The error_code overload
// lets a failed removal pass quietly.
void RemoveDir() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
}

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Serializes a small project whose media paths sit under Z:\Files\, a place the packs mirror with
// their Files/ members. The sunset picture is used by two slides, so one member serves two
// references.
std::string Project() {
    CMainDoc doc(FALSE);
    CAlbum* album = doc.GetProject()->NewGroupAlbum();
    CSlide pictures;
    for (const char* p : {"Z:\\Files\\sunset.jpg", "Z:\\Files\\beach.jpg"})
        pictures.InsertPictureItem(p, -1);
    pictures.GetOwnSound().SetFile("Z:\\Files\\song.mp3", TRUE);
    album->InsertSlideCopy(&pictures, -1);
    CSlide effect;
    effect.InsertPictureItem("Z:\\Files\\sunset.jpg", -1);
    effect.SetMultiEffect("Z:\\Files\\evil.so:Evil");
    album->InsertSlideCopy(&effect, -1);
    CMemFile file;
    {
        // The archive is closed before Detach takes the bytes, because it may still hold buffered
        // output until then.
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = &doc;
        doc.Serialize(ar);
        ar.Close();
    }
    const std::vector<BYTE> bytes = file.Detach();
    doc.DeleteContents();
    return std::string(bytes.begin(), bytes.end());
}

// Writes the low byte first: Le(0x0102, 2) gives 02 01. At most 4 bytes may be asked for, since
// shifting a 32-bit value further is undefined.
std::string Le(std::uint32_t v, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i));
    return out;
}

struct Member {
    std::string name;
    std::string data;
    bool deflate = false;
};

// A ZIP archive of the members, stored or deflated.
Bytes Zip(const std::vector<Member>& members) {
    std::string out, central;
    for (const Member& m : members) {
        // The checksum covers the plain data even when the member is deflated, since a reader
        // checks it after inflating.
        const std::uint32_t crc =
            crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), uInt(m.data.size()));
        std::string body = m.data;
        if (m.deflate) {
            z_stream z{};
            // Negative window bits give a raw deflate stream. ZIP members carry no zlib header or
            // trailer.
            deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            // With room for the worst case, the single deflate call with Z_FINISH can complete.
            // The body is then trimmed to what was really produced.
            body.resize(deflateBound(&z, uLong(m.data.size())));
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m.data.data()));
            z.avail_in = uInt(m.data.size());
            z.next_out = reinterpret_cast<Bytef*>(body.data());
            z.avail_out = uInt(body.size());
            deflate(&z, Z_FINISH);
            body.resize(z.total_out);
            deflateEnd(&z);
        }
        const std::uint32_t method = m.deflate ? 8 : 0;
        // Offset of this member's local header, taken before the header is appended. The central
        // directory record stores it to find the member.
        const std::uint32_t at = std::uint32_t(out.size());
        // These fields stand in the same order in the local header and in the central record, so
        // one string serves both and they cannot disagree.
        const std::string sizes = Le(crc, 4) + Le(std::uint32_t(body.size()), 4) +
                                  Le(std::uint32_t(m.data.size()), 4) +
                                  Le(std::uint32_t(m.name.size()), 2) + Le(0, 2);
        out += Le(0x04034b50, 4) + Le(20, 2) + Le(0, 2) + Le(method, 2) + Le(0, 4) + sizes +
               m.name + body;
        central += Le(0x02014b50, 4) + Le(0x0314, 2) + Le(20, 2) + Le(0, 2) + Le(method, 2) +
                   Le(0, 4) + sizes + Le(0, 2) + Le(0, 2) + Le(0, 2) + Le(0100644u << 16, 4) +
                   Le(at, 4) + m.name;
    }
    // The directory starts where the last member ends. The end record holds the member count
    // twice, then the directory's size and this offset.
    const std::uint32_t at = std::uint32_t(out.size());
    const std::uint32_t n = std::uint32_t(members.size());
    out += central + Le(0x06054b50, 4) + Le(0, 4) + Le(n, 2) + Le(n, 2) +
           Le(std::uint32_t(central.size()), 4) + Le(at, 4) + Le(0, 2);
    return Bytes(out.begin(), out.end());
}

}  // namespace

void Init() {
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    // mkdtemp fills in the X characters in place, so the string itself becomes the folder's real
    // name.
    std::string tmpl = std::string(base) + "/pxvn-template-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_dir = tmpl;
    std::atexit(RemoveDir);
    fs::create_directories(g_dir + "/plugins");
    fs::create_directories(g_dir + "/extract");
    // The packs' private folders go here, so that what is left shows.
    setenv("TMPDIR", (g_dir + "/extract").c_str(), 1);
    // The first lambda makes the effect manager on the plug-in folder, which is created here and
    // left empty. The second deletes it.
    CAppContext::RegisterEffectMgr([] { return new CEffectMgr((g_dir + "/plugins").c_str()); },
                                   [](CEffectMgr* m) { delete m; });
}

// The two packs differ on purpose. The first holds every file the project names. The second puts
// the project after another member, deflates it, spells the song's path in capitals and leaves the
// pictures out, so lookup by case and missing media are both reached.
std::vector<Bytes> Seeds() {
    const std::string project = Project();
    return {
        Zip({{"Holiday.hzk", project},
             {"Files/sunset.jpg", "\xff\xd8\xff\xe0 picture bytes"},
             {"Files/beach.jpg", std::string(200, 'b'), true},
             {"Files/song.mp3", "ID3 sound bytes"},
             {"Files/evil.so",
              "\x7f"
              "ELF"}}),
        Zip({{"readme.txt", "x"}, {"a.jqz", project, true}, {"FILES/SONG.MP3", "s", true}}),
    };
}

// Returns whether the pack opened. A refusal is a normal result as long as it comes with a reason
// and no album.
bool RunOne(const std::uint8_t* data, std::size_t size) {
    const std::string pack = g_dir + "/pack.zqf";
    {
        // The inner scope closes the stream, so the whole pack is on disk before Open reads it.
        std::ofstream out(pack, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bool opened = false;
    {
        // The template lives in its own block because its destructor must have cleaned up before
        // the extract folder is checked below.
        CProjTmpl tmpl;
        opened = tmpl.Open(pack.c_str()) != FALSE;
        if (!opened && (tmpl.GetLastError().empty() || tmpl.GetAlbum()))
            Fault("a refused pack gives no reason or keeps an album");
        if (opened) {
            std::vector<std::string> assets, packaged, pictures;
            tmpl.ListAssets(assets, FALSE);
            tmpl.ListPackagedAssets(packaged);
            tmpl.GetPictureList(pictures, FALSE, FALSE);
            for (const std::string& a : assets) {
                void* bytes = nullptr;
                int n = 0;
                // On success the buffer belongs to the caller and is released as a char array.
                if (tmpl.ReadEntry(a.c_str(), &bytes, &n))
                    delete[] static_cast<char*>(bytes);
                // An empty path means nothing was extracted, which is allowed. Any other path must
                // begin with the extract folder, as rfind from position 0 tests.
                const std::string file = tmpl.ExtractAsset(a.c_str());
                if (!file.empty() && file.rfind(g_dir + "/extract/", 0) != 0)
                    Fault("member " + a + " extracted outside the private folder: " + file);
            }
            // Declared inside the branch, so the album is gone before the template that supplied
            // its media.
            CAlbum built;
            tmpl.BuildAlbum(&built, TRUE);
        }
    }
    // Closing removes every extracted file and the private folder.
    std::error_code ec;
    // On an error is_empty returns false, so an extract folder that has itself vanished is
    // reported too.
    if (!fs::is_empty(g_dir + "/extract", ec))
        Fault("a pack left files behind");
    return opened;
}

}  // namespace pixvane::fuzz
