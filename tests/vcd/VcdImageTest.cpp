// The image object: parameters, names, ids, playback control, control
// files, the layout of the file-system area, and the sectors it writes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/TempDir.h"
#include "tests/vcd/VcdFixtures.h"
#include "vcd/VcdImage.h"
#include "vcd/VcdLayout.h"
#include "vcd/VcdUtil.h"

using namespace vcdtest;

namespace {

// Uses EXPECT because the function returns a value, and gtest's ASSERT macros only work in
// functions returning void. A failed creation is therefore reported but still hands back null,
// which the caller goes on to dereference.
std::unique_ptr<VcdImage> Image(int type) {
    auto image = VcdImage::Create(type);
    EXPECT_TRUE(image);
    return image;
}

// Asks the image whether it takes MPEG-2 and synthesizes a stream of that version, so the same
// call works for VCD and SVCD images. It passes on the result of AddSequence: the zero-based index
// of the new track, or -1 when refused.
int AddTrack(VcdImage& image, const char* id, uint32_t packets, bool audioLast = false,
             double seconds = 2.0, int height = 288) {
    const int version = image.Cap(VCD_CAP_MPEG2) ? 2 : 1;
    return image.AddSequence(MemoryMpeg(SynthTrack(packets, version, seconds, audioLast,
                                                   height == 288 ? 352 : 352, height)),
                             id, nullptr);
}

// Fills in only the type, the id and the items. A test that needs times or a wait sets them on the
// returned list before moving it into AddPbcList, which takes ownership.
std::unique_ptr<VcdPbcList> PlayList(const std::string& id, const std::vector<std::string>& items) {
    auto l = std::make_unique<VcdPbcList>(VCD_PBC_PLAY);
    l->id = id;
    l->itemIds = items;
    return l;
}

// Writes the image into dir; the result of the write.
int WriteTo(VcdImage& image, const fs::path& dir, IProgress* progress = nullptr) {
    auto sink = VcdMakeBinCueSink();
    sink->SetKey("bin", (dir / "videocd.bin").c_str());
    sink->SetKey("cue", (dir / "videocd.cue").c_str());
    // The layout must exist before Write, so BeginOutput comes first. Its failure gets the value
    // -2, which keeps it apart from the results the tests expect of Write: 0 for done, 1 for
    // stopped or failed in a track, -1 for a sink that cannot write.
    if (image.BeginOutput() < 0)
        return -2;
    // The result is held in a variable so that EndOutput still runs after a write that was stopped
    // or failed. The sink is moved in and cannot be used here again.
    const int r = image.Write(std::move(sink), progress);
    image.EndOutput();
    return r;
}

TEST(VcdImage, ParametersAreClampedAndTextsCut) {
    auto image = Image(VCD_TYPE_VCD20);
    struct Case {
        int param;
        long value;
        long want;
    };
    // Each value lies outside its parameter's range and must come back as the nearest limit. The
    // pregap shows both ends: 0 becomes 1 and 400 becomes 300. The volume number tops out at
    // 65534, one below the largest volume count.
    const Case cases[] = {
        {VCD_PARAM_VOLUME_COUNT, 0, 1},
        {VCD_PARAM_VOLUME_COUNT, 70000, 65535},
        {VCD_PARAM_VOLUME_NUMBER, 65535, 65534},
        {VCD_PARAM_RESTRICTION, 9, 3},
        {VCD_PARAM_PREGAP, 0, 1},
        {VCD_PARAM_PREGAP, 400, 300},
        {VCD_PARAM_LEADOUT_SECTORS, 301, 300},
        {VCD_PARAM_FRONT_MARGIN, 151, 150},
        {VCD_PARAM_REAR_MARGIN, 200, 150},
    };
    // Maps a parameter to the field that stores it. The default branch reads the rear margin, so a
    // new parameter in the table needs its own case here, or its row would be compared with the
    // wrong field.
    auto value = [&](int param) -> long {
        switch (param) {
            case VCD_PARAM_VOLUME_COUNT:
                return image->m_volumeCount;
            case VCD_PARAM_VOLUME_NUMBER:
                return image->m_volumeNumber;
            case VCD_PARAM_RESTRICTION:
                return image->m_restriction;
            case VCD_PARAM_PREGAP:
                return image->m_pregap;
            case VCD_PARAM_LEADOUT_SECTORS:
                return image->m_leadoutPause;
            case VCD_PARAM_FRONT_MARGIN:
                return image->m_frontMargin;
            default:
                return image->m_rearMargin;
        }
    };
    for (const Case& c : cases) {
        // Clamping is not an error: SetNumber returns 0 although the value it was given is not the
        // value it stores.
        EXPECT_EQ(image->SetNumber(c.param, c.value), 0);
        EXPECT_EQ(value(c.param), c.want) << c.param << " = " << c.value;
    }
    // The flag and the sector count share one field. The table has just left m_leadoutPause at
    // 300, so a zero here shows that switching the pause off clears the count.
    image->SetFlag(VCD_PARAM_LEADOUT_PAUSE, 0);
    EXPECT_EQ(image->m_leadoutPause, 0u);

    // Texts that are too long are cut rather than refused: 40 characters become 32 for the volume
    // label, and 20 become 16 for the album id.
    image->SetText(VCD_PARAM_VOLUME_LABEL, std::string(40, 'L').c_str());
    image->SetText(VCD_PARAM_ALBUM_ID, std::string(20, 'A').c_str());
    EXPECT_EQ(image->m_volumeLabel, std::string(32, 'L'));
    EXPECT_EQ(image->m_albumId, std::string(16, 'A'));

    // Margins come with the type: VCD tracks have them, SVCD tracks not.
    EXPECT_EQ(Image(VCD_TYPE_VCD11)->m_frontMargin, 30u);
    EXPECT_EQ(Image(VCD_TYPE_SVCD)->m_rearMargin, 0u);
    LogCapture log;
    // An unknown type gives a null pointer and an error naming the number, so the capture has to
    // be in place before the call.
    EXPECT_FALSE(VcdImage::Create(6));
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "type 6"));
}

TEST(VcdImage, SvcdOptionsAreRefusedElsewhereWithARealMessage) {
    LogCapture log;
    auto vcd = Image(VCD_TYPE_VCD20);
    // SetFlag's result is not looked at, so the refusal shows in two other ways: the field stays
    // false, and an error names the parameter by its number.
    vcd->SetFlag(VCD_PARAM_SVCD_MPEGAV, 1);
    vcd->SetFlag(VCD_PARAM_UPDATE_SCAN_OFFSETS, 1);
    EXPECT_FALSE(vcd->m_svcdMpegav);
    EXPECT_FALSE(vcd->m_updateScanOffsets);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "parameter 11"));
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "parameter 14"));
    auto svcd = Image(VCD_TYPE_SVCD);
    svcd->SetFlag(VCD_PARAM_SVCD_MPEGAV, 1);
    svcd->SetFlag(VCD_PARAM_UPDATE_SCAN_OFFSETS, 1);
    EXPECT_TRUE(svcd->m_svcdMpegav);
    EXPECT_TRUE(svcd->m_updateScanOffsets);
}

TEST(VcdImage, NamesOfExtraDirectoriesAndFiles) {
    // Each path is tried both as a directory and as a file. Directory parts have at most eight
    // characters and no dot. A file needs exactly one dot in its name, with up to eight characters
    // before it and three after, so IMG_0001.JPG passes, IMAGE0001.JPG is one too long, and
    // "NOEXT." passes with an empty extension. Lower case is accepted, while a hyphen or an empty
    // path part is not.
    const struct {
        const char* path;
        bool dir, file;
    } cases[] = {
        {"pictures/holiday", true, false},
        {"PICS/IMG_0001.JPG", false, true},
        {"PICS/IMAGE0001.JPG", false, false},
        {"A.B.C", false, false},
        {"A//B", false, false},
        {"/A", false, false},
        {".A", false, false},
        {"ABCDEFGHI", false, false},
        {"", false, false},
        {"NOEXT.", false, true},
        {"DIR-1", false, false},
        {"DATA/G1/PHOTO.JPEG", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VcdIsValidDirectoryPath(c.path), c.dir) << c.path;
        EXPECT_EQ(VcdIsValidFilePath(c.path), c.file) << c.path;
    }
    LogCapture log;
    auto image = Image(VCD_TYPE_VCD20);
    // Directories are stored in upper case and sorted, so DATA comes out ahead of PICTURES/HOLIDAY
    // although it was added second. An invalid path returns 1, not -1, and is logged with its
    // text.
    EXPECT_EQ(image->AddExtraDirectory("pictures/holiday"), 0);
    EXPECT_EQ(image->AddExtraDirectory("DATA"), 0);
    EXPECT_EQ(image->AddExtraDirectory("A//B"), 1);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "A//B"));
    EXPECT_EQ(image->m_extraDirs, (std::vector<std::string>{"DATA", "PICTURES/HOLIDAY"}));
    // The path is put in upper case before it is stored and compared. That is why DATA/PHOTO.JPG,
    // added next, counts as a duplicate of data/photo.jpg and returns 1.
    EXPECT_EQ(image->AddExtraFile("data/photo.jpg", std::make_unique<MemorySource>("x"), false), 0);
    EXPECT_EQ(image->m_extraFiles.back().path, "DATA/PHOTO.JPG");
    EXPECT_EQ(image->AddExtraFile("DATA/PHOTO.JPG", std::make_unique<MemorySource>("y"), false), 1);
    // The last argument is true only here, and with it a source of five bytes is refused, while a
    // source of a single byte was accepted with false.
    EXPECT_EQ(image->AddExtraFile("DATA/RAW.DAT", std::make_unique<MemorySource>("short"), true),
              1);
}

TEST(VcdImage, IdsShareOneNamespaceAndNumberThePlayItems) {
    LogCapture log;
    auto image = Image(VCD_TYPE_VCD20);
    for (const char* id : {"A", "B", "C"}) {
        // Every sequence also registers an entry id, AE, BE and CE, so tracks and entries can be
        // checked against the same set of names.
        const std::string entry = std::string(id) + "E";
        ASSERT_GE(image->AddSequence(MemoryMpeg(SynthTrack(3)), id, entry.c_str()), 0);
    }
    // A segment occupies whole units of 150 packets, so 151 packets take two units. Segment
    // numbers count units, not segments: S1 is 1000 and S2 becomes 1002, since 1001 is the second
    // unit of S1.
    ASSERT_EQ(image->AddSegment(MemoryMpeg(SynthTrack(151)), "S1"), 0);
    ASSERT_EQ(image->AddSegment(MemoryMpeg(SynthTrack(1)), "S2"), 0);
    EXPECT_EQ(image->m_segments[0].count, 2u);
    // Each kind has its own number range: tracks start at 2, entries at 100 and segments at 1000.
    // An id that was never registered gives 0 and VCD_ID_NONE instead of an error.
    const struct {
        const char* id;
        int number, kind;
    } cases[] = {{"A", 2, VCD_ID_TRACK},       {"C", 4, VCD_ID_TRACK},
                 {"AE", 100, VCD_ID_ENTRY},    {"CE", 102, VCD_ID_ENTRY},
                 {"S1", 1000, VCD_ID_SEGMENT}, {"S2", 1002, VCD_ID_SEGMENT},
                 {"nothing", 0, VCD_ID_NONE}};
    for (const auto& c : cases) {
        EXPECT_EQ(image->PlayItemNumber(c.id), c.number) << c.id;
        EXPECT_EQ(image->IdKind(c.id), c.kind) << c.id;
    }
    // Any id already taken is refused, whatever registered it, and said so.
    EXPECT_EQ(image->AddSequence(MemoryMpeg(SynthTrack(3)), "B", nullptr), -1);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "'B'"));
    // The entry id is checked as strictly as the track id. Here it collides with a segment, and in
    // the next call with the id of the very track being added.
    EXPECT_EQ(image->AddSequence(MemoryMpeg(SynthTrack(3)), "D", "S1"), -1);
    EXPECT_EQ(image->AddSequence(MemoryMpeg(SynthTrack(3)), "D", "D"), -1);
    EXPECT_EQ(image->AddSegment(MemoryMpeg(SynthTrack(3)), "AE"), -1);
    EXPECT_EQ(image->AddPbcList(PlayList("C", {"A"})), -1);
    ASSERT_EQ(image->AddPbcList(PlayList("L1", {"A"})), 0);
    EXPECT_EQ(image->IdKind("L1"), VCD_ID_LIST);
    EXPECT_EQ(image->AddSegment(MemoryMpeg(SynthTrack(3)), "L1"), -1);
    // The refused calls must leave nothing behind, so only A, B and C are counted.
    EXPECT_EQ(image->m_sequences.size(), 3u);
    // Segments and lists need an image with playback control.
    auto vcd11 = Image(VCD_TYPE_VCD11);
    EXPECT_EQ(vcd11->AddSegment(MemoryMpeg(SynthTrack(3)), "S"), -1);
    EXPECT_EQ(vcd11->AddPbcList(PlayList("L", {})), -1);
}

// A stream made for another disc type never reaches the image: a player
// would refuse the disc, or show the track wrongly.
TEST(VcdImage, StreamsTheDiscTypeCannotPlayAreRefused) {
    std::string fastVideo = SequenceHeader(352, 288, 3);  // 18-bit rate field all ones
    // The bit rate begins at byte 8 of the header, after four bytes of start code, three of
    // picture size and one of aspect and frame rate. Two full bytes and the top two bits of byte
    // 10 make the 18 bits. The OR keeps the other six bits of byte 10 as they were.
    fastVideo[8] = '\xFF';
    fastVideo[9] = '\xFF';
    fastVideo[10] = char(fastVideo[10] | 0xC0);
    // Appends one audio pack to a plain video track. The header travels as a C string, so a zero
    // byte in it would cut it short.
    auto withAudio = [](int version, const char* header) {
        return SynthTrack(3, version) + Pack({version, 0xC0, true, 1.0, header});
    };
    // Apart from the accepted rows, each stream has one property its disc type does not allow, and
    // fault is a piece of the message that must name it. The audio headers differ from the
    // accepted one in a single byte: FD to FB makes layer 3, and 80 to 84 makes 48000 Hz.
    const struct {
        const char* what;
        int type;
        std::string stream;
        bool segment;
        const char* fault;  // null: accepted
    } cases[] = {
        {"vcd", VCD_TYPE_VCD20, withAudio(1, "\xFF\xFD\x80\x04"), false, nullptr},
        {"svcd", VCD_TYPE_SVCD, SynthTrack(3, 2, 2.0, true, 480, 576), false, nullptr},
        {"ntsc vcd", VCD_TYPE_VCD11, SynthTrack(3, 1, 2.0, false, 352, 240), false, nullptr},
        {"mpeg-2 on vcd", VCD_TYPE_VCD20, SynthTrack(3, 2), false, "MPEG-2 stream on a VCD 2.0"},
        {"mpeg-1 on svcd", VCD_TYPE_SVCD, SynthTrack(3, 1, 2.0, false, 480, 576), false,
         "MPEG-1 stream on an SVCD"},
        {"svcd size on vcd", VCD_TYPE_VCD20, SynthTrack(3, 1, 2.0, false, 480, 576), false,
         "480x576"},
        {"dvd size on svcd", VCD_TYPE_SVCD, SynthTrack(3, 2, 2.0, false, 720, 576), false,
         "720x576"},
        {"50 frames/s", VCD_TYPE_VCD20,
         Pack({1, 0xE0, true, 0, SequenceHeader(352, 288, 6) + GopHeader(0) + Picture(1)}), false,
         "at 50.000 frames/s"},
        {"bit rate", VCD_TYPE_VCD20,
         Pack({1, 0xE0, true, 0, fastVideo + GopHeader(0) + Picture(1)}), false, "bit/s"},
        {"layer III", VCD_TYPE_VCD20, withAudio(1, "\xFF\xFB\x80\x04"), false, "layer 3"},
        {"48 kHz", VCD_TYPE_SVCD, withAudio(2, "\xFF\xFD\x84\x04"), false, "48000 Hz"},
        {"still", VCD_TYPE_VCD20,
         Pack({1, 0xE2, true, 0, SequenceHeader(704, 576, 3) + GopHeader(0) + Picture(1)}), true,
         nullptr},
        {"dvd still", VCD_TYPE_VCD20,
         Pack({1, 0xE2, true, 0, SequenceHeader(720, 576, 3) + GopHeader(0) + Picture(1)}), true,
         "still of 720x576"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture and a new image for each row, so neither a message nor a track from an
        // earlier row can satisfy the checks.
        LogCapture log;
        auto image = Image(c.type);
        const int r = c.segment ? image->AddSegment(MemoryMpeg(c.stream), "S")
                                : image->AddSequence(MemoryMpeg(c.stream), "T", nullptr);
        if (!c.fault) {
            EXPECT_GE(r, 0);
            continue;
        }
        EXPECT_EQ(r, -1);
        EXPECT_TRUE(log.Has(VCD_LOG_ERROR, c.fault));
        // Checking happens before anything is stored, so a refused stream leaves the image as it
        // was.
        EXPECT_TRUE(image->m_sequences.empty() && image->m_segments.empty());
    }
}

TEST(VcdPbc, ListsArePlacedWithinSectorsOfThePsd) {
    auto image = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*image, "T", 3), 0);
    for (const char* id : {"1", "2", "3"})
        ASSERT_EQ(image->AddPbcList(PlayList(id, {"T"})), 0);
    auto end = std::make_unique<VcdPbcList>(VCD_PBC_END);
    end->id = "E";
    // A rejected list still gets its place in the PSD, at offset 48, but its entry in the list
    // table stays at FF FF.
    end->rejected = true;
    ASSERT_EQ(image->AddPbcList(std::move(end)), 0);
    VcdPbcSizeAndPlace(*image);
    // A play list takes 14 bytes plus two for each item, here 16, which is already a multiple of
    // 8. The end list takes 8 bytes, so the total is 3 x 16 + 8 = 56.
    EXPECT_EQ(image->m_pbc[0]->offset, 0u);
    EXPECT_EQ(image->m_pbc[1]->offset, 16u);
    EXPECT_EQ(image->m_pbc[2]->offset, 32u);
    EXPECT_EQ(image->m_pbc[3]->offset, 48u);
    EXPECT_EQ(image->m_psdSize, 56u);
    // The table has two bytes for each list number, with list N at byte 2N, which fills 65536
    // bytes. Offsets are stored divided by 8: list 2 at offset 16 is written as 2, and list 3 at
    // 32 as 4.
    std::vector<uint8_t> lot(65536), psd(2048);
    ASSERT_EQ(VcdPbcWriteLot(*image, lot.data(), false), 0);
    ASSERT_EQ(VcdPbcWritePsd(*image, psd.data(), false), 0);
    EXPECT_EQ(std::vector<uint8_t>(lot.begin(), lot.begin() + 10),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 2, 0, 4, 0xFF, 0xFF}));  // the end list has none
    EXPECT_EQ(psd[48], 0x1F);
    EXPECT_EQ(psd[16 + 2], 0x00);  // list id 2
    EXPECT_EQ(psd[16 + 3], 0x02);
    EXPECT_EQ(psd[16 + 14], 0x00);  // play item 2: the track
    EXPECT_EQ(psd[16 + 15], 0x02);

    // A record that would cross into the next sector starts there.
    auto big = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*big, "T", 3), 0);
    for (const char* id : {"1", "2", "3"})
        ASSERT_EQ(big->AddPbcList(PlayList(id, std::vector<std::string>(500, "T"))), 0);
    VcdPbcSizeAndPlace(*big);
    // With 500 items a record has 14 + 1000 = 1014 bytes, rounded up to 1016. The second one ends
    // at 2030, still inside the first sector. The third would start at 2032 and cross the
    // boundary, so it moves to 2048, and the total is 2048 + 1016 = 3064.
    EXPECT_EQ(big->m_pbc[1]->offset, 1016u);
    EXPECT_EQ(big->m_pbc[2]->offset, 2048u);
    EXPECT_EQ(big->m_psdSize, 3064u);
    // The extended records of VCD 2.0 are placed the same way in PSD_X.
    EXPECT_EQ(big->m_pbc[2]->offsetExt, 2048u);
}

// The list table has an entry for list numbers 1..32767 only: a list past
// it fails the table instead of being written beyond its 32 sectors.
TEST(VcdPbc, AListNumberPastTheListTableFailsIt) {
    auto image = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*image, "T", 3), 0);
    for (const char* id : {"1", "2"})
        ASSERT_EQ(image->AddPbcList(PlayList(id, {"T"})), 0);
    VcdPbcSizeAndPlace(*image);
    // Two bytes more than the table, filled with a pattern, so that a write past its end shows up.
    std::vector<uint8_t> lot(65536 + 2, 0xAB);
    // The number is changed after placing, which spares the test adding thousands of lists. 32767
    // is the last number that fits, with its entry in bytes 65534 and 65535.
    image->m_pbc[1]->listId = 32767;
    ASSERT_EQ(VcdPbcWriteLot(*image, lot.data(), false), 0);
    EXPECT_EQ(lot[65534], 0x00);
    EXPECT_EQ(lot[65535], 0x02);  // offset 16 in units of 8

    LogCapture log;
    // The entry for 32768 would begin at byte 65536, exactly on the guard bytes. The error names
    // the list by its id, which is '2' for the list at index 1.
    image->m_pbc[1]->listId = 32768;
    lot.assign(lot.size(), 0xAB);
    EXPECT_EQ(VcdPbcWriteLot(*image, lot.data(), false), -1);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "'2'"));
    EXPECT_EQ(lot[65536], 0xAB);
    EXPECT_EQ(lot[65537], 0xAB);
}

TEST(VcdPbc, WaitAndPlayingTimes) {
    // Up to 60 seconds the byte is the number itself. Above that it counts tens of seconds, with
    // halves rounded to even: 65 gives 60 + 0.5 and becomes 60, while 75 gives 60 + 1.5 and
    // becomes 62. 2000 seconds reach 60 + 194 = 254, where longer waits stay, because 255 stands
    // for -1.
    const struct {
        int seconds;
        uint8_t byte;
    } waits[] = {{-1, 255}, {0, 0},   {60, 60},    {61, 60},
                 {65, 60},  {75, 62}, {2000, 254}, {2001, 254}};
    for (const auto& w : waits)
        EXPECT_EQ(VcdWaitByte(w.seconds), w.byte) << w.seconds;

    auto image = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*image, "T", 3), 0);
    // Playing times are stored in fifteenths of a second, and both values fall on a half: 2.5 x 15
    // = 37.5 goes up to 38, while 3.5 x 15 = 52.5 goes down to 52. Plain rounding up would pass
    // the first and fail the second.
    for (double t : {2.5, 3.5}) {
        auto l = PlayList("P" + std::to_string(int(t * 10)), {"T"});
        l->playingTime = t;
        l->waitTime = 75;
        l->autoPauseWait = -1;
        ASSERT_EQ(image->AddPbcList(std::move(l)), 0);
    }
    VcdPbcSizeAndPlace(*image);
    std::vector<uint8_t> psd(2048);
    ASSERT_EQ(VcdPbcWritePsd(*image, psd.data(), false), 0);
    EXPECT_EQ(psd[11], 38);  // 37.5 rounds to even
    EXPECT_EQ(psd[16 + 11], 52);
    EXPECT_EQ(psd[12], 62);
    EXPECT_EQ(psd[13], 255);
}

// A selection list on a menu with two selections and its navigation areas.
std::unique_ptr<VcdPbcList> Menu(bool badArea = false) {
    auto l = std::make_unique<VcdPbcList>(VCD_PBC_SELECTION);
    l->id = "M";
    l->itemId = "T";
    l->nextId = "A";
    l->nextArea = VcdArea{200, 220, 250, 250};
    // These are only names. The caller has to add lists A and B to the image as well, or encoding
    // the PSD fails.
    l->selectionIds = {"A", "B"};
    // The bad area has the same left and right edge, 70, and so has no width.
    l->selectionAreas = {VcdArea{10, 20, 60, 80},
                         badArea ? VcdArea{70, 20, 70, 80} : VcdArea{70, 20, 120, 80}};
    return l;
}

TEST(VcdPbc, SelectionListsCarryAreasOnSvcdAndInTheExtendedPsd) {
    for (int type : {VCD_TYPE_VCD20, VCD_TYPE_SVCD}) {
        auto image = Image(type);
        ASSERT_GE(AddTrack(*image, "T", 3), 0);
        ASSERT_EQ(image->AddPbcList(Menu()), 0);
        // The menu was added first and refers to lists that are added only now. References are
        // resolved when the PSD is written, so the order of adding does not matter.
        ASSERT_EQ(image->AddPbcList(PlayList("A", {"T"})), 0);
        ASSERT_EQ(image->AddPbcList(PlayList("B", {"T"})), 0);
        VcdPbcSizeAndPlace(*image);
        const bool svcd = type == VCD_TYPE_SVCD;
        EXPECT_EQ(image->m_pbc[1]->offset, svcd ? 48u : 24u);  // 36 + 12 or 20 + 4, in 8s
        // Two buffers, because the VCD 2.0 image is encoded twice, as the plain and as the
        // extended PSD, and the results are compared at the same positions.
        std::vector<uint8_t> psd(2048), psdX(2048);
        ASSERT_EQ(VcdPbcWritePsd(*image, psd.data(), false), 0);
        EXPECT_EQ(psd[0], 0x18);
        EXPECT_EQ(psd[1], svcd ? 1 : 0);
        EXPECT_EQ(psd[2], 2);                  // selections
        EXPECT_EQ(psd[3], 1);                  // base selection number
        EXPECT_EQ(psd[18] << 8 | psd[19], 2);  // the track plays behind the menu
        // A selection holds the offset of its target list in units of 8. This can only be right if
        // VcdPbcSizeAndPlace ran before the encoding.
        EXPECT_EQ(psd[20] << 8 | psd[21], int(image->m_pbc[1]->offset / 8));
        // Six areas of four bytes each: four for navigation, of which the next area is the second,
        // then one for each selection. Navigation areas that were not set are written as zeros, so
        // the positions stay fixed.
        const uint8_t areas[] = {0, 0, 0, 0, 200, 220, 250, 250, 0,  0,  0,   0,
                                 0, 0, 0, 0, 10,  20,  60,  80,  70, 20, 120, 80};
        if (svcd) {
            EXPECT_EQ(std::memcmp(psd.data() + 24, areas, sizeof areas), 0);
        } else {
            EXPECT_EQ(psd[24], 0x10);  // the next record: no areas here
            ASSERT_EQ(VcdPbcWritePsd(*image, psdX.data(), true), 0);
            // The extended form of the same list begins with 0x1A instead of 0x18 and has the
            // areas at byte 24, just as on SVCD.
            EXPECT_EQ(psdX[0], 0x1A);
            EXPECT_EQ(std::memcmp(psdX.data() + 24, areas, sizeof areas), 0);
        }
    }
    // An empty area and a reference to no list fail the encoding, logged.
    LogCapture log;
    auto image = Image(VCD_TYPE_SVCD);
    ASSERT_GE(AddTrack(*image, "T", 3), 0);
    // Adding the faulty menu succeeds, since areas and references are checked only by
    // VcdPbcWritePsd. List B is left out on purpose. Both faults must be logged by one call, so
    // the encoder goes on after the first.
    ASSERT_EQ(image->AddPbcList(Menu(true)), 0);
    ASSERT_EQ(image->AddPbcList(PlayList("A", {"T"})), 0);
    VcdPbcSizeAndPlace(*image);
    std::vector<uint8_t> psd(2048);
    EXPECT_EQ(VcdPbcWritePsd(*image, psd.data(), false), -1);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "(70,20)-(70,80)"));
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "'B'"));
}

TEST(VcdFiles, InfoEntriesAndTracks) {
    auto image = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*image, "T1", 3, false, 2.0, 288), 0);
    ASSERT_GE(AddTrack(*image, "T2", 3, false, 2.0, 240), 0);
    ASSERT_GE(AddTrack(*image, "T3", 3, false, 2.0, 288), 0);
    // The writers below read track positions and layout from the image, so they are called between
    // BeginOutput and EndOutput.
    ASSERT_GE(image->BeginOutput(), 0);
    std::vector<uint8_t> b(2048);
    VcdWriteEntries(*image, b.data());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ENTRYVCD");
    EXPECT_EQ(b[8], 2);
    EXPECT_EQ(b[10] << 8 | b[11], 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(b[12 + 4 * i], 0x02 + i);
    // Track 2 at 300 + 150 = 450 (00:06:00 + 150 sectors = 00:08:00).
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 13, b.begin() + 16),
              (std::vector<uint8_t>{0, 8, 0}));
    VcdWriteInfo(*image, b.data());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "VIDEO_CD");
    // One bit for each track, starting from the lowest. The first and third tracks are PAL, which
    // gives 1 + 4 = 5.
    EXPECT_EQ(b[30], 0x05);  // 352x288 tracks are PAL, the 352x240 one not
    for (int i = 44; i < 54; ++i)
        EXPECT_EQ(b[i], 0) << i;  // no playback control
    image->EndOutput();

    // SVCD: playing times and content in TRACKS.SVD, and the running times
    // in SCANDATA.DAT, both to the frame.
    auto svcd = Image(VCD_TYPE_SVCD);
    // The lengths are chosen to fall between frames at 75 per second. The second SCANDATA time is
    // a running total: 4.7 + 2.6 = 7.3 seconds, and 0.3 x 75 = 22.5 is floored to 22. The digits
    // are stored as BCD, so 22 appears as 0x22.
    ASSERT_GE(AddTrack(*svcd, "T", 10, true, 4.7), 0);
    ASSERT_GE(AddTrack(*svcd, "U", 10, true, 2.6), 0);
    ASSERT_GE(svcd->BeginOutput(), 0);
    VcdWriteTracks(*svcd, b.data());
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "TRACKSVD");
    EXPECT_EQ(b[10], 2);
    using Bytes = std::vector<uint8_t>;
    EXPECT_EQ(Bytes(b.begin() + 11, b.begin() + 14),
              (Bytes{0x00, 0x04, 0x52}));  // 0.7 x 75 = 52.5, floored
    // The times of all the tracks come first, three bytes each, so with two tracks the content
    // bytes begin at 11 + 2 x 3 = 17.
    EXPECT_EQ(b[17], 1 | 7 << 2);          // one audio stream, PAL motion video
    // The size depends on the image, so it is asked for first and the buffer is made to fit.
    std::vector<uint8_t> scan(VcdScandataSize(*svcd));
    VcdWriteScandata(*svcd, scan.data());
    EXPECT_EQ(std::string(scan.begin(), scan.begin() + 8), "SCAN_VCD");
    EXPECT_EQ(Bytes(scan.begin() + 16, scan.begin() + 22),
              (Bytes{0x00, 0x04, 0x52, 0x00, 0x07, 0x22}));  // 4.7 s, then 7.3 s
    svcd->EndOutput();
}

TEST(VcdFiles, SegmentUnitsInInfo) {
    auto image = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*image, "T", 3), 0);
    // 301 packets fill two units of 150 and start a third.
    ASSERT_EQ(image->AddSegment(MemoryMpeg(SynthTrack(301, 1, 0, false, 352, 288)), "S"), 0);
    ASSERT_GE(image->BeginOutput(), 0);
    std::vector<uint8_t> b(2048);
    VcdWriteInfo(*image, b.data());
    // Sector 225 plus the 150 sectors of offset is 375, which is 5 seconds at 75 sectors each.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 48, b.begin() + 51),
              (std::vector<uint8_t>{0x00, 0x05, 0x00}));  // 225: the information area's end
    // INFO counts units, not segments, and has one content byte for each. The units after a
    // segment's first one carry 0x20 in addition, and the byte after the last unit stays 0.
    EXPECT_EQ(b[54] << 8 | b[55], 3);
    EXPECT_EQ(b[56], 7 << 2);
    EXPECT_EQ(b[57], 7 << 2 | 0x20);
    EXPECT_EQ(b[58], 7 << 2 | 0x20);
    EXPECT_EQ(b[59], 0);
    image->EndOutput();
}

TEST(VcdLayout, FileSystemArea) {
    // VCD 2.0 without playback control or segments: the minimum area.
    auto plain = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*plain, "T", 1000), 0);
    // BeginOutput returns the sectors of the whole image. The terms are the file-system area, the
    // pregap, the front margin, the packets, the rear margin and the lead-out pause.
    ASSERT_EQ(plain->BeginOutput(), 300 + 150 + 30 + 1000 + 45 + 150);
    EXPECT_EQ(plain->m_layout->Find("info")->start, 150u);
    EXPECT_EQ(plain->m_layout->Find("entries")->start, 151u);
    EXPECT_EQ(plain->m_infoAreaEnd, 225u);
    EXPECT_EQ(plain->m_fsSize, 300u);
    EXPECT_FALSE(plain->m_layout->Find("lot"));
    plain->EndOutput();

    // With playback control, a segment, an extra directory and files.
    auto image = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*image, "T", 3), 0);
    ASSERT_EQ(image->AddPbcList(PlayList("1", std::vector<std::string>(43, "T"))), 0);
    ASSERT_EQ(image->AddSegment(MemoryMpeg(SynthTrack(151)), "S"), 0);
    ASSERT_EQ(image->AddExtraDirectory("PICTURES"), 0);
    ASSERT_EQ(image->AddExtraFile("PICTURES/ABCDEFG.JPG",
                                  std::make_unique<MemorySource>(std::string(5000, 'p')), false),
              0);
    ASSERT_EQ(image->AddExtraFile("PICTURES/EMPTY.TXT", std::make_unique<MemorySource>(""), false),
              0);
    ASSERT_GE(image->BeginOutput(), 0);
    const VcdLayout& L = *image->m_layout;
    // INFO and ENTRIES keep sectors 150 and 151, so the list table follows at 152. It has 32
    // sectors, which puts the PSD at 184.
    EXPECT_EQ(L.Find("lot")->start, 152u);
    EXPECT_EQ(L.Find("lot")->count, 32u);
    EXPECT_EQ(L.Find("psd")->start, 184u);
    EXPECT_EQ(image->m_infoAreaEnd, 225u);
    EXPECT_EQ(image->m_segments[0].start, 225u);  // two units
    // The segment's two units cover 2 x 150 sectors from 225. The extended table and PSD follow
    // with 32 sectors and one, so the extra files begin at 525 + 33 = 558.
    EXPECT_EQ(image->m_extensionStart, 525u);
    EXPECT_EQ(L.Find("lot_x")->start, 525u);
    EXPECT_EQ(L.Find("psd_x")->start, 557u);
    EXPECT_EQ(image->m_extraFileStart, 558u);
    EXPECT_EQ(image->m_extraFiles[0].start, 558u);
    // 5000 bytes need three sectors of 2048. The file area thus ends at 561, and the empty file
    // points at its beginning instead of its end.
    EXPECT_EQ(image->m_extraFiles[0].sectors, 3u);
    EXPECT_EQ(image->m_extraFiles[1].start, 558u);  // an empty file takes no sector
    EXPECT_EQ(image->m_fsSize, 561u);
    std::vector<std::string> root;
    for (std::size_t i = 0; i < L.tree->ChildCount(); ++i)
        root.push_back(L.tree->Child(i)->Data().name);
    // The names come out in alphabetical order, although the directories have different origins:
    // the playback control, the tracks, the segment and the extra directory.
    EXPECT_EQ(root, (std::vector<std::string>{"EXT", "MPEGAV", "PICTURES", "SEGMENT", "VCD"}));
    image->EndOutput();

    // More directories than the area below sector 75 holds.
    LogCapture log;
    // A directory takes at least one sector. With the volume descriptors in 16 and 17, at most 57
    // sectors remain below 75, too few for 60 directories. Adding them succeeds one by one, and
    // only BeginOutput notices.
    auto crowded = Image(VCD_TYPE_SVCD);
    ASSERT_GE(AddTrack(*crowded, "T", 3), 0);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(crowded->AddExtraDirectory("D" + std::to_string(i)), 0);
    EXPECT_EQ(crowded->BeginOutput(), -1);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "directories"));
    crowded->EndOutput();
}

TEST(VcdWrite, TrackLayoutAndSectorKinds) {
    pixvane::test::TempDir dir("vcd-write");
    for (int type : {VCD_TYPE_VCD20, VCD_TYPE_SVCD}) {
        const bool svcd = type == VCD_TYPE_SVCD;
        SCOPED_TRACE(svcd ? "svcd" : "vcd");
        const fs::path track = MakeTrack(dir.path(), svcd ? "s.mpg" : "v.mpg", svcd, 8.0);
        auto image = Image(type);
        ASSERT_GE(image->AddSequence(std::make_unique<VcdMpegSource>(VcdMakeFileSource(track)), "T",
                                     nullptr),
                  0);
        const uint32_t packets = image->m_sequences[0].source->Info().packets;
        const uint32_t front = svcd ? 0 : 30, rear = svcd ? 0 : 45;
        ASSERT_GE(front + packets, 300u);  // long enough to need no padding
        ASSERT_EQ(
            image->AddExtraFile("DATA/ABCDEFG.TXT",
                                std::make_unique<MemorySource>(std::string(3000, 'n')), false),
            0);
        ASSERT_EQ(WriteTo(*image, dir.path()), 0);
        KeepImage(dir / "videocd.bin", dir / "videocd.cue", svcd ? "svcd" : "vcd20");
        BinImage bin(dir / "videocd.bin");
        ASSERT_EQ(bin.Sectors(), 300u + 150 + front + packets + rear + 150);
        // Returns the sector's subheader: file number, channel, submode and coding information. In
        // the submode, 0x01 ends a record, 0x02 is video, 0x04 audio, 0x08 data, 0x20 form 2, 0x40
        // real time and 0x80 ends a file. An empty margin sector is therefore 0x60, and the last
        // one of the track 0xE0.
        auto sub = [&](uint32_t s) {
            const uint8_t* h = bin.Sub(s);
            return std::vector<int>{h[0], h[1], h[2], h[3]};
        };
        using V = std::vector<int>;
        EXPECT_EQ(sub(16), (V{0, 0, 0x09, 0}));   // primary volume descriptor: EOR
        EXPECT_EQ(sub(17), (V{0, 0, 0x89, 0}));   // terminator: EOR and EOF
        EXPECT_EQ(sub(150), (V{0, 0, 0x88, 0}));  // INFO
        EXPECT_EQ(sub(300), (V{0, 0, 0x20, 0}));  // pregap
        EXPECT_EQ(sub(449), (V{0, 0, 0x20, 0}));
        const uint32_t data = 450 + front;
        if (!svcd) {
            EXPECT_EQ(sub(450), (V{1, 0, 0x60, 0}));             // front margin
            EXPECT_EQ(sub(data + packets), (V{1, 0, 0x60, 0}));  // rear margin
            EXPECT_EQ(sub(data + packets + rear - 1), (V{1, 0, 0xE0, 0}));
        }
        // Each packet's sector tells what it carries; the last ends the
        // record (and the file, without a rear margin).
        VcdMpegSource reread(VcdMakeFileSource(track));
        ASSERT_EQ(reread.Scan(false, false), 0);
        // Indexed directly by packet class, so a class value above 5 would need a larger array.
        int seen[6] = {};
        for (uint32_t k = 0; k < packets; ++k) {
            uint8_t buf[kVcdForm2Data];
            VcdPacketInfo pkt;
            ASSERT_EQ(reread.GetPacket(k, buf, &pkt, false), 0);
            const int c = pkt.Class();
            ++seen[c];
            V want = c == VCD_PACKET_VIDEO   ? V{1, 1, 0x62, 0x0F}
                     : c == VCD_PACKET_AUDIO ? V{1, 1, 0x64, 0x7F}
                                             : V{1, 0, 0x60, 0};
            if (svcd)
                want[3] = 0x80;
            // A final video packet becomes 0x63 on VCD, where the rear margin still follows, and
            // 0xE3 on SVCD, where the track ends with it.
            if (k + 1 == packets)
                want[2] |= svcd ? 0x81 : 0x01;
            // ASSERT stops at the first wrong sector. A shift by one sector would otherwise report
            // nearly every packet.
            ASSERT_EQ(sub(data + k), want) << "packet " << k << " of class " << c;
        }
        // Without these two checks the loop would also pass on a track that holds no video or no
        // audio at all.
        EXPECT_GT(seen[VCD_PACKET_VIDEO], 0);
        EXPECT_GT(seen[VCD_PACKET_AUDIO], 0);
        EXPECT_EQ(sub(bin.Sectors() - 1), (V{0, 0, 0x20, 0}));  // lead-out pause
        EXPECT_EQ(sub(bin.Sectors() - 150), (V{0, 0, 0x20, 0}));
        // The extra file: form 1 sectors of file 1, the last with EOF.
        BinImage::Entry e;
        ASSERT_TRUE(bin.Find("DATA/ABCDEFG.TXT;1", &e));
        EXPECT_EQ(e.size, 3000u);
        EXPECT_EQ(e.fileNumber, 1);
        EXPECT_EQ(e.attributes, 0x0D55);
        EXPECT_EQ(sub(e.extent), (V{1, 0, 0x08, 0}));
        EXPECT_EQ(sub(e.extent + 1), (V{1, 0, 0x88, 0}));
        // 3000 bytes fill one sector of 2048 and 952 bytes of the next, so only that part of the
        // second sector is compared.
        EXPECT_EQ(bin.Data(e.extent) + bin.Data(e.extent + 1).substr(0, 952),
                  std::string(3000, 'n'));
        // The record of an 11-character name with its version: 33 + 13 + 14 bytes.
        EXPECT_EQ(e.recordLength, 60);
        const std::string cue = ReadAll(dir / "videocd.cue");
        // The sheet counts from the start of the image, without the 150 sectors that ENTRIES adds:
        // 300 / 75 is 4 seconds for the pregap and 450 / 75 is 6 for the track.
        EXPECT_NE(cue.find("INDEX 00 00:04:00\r\n    INDEX 01 00:06:00"), std::string::npos) << cue;
    }
}

TEST(VcdWrite, StillSegmentsEndRecordsAndArePadded) {
    pixvane::test::TempDir dir("vcd-write");
    auto image = Image(VCD_TYPE_VCD20);
    auto file = [](const fs::path& f) {
        return std::make_unique<VcdMpegSource>(VcdMakeFileSource(f));
    };
    ASSERT_GE(image->AddSequence(file(MakeTrack(dir.path(), "t.mpg", false, 1.0)), "T", nullptr),
              0);
    // A menu still (its last packet holds the sequence end code) and a
    // motion segment of more than one unit.
    ASSERT_EQ(image->AddSegment(file(MakeStill(dir.path(), "still.mpg", false)), "S1"), 0);
    ASSERT_EQ(image->AddSegment(file(MakeTrack(dir.path(), "motion.mpg", false, 2.5)), "S2"), 0);
    // References into the image's own vector. They stay valid only because no segment is added
    // after this point.
    const VcdSegment &still = image->m_segments[0], &motion = image->m_segments[1];
    const uint32_t stillPackets = still.source->Info().packets;
    const uint32_t motionPackets = motion.source->Info().packets;
    ASSERT_EQ(still.count, 1u);
    // Guards the premise of the test: if the encoder made a smaller stream, the segment would fit
    // one unit and the second one would not be tested.
    ASSERT_GT(motionPackets, 150u);
    ASSERT_EQ(motion.count, 2u);
    ASSERT_EQ(WriteTo(*image, dir.path()), 0);
    KeepImage(dir / "videocd.bin", dir / "videocd.cue");
    BinImage bin(dir / "videocd.bin");
    auto sub = [&](uint32_t s) {
        const uint8_t* h = bin.Sub(s);
        return std::vector<int>{h[0], h[1], h[2], h[3]};
    };
    using V = std::vector<int>;
    BinImage::Entry first, second;
    ASSERT_TRUE(bin.Find("SEGMENT/ITEM0001.DAT;1", &first));
    ASSERT_TRUE(bin.Find("SEGMENT/ITEM0002.DAT;1", &second));  // after the first item's one unit
    EXPECT_EQ(second.extent, first.extent + 150);
    // The directory gives 2048 bytes for each packet, although the sectors are form 2 and hold
    // more. Padding sectors are not part of the size.
    EXPECT_EQ(first.size, stillPackets * 2048);
    EXPECT_EQ(second.size, motionPackets * 2048);
    EXPECT_EQ(second.attributes, 0x1555);
    const uint32_t s1 = first.extent, s2 = second.extent;
    EXPECT_EQ(sub(s1 + 1), (V{1, 3, 0x62, 0x3F}));                 // high-resolution still
    EXPECT_EQ(sub(s1 + stillPackets - 1), (V{1, 3, 0xE3, 0x3F}));  // sequence end, last packet
    EXPECT_EQ(sub(s1 + stillPackets), (V{1, 0, 0x60, 0}));         // padding to 150 sectors
    EXPECT_EQ(sub(s1 + 149), (V{1, 0, 0x60, 0}));
    int video = 0;
    // The last packet is left out because its submode also carries the end bits and would not
    // match. The limit of 100 is loose, since audio and other packets take some of the sectors.
    for (uint32_t k = 0; k + 1 < motionPackets; ++k)
        video += sub(s2 + k) == V{1, 1, 0x62, 0x0F};
    EXPECT_GT(video, 100);
    // Only the end-of-file bit is checked, as the last packet may be of any class.
    EXPECT_EQ(sub(s2 + motionPackets - 1)[2] & 0x80, 0x80);  // the last packet ends the file
    EXPECT_EQ(sub(s2 + motionPackets), (V{1, 0, 0x60, 0}));  // two whole units
    EXPECT_EQ(sub(s2 + 299), (V{1, 0, 0x60, 0}));
}

// Whole on its first opening (the scan), two packets long afterwards.
class Shrinking : public VcdSourceStream {
public:
    explicit Shrinking(std::string bytes) : m_bytes(std::move(bytes)) {}

protected:
    int DoOpen() override {
        // The counter is compared before it goes up, so the cut happens on the second opening. Two
        // packets of 2324 bytes remain. This relies on the source being closed after the scan and
        // opened again for the write.
        if (m_opens++ == 1)
            m_bytes.resize(2 * 2324);
        m_at = 0;
        return 0;
    }
    int DoSeek(uint64_t p) override {
        m_at = p;
        return 0;
    }
    long long DoRead(void* buffer, std::size_t n) override {
        // A read at or past the end gives 0 bytes and one across it is shortened, so a position
        // beyond the cut looks like the end of a file.
        n = m_at >= m_bytes.size() ? 0 : std::min<std::size_t>(n, m_bytes.size() - m_at);
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return static_cast<long long>(n);
    }
    void DoClose() override {}
    // Reports the size at the moment of the call, so after the second opening it is the shortened
    // one.
    long long DoSize() override { return static_cast<long long>(m_bytes.size()); }
    int64_t DoTime() override { return 0; }

private:
    std::string m_bytes;
    std::size_t m_at = 0;
    int m_opens = 0;
};

TEST(VcdWrite, AStoppedOrFailedWriteLeavesNoImage) {
    pixvane::test::TempDir dir("vcd-write");
    auto image = Image(VCD_TYPE_VCD20);
    ASSERT_GE(AddTrack(*image, "T", 1000), 0);
    // The image of an earlier build goes too: it would pass for this one's.
    ASSERT_EQ(WriteTo(*image, dir.path()), 0);
    ASSERT_TRUE(fs::exists(dir / "videocd.bin") && fs::exists(dir / "videocd.cue"));
    // Stopped in the track, past the file-system area.
    Answer stop(50);
    // The files of the successful write are still there, so the empty directory below shows that a
    // stopped write removes the finished pair as well as its own partial output.
    EXPECT_EQ(WriteTo(*image, dir.path(), &stop), 1);
    EXPECT_GE(stop.last, 50);
    // Track 1 is the file-system area, so 2 means that the stop came inside the first MPEG track.
    EXPECT_EQ(image->m_track, 2);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // A track file that shrank after its scan fails the write.
    LogCapture log;
    auto broken = Image(VCD_TYPE_VCD20);
    ASSERT_GE(broken->AddSequence(MemoryMpeg(SynthTrack(20)), "T", nullptr), 0);
    ASSERT_EQ(broken->AddSequence(
                  std::make_unique<VcdMpegSource>(std::make_unique<Shrinking>(SynthTrack(5))), "U",
                  nullptr),
              1);
    Answer goOn(-1);
    // A failed read returns 1, the same value as a stop, so the log is what tells the two apart.
    // Packets count from 0: 0 and 1 survive the cut, and packet 2 is the first one missing.
    EXPECT_EQ(WriteTo(*broken, dir.path(), &goOn), 1);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "packet 2"));
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // A sink that cannot write: -1, and the old sheet at its place is gone.
    pixvane::test::WriteFileBytes(dir / "x.cue", "FILE \"x.bin\" BINARY\r\n");
    auto sink = VcdMakeBinCueSink();
    // The directory "missing" does not exist, so the image file cannot be created, while the path
    // of the sheet is fine and already holds an old one.
    sink->SetKey("bin", (dir / "missing" / "x.bin").c_str());
    sink->SetKey("cue", (dir / "x.cue").c_str());
    // Done by hand, because WriteTo would put both files into the same existing directory. The
    // image is the one whose write was stopped above, so it can be laid out and written again.
    ASSERT_GE(image->BeginOutput(), 0);
    EXPECT_EQ(image->Write(std::move(sink), nullptr), -1);
    image->EndOutput();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(VcdImage, NinetyEightTracksAtMost) {
    pixvane::test::TempDir dir("vcd-write");
    LogCapture log;
    auto image = Image(VCD_TYPE_SVCD);
    for (int i = 0; i < 98; ++i)
        ASSERT_EQ(AddTrack(*image, ("T" + std::to_string(i)).c_str(), 1), i);
    // The 99th would be play item 100, the first entry's number.
    EXPECT_EQ(AddTrack(*image, "T98", 1), -1);
    EXPECT_TRUE(log.Has(VCD_LOG_ERROR, "at most 98 tracks"));
    EXPECT_EQ(image->m_sequences.size(), 98u);
    // Tracks are numbered from 2, so the 98th has number 99, the highest a CD allows.
    EXPECT_EQ(image->PlayItemNumber("T97"), 99);
    // The refused track must not leave its id registered.
    EXPECT_EQ(image->IdKind("T98"), VCD_ID_NONE);

    // TRACKS.SVD holds them all within its sector, in both layouts.
    ASSERT_GE(image->BeginOutput(), 0);
    for (int alt : {0, 1}) {
        // The flag is changed while the layout is in place, since VcdWriteTracks reads it on each
        // call. It is set back to 0 before the image is written.
        image->SetFlag(VCD_PARAM_SVCD_TRACKS_ALT, alt);
        std::vector<uint8_t> b(2048);
        VcdWriteTracks(*image, b.data());
        EXPECT_EQ(b[10], 98);
    }
    image->EndOutput();
    image->SetFlag(VCD_PARAM_SVCD_TRACKS_ALT, 0);

    ASSERT_EQ(WriteTo(*image, dir.path()), 0);
    const std::string cue = ReadAll(dir / "videocd.cue");
    EXPECT_NE(cue.find("TRACK 99 MODE2/2352"), std::string::npos);
    EXPECT_EQ(cue.find("TRACK 100"), std::string::npos);
}

}  // namespace
