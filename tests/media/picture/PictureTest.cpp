/*
 * Decodes JPEGs, stills and clips made by the tests themselves and compares the results with
 * djpeg, with the source pattern or with known values. The JPEG tests drive PLJPEGDecoder
 * directly, while stills and clips go through PLAnyDecoder, which picks a reader for the file.
 * Clips are small text files read by TextClipReader, which is registered for the whole suite and
 * encodes time and row in its pixels. Tests of cached records set modification times by hand,
 * since a new time is what marks a new version of a file. The last test covers bitmaps that borrow
 * their pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <utime.h>

#include <libexif/exif-data.h>

#include "media/picture/AnyDecoder.h"
#include "imagekit/JPEGDecoderRef.h"
#include "media/picture/JPEGDecoder.h"
#include "tests/support/Pictures.h"

using namespace pixvane::test;

namespace {

// Returns src itself so the call can stand inside dec.Open(). The caller owns src and bytes, and
// the tests keep both alive until decoding is over. The name is what error messages quote.
PLMemSource* MemSource(PLMemSource& src, const std::string& bytes, const char* name = "") {
    src.Open(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), name);
    return &src;
}

// Must return void, as ASSERT_EQ leaves the function with a plain return. A failure therefore ends
// this helper, not the test that called it.
void SetMTime(const std::filesystem::path& file, std::time_t t) {
    utimbuf times{t, t};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
}

// An EXIF block (with its "Exif" header) holding the given ASCII tags.
std::string MakeExif(const std::vector<std::tuple<ExifIfd, ExifTag, std::string>>& tags) {
    ExifData* ed = exif_data_new();
    exif_data_set_byte_order(ed, EXIF_BYTE_ORDER_INTEL);
    ExifMem* mem = exif_mem_new_default();
    for (const auto& [ifd, tag, text] : tags) {
        ExifEntry* e = exif_entry_new_mem(mem);
        // The text is allocated from the same ExifMem as the entry, because libexif frees the
        // entry's data through that allocator.
        e->data = static_cast<unsigned char*>(exif_mem_alloc(mem, ExifLong(text.size() + 1)));
        std::memcpy(e->data, text.c_str(), text.size() + 1);
        e->size = unsigned(text.size() + 1);
        // EXIF counts the closing NUL of an ASCII value, so a 19-character date has 20 components.
        e->components = text.size() + 1;
        e->format = EXIF_FORMAT_ASCII;
        e->tag = tag;
        // The IFD takes its own reference, so the unref that follows gives up only ours and the
        // entry lives on until the ExifData goes.
        exif_content_add_entry(ed->ifd[ifd], e);
        exif_entry_unref(e);
    }
    unsigned char* buf = nullptr;
    unsigned int size = 0;
    exif_data_save_data(ed, &buf, &size);
    // The length is passed explicitly because the block is binary and contains zero bytes. The
    // string is a copy, so libexif's buffer can be freed right after.
    std::string block(reinterpret_cast<char*>(buf), size);
    free(buf);
    exif_mem_unref(mem);
    exif_data_unref(ed);
    return block;
}

// A clip reader standing in for the video readers: the file holds
// "duration fps aspectX aspectY"; frames are 8 x 6, bottom-up, and their
// blue byte is the time asked for in tenths of a second.
class TextClipReader : public PLVidDecoder {
public:
    // Reads the file by the source's name and not through the source's data. A file without four
    // numbers raises an error.
    void Open(PLDataSource* source) override {
        std::ifstream in(source->GetName());
        if (!(in >> m_Duration >> m_Fps >> m_AspectX >> m_AspectY))
            raiseError(PL_ERRINTERNAL, "unreadable clip");
        m_Width = 8;
        m_Height = 6;
        m_bpp = 32;
        m_Frame.assign(8 * 6 * 4, 0);
    }
    void GetImage(PLBmp& bmp) override { getVideoImage(bmp); }
    const std::uint8_t* GetFrameAtTime(double t, int* pitch) override {
        for (int i = 0; i < 8 * 6; ++i) {
            // A frame at 1 s gets blue 10, which lets a test read off the time that was asked for.
            // The byte wraps above 25.5 s, so the clips are asked for early frames.
            m_Frame[4 * i] = std::uint8_t(std::lround(t * 10));
            m_Frame[4 * i + 1] = std::uint8_t(i / 8);  // memory row: bottom-up, so 5 - picture row
            // A marker value: a test that finds it in a bitmap knows the frame's fourth byte was
            // copied.
            m_Frame[4 * i + 3] = 0x77;
        }
        *pitch = -32;
        // The pointer is to the lowest address, which is the picture's bottom row, although the
        // pitch is negative. The top row starts 5 x 32 bytes further on. The next call overwrites
        // the same buffer.
        return m_Frame.data();
    }
    const std::uint8_t* GetFrame(int index, int* pitch) override {
        return GetFrameAtTime(index / m_Fps, pitch);
    }
    double GetDuration() override { return m_Duration; }
    double GetFrameRate() override { return m_Fps; }
    // Cuts off any fraction: 4 s at 25 frames a second are 100 frames.
    int GetFrameCount() override { return int(m_Duration * m_Fps); }
    int HasAudio() override { return 1; }
    bool GetAspectRatio(double* x, double* y) override {
        *x = m_AspectX;
        *y = m_AspectY;
        // A clip written with "0 0" has no aspect ratio, reported by returning false.
        return m_AspectX > 0;
    }

private:
    double m_Duration = 0, m_Fps = 25, m_AspectX = 0, m_AspectY = 0;
    std::vector<std::uint8_t> m_Frame;
};

class PictureTest : public ::testing::Test {
protected:
    // The registration is static and outlives a single test, so it is made once for the suite and
    // the slot is emptied again at the end.
    static void SetUpTestSuite() {
        PLAnyVidDecoder::RegisterReader(PL_VID_DIRECTSHOW,
                                        [] { return std::make_unique<TextClipReader>(); });
    }
    static void TearDownTestSuite() { PLAnyVidDecoder::RegisterReader(PL_VID_DIRECTSHOW, {}); }

    // GoogleTest builds a new fixture for each test, so every test starts with its own folder and
    // names such as a.jpg can be used again.
    TempDir dir;
};

}  // namespace

TEST_F(PictureTest, FastJpegScaleFollowsTheRequestAndMatchesDjpeg) {
    // The expected scale is the strongest of 1/1, 1/2, 1/4 and 1/8 that still covers the request.
    // For 100 x 100 out of 400 x 300, a quarter gives only 75 rows, so it is a half. Sizes round
    // up: 300 / 8 = 37.5 gives 38, and 1001 / 2 gives 501.
    struct {
        int w, h, reqW, reqH, scale, outW, outH;
    } cases[] = {
        {400, 300, 48, 36, 8, 50, 38},      {400, 300, 100, 100, 2, 200, 150},
        {1001, 667, 500, 333, 2, 501, 334}, {400, 300, 0, 0, 1, 400, 300},
        {400, 300, 100, 75, 4, 100, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " asked " +
                     std::to_string(c.reqW) + "x" + std::to_string(c.reqH));
        const auto file = dir / "a.jpg";
        WriteFileBytes(file, EncodeJpeg(SmoothPattern(c.w, c.h)));
        PLJPEGDecoder dec;
        dec.SetRequestedSize(c.reqW, c.reqH);
        PLAnyInvBmp bmp;  // bottom-up rows exercise the other row order
        dec.MakeBmpFromFile(file.c_str(), &bmp);
        ASSERT_EQ(bmp.GetWidth(), c.outW);
        ASSERT_EQ(bmp.GetHeight(), c.outH);
        EXPECT_TRUE(dec.IsUsingFastDecoder());
        // The reference comes from djpeg at the expected scale and from the same file, so JPEG
        // losses are the same on both sides.
        ASSERT_EQ(RunTool("djpeg -scale 1/" + std::to_string(c.scale) + " -pnm -outfile " +
                          (dir / "ref.ppm").string() + " " + file.string()),
                  0);
        const Raster ref = ReadPnm(dir / "ref.ppm");
        ASSERT_EQ(ref.width, c.outW);
        for (int y = 0; y < c.outH; ++y)
            for (int x = 0; x < c.outW; ++x) {
                const std::uint8_t* g = bmp.GetLine(y) + 4 * x;
                const std::uint8_t* w = ref.at(x, y);
                // Exact equality without a tolerance; a different inverse transform or chroma
                // upsampling would show up here.
                ASSERT_TRUE(g[2] == w[0] && g[1] == w[1] && g[0] == w[2]) << x << "," << y;
            }
    }
}

TEST_F(PictureTest, GreyscaleJpegSwitchesTheFrontToLibjpegForGood) {
    PLJPEGDecoder dec;
    // With the fast decoder, 10 x 10 out of 80 x 40 would mean a quarter, 20 x 10. The full width
    // of 80 below therefore proves that the request was not applied.
    dec.SetRequestedSize(10, 10);
    PLMemSource grey, colour;
    const std::string greyBytes = EncodeJpeg(SmoothPattern(80, 40, 1));
    const std::string colourBytes = EncodeJpeg(SmoothPattern(80, 40));
    dec.Open(MemSource(grey, greyBytes));
    EXPECT_FALSE(dec.IsUsingFastDecoder());
    EXPECT_EQ(dec.GetBitsPerPixel(), 8);
    EXPECT_TRUE(dec.IsGreyscale());
    EXPECT_EQ(dec.GetWidth(), 80) << "libjpeg decodes at full size";
    PLExif exif;
    // The JPEG was encoded without an EXIF block, so there is nothing to return.
    EXPECT_FALSE(dec.GetExif(exif));
    dec.Close();
    // The same decoder object opens a colour file, which on a new object would go to the fast
    // decoder. It stays with libjpeg even after Close.
    dec.Open(MemSource(colour, colourBytes));
    EXPECT_FALSE(dec.IsUsingFastDecoder());
    EXPECT_EQ(dec.GetWidth(), 80);
    EXPECT_EQ(dec.GetBitsPerPixel(), 32);
}

// A photo-like picture as the four channels of a CMYK JPEG: inverted (255
// for no ink) as Adobe's writers store them, or the ink itself.
Raster AsCmyk(const Raster& rgb, bool inverted) {
    Raster r{rgb.width, rgb.height, 4, {}};
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            const std::uint8_t* p = rgb.at(x, y);
            // The brightest channel becomes the black plate. For 200, 100, 50 it is 200, and the
            // others are scaled up to 255, 128 and 64. Multiplying back, 128 x 200 / 255 gives 100
            // again.
            const int light = std::max({p[0], p[1], p[2]});  // what the black lets through
            std::uint8_t v[4] = {0, 0, 0, std::uint8_t(light)};
            // Pure black has light 0, which would divide by zero, so its colour channels are set
            // to 0.
            for (int c = 0; c < 3; ++c)
                v[c] = std::uint8_t(light ? (p[c] * 255 + light / 2) / light : 0);
            for (std::uint8_t b : v)
                r.data.push_back(inverted ? b : std::uint8_t(255 - b));
        }
    return r;
}

// PSNR in dB of a 32-bit B, G, R, A bitmap against R, G, B rows.
double Psnr(PLBmp& bmp, const Raster& ref) {
    double sum = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x)
            for (int c = 0; c < 3; ++c) {
                // c counts R, G, B while the bitmap stores B first, so red is read from byte 2 and
                // blue from byte 0.
                const double d = double(bmp.GetLine(y)[4 * x + 2 - c]) - ref.at(x, y)[c];
                sum += d * d;
            }
    const double mse = sum / (3.0 * ref.width * ref.height);
    // Equal pictures have no error and would divide by zero, so 99 stands for a perfect match. For
    // scale, 45 dB is a mean squared error of about 2 and 35 dB one of about 21.
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

TEST_F(PictureTest, CmykAndYcckJpegsComeOutInTheirColours) {
    const Raster photo = SmoothPattern(160, 120);
    struct Case {
        const char* name;
        J_COLOR_SPACE stored;
        bool adobe;  // djpeg takes every CMYK file for Adobe's kind
    } cases[] = {
        {"Adobe CMYK", JCS_CMYK, true},
        {"Adobe YCCK", JCS_YCCK, true},
        {"CMYK without the marker", JCS_CMYK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegOptions o;
        o.quality = 95;
        o.space = c.stored;
        o.adobeMarker = c.adobe;
        const auto file = dir / "cmyk.jpg";
        // Inverted values go with the Adobe marker and plain ink without it, so a decoder that
        // ignores the marker shows one of the kinds as a negative.
        WriteFileBytes(file, EncodeJpeg(AsCmyk(photo, c.adobe), o));
        for (int scale : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "1/" << scale);
            PLJPEGDecoder dec;
            dec.SetRequestedSize(photo.width / scale, photo.height / scale);
            PLAnyBmp bmp;
            dec.MakeBmpFromFile(file.c_str(), &bmp);
            EXPECT_TRUE(dec.IsUsingFastDecoder());
            ASSERT_EQ(bmp.GetWidth(), photo.width / scale);
            // The four stored channels end in black and the bitmap's in alpha, so a plain copy
            // would leave the black value here.
            EXPECT_EQ(bmp.GetLine(7)[4 * 9 + 3], 0xFF) << "opaque: no black in the alpha";
            if (scale == 1) {
                EXPECT_GT(Psnr(bmp, photo), 35);
            }
            // For a file without the marker djpeg's colours would be inverted, so it can serve as
            // a reference only for the Adobe kinds.
            if (!c.adobe)
                continue;
            ASSERT_EQ(RunTool("djpeg -scale 1/" + std::to_string(scale) + " -pnm -outfile " +
                              (dir / "ref.ppm").string() + " " + file.string()),
                      0);
            const Raster ref = ReadPnm(dir / "ref.ppm");
            ASSERT_EQ(ref.width, bmp.GetWidth());
            EXPECT_GT(Psnr(bmp, ref), 45) << "as djpeg decodes it";
        }
        // The image kit's own decoder, which the front end falls back on.
        PLJPEGDecoderRef ref;
        PLAnyBmp whole;
        // Decoded at full size, so it can be compared with the photo directly.
        ref.MakeBmpFromFile(file.c_str(), &whole);
        EXPECT_GT(Psnr(whole, photo), 35);
    }
}

// One decoder object goes through all the failures. Staying on the fast decoder after each shows
// that a broken file, unlike a greyscale one, does not make it switch.
TEST_F(PictureTest, BrokenJpegFailsWithCode7AndIsNotRetried) {
    const std::string bytes = EncodeJpeg(SmoothPattern(256, 256));
    PLJPEGDecoder dec;
    // A header that ends, and one claiming 120 megapixels for a few
    // kilobytes: both fail before any bitmap is made, at every scale.
    const struct {
        const char* name;
        std::string bytes;
        int reqW, reqH;
    } unopened[] = {
        {"a.jpg", bytes.substr(0, 40), 0, 0},
        {"lie.jpg", WithJpegSize(bytes, 30000, 4000), 0, 0},
        {"lie-small.jpg", WithJpegSize(bytes, 30000, 4000), 1920, 1080},
    };
    for (const auto& c : unopened) {
        SCOPED_TRACE(c.name);
        PLMemSource src;
        dec.SetRequestedSize(c.reqW, c.reqH);
        try {
            dec.Open(MemSource(src, c.bytes, c.name));
            ADD_FAILURE() << "opened at " << dec.GetWidth() << "x" << dec.GetHeight();
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), 7);
            EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
        }
        EXPECT_TRUE(dec.IsUsingFastDecoder());
    }
    // Data that ends, or that lies by less and runs out in the middle of the
    // picture: the decode fails.
    dec.SetRequestedSize(0, 0);
    // Half of the bytes keep the header intact, so opening succeeds and the data runs out later.
    // The second variant ends in a proper end marker, and the third claims four times the pixels
    // the data holds.
    const std::string cut = bytes.substr(0, bytes.size() / 2);
    for (const auto& [name, data] :
         {std::pair{"b.jpg", cut}, std::pair{"c.jpg", cut + std::string("\xFF\xD9", 2)},
          std::pair{"d.jpg", WithJpegSize(bytes, 512, 512)}}) {
        SCOPED_TRACE(name);
        PLMemSource src;
        // Outside the try block, because these files must open; the error has to come from
        // GetImage.
        dec.Open(MemSource(src, data, name));
        PLAnyBmp bmp;
        bmp.Create(dec.GetBmpInfo());
        try {
            dec.GetImage(bmp);
            ADD_FAILURE() << "a broken file decoded";
        } catch (const PLTextException& e) {
            EXPECT_EQ(e.GetCode(), 7);
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_TRUE(dec.IsUsingFastDecoder());
    }
}

TEST_F(PictureTest, ExifFactsAndShotTime) {
    // The original shot time wins over the general date, as orig.jpg has both. A year before 1970,
    // a month 13 or a missing tag falls back to the file's modification time.
    struct Case {
        const char* name;
        std::vector<std::tuple<ExifIfd, ExifTag, std::string>> tags;
        bool useExif;
        int year = 0, mon = 0, day = 0, hour = 0, min = 0, sec = 0;
    } cases[] = {
        {"orig.jpg",
         {{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2021:07:04 10:20:30"},
          {EXIF_IFD_0, EXIF_TAG_DATE_TIME, "2019:01:02 03:04:05"},
          {EXIF_IFD_0, EXIF_TAG_MAKE, "Pixcam"}},
         true,
         2021,
         7,
         4,
         10,
         20,
         30},
        {"mod.jpg",
         {{EXIF_IFD_0, EXIF_TAG_DATE_TIME, "2019:01:02 03:04:05"}},
         true,
         2019,
         1,
         2,
         3,
         4,
         5},
        {"1969.jpg", {{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "1969:12:31 23:00:00"}}, false},
        {"month13.jpg",
         {{EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, "2020:13:01 00:00:00"}},
         false},
        {"none.jpg", {}, false},
    };
    const std::time_t fileTime = 1500000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegOptions o;
        if (!c.tags.empty())
            o.app1 = MakeExif(c.tags);
        const auto file = dir / c.name;
        WriteFileBytes(file, EncodeJpeg(SmoothPattern(16, 16), o));
        // Set after writing, since writing the file would change the time again.
        SetMTime(file, fileTime);
        std::time_t shot = 0;
        ASSERT_TRUE(GetPictureShotTime(file.c_str(), &shot));
        std::tm want{};
        want.tm_year = c.year - 1900;
        want.tm_mon = c.mon - 1;
        want.tm_mday = c.day;
        want.tm_hour = c.hour;
        want.tm_min = c.min;
        want.tm_sec = c.sec;
        // Lets mktime work out daylight saving for that date, as EXIF times are local and name no
        // zone.
        want.tm_isdst = -1;
        // mktime runs only when the EXIF time is expected, so the zero fields of the other cases
        // are never converted.
        EXPECT_EQ(shot, c.useExif ? std::mktime(&want) : fileTime);
    }
    EXPECT_EQ(GetExifTagText((dir / "orig.jpg").c_str(), "Main.Make"), "Pixcam");
    EXPECT_EQ(GetExifTagText((dir / "orig.jpg").c_str(), "Sub.OrigTime"), "2021:07:04 10:20:30");
    // A missing tag and a file without EXIF both give an empty text and no error.
    EXPECT_EQ(GetExifTagText((dir / "orig.jpg").c_str(), "Main.Model"), "");
    EXPECT_EQ(GetExifTagText((dir / "none.jpg").c_str(), "Main.Make"), "");

    std::time_t untouched = 42;
    EXPECT_FALSE(GetPictureShotTime((dir / "missing.jpg").c_str(), &untouched));
    // On failure the caller's variable keeps its value.
    EXPECT_EQ(untouched, 42);

    // A new version of the file (new modification time) gets a new record.
    WriteFileBytes(dir / "orig.jpg",
                   EncodeJpeg(SmoothPattern(16, 16),
                              JpegOptions{90, JCS_RGB, 0, 1, 1,
                                          MakeExif({{EXIF_IFD_0, EXIF_TAG_MAKE, "Othercam"}})}));
    // The earlier calls have already read this file, so without a new time the old record, Pixcam,
    // could be served again.
    SetMTime(dir / "orig.jpg", fileTime + 100);
    EXPECT_EQ(GetExifTagText((dir / "orig.jpg").c_str(), "Main.Make"), "Othercam");
}

TEST_F(PictureTest, StillPictureIsDecodedOnceAndServedForEveryFrame) {
    const auto file = dir / "p.ppm.png";
    Raster r = PalettePattern(6, 4);
    WritePnm(dir / "p.ppm", r);
    ASSERT_EQ(RunTool("pnmtopng " + (dir / "p.ppm").string() + " > " + file.string()), 0);
    PLAnyDecoder dec;
    ASSERT_EQ(dec.OpenFile2(file.c_str()), 1);
    EXPECT_FALSE(dec.IsVideo());
    EXPECT_EQ(dec.GetDuration(), 0.0);
    int pitch = 0, pitch5 = 0;
    const std::uint8_t* first = dec.GetFrameAtTime(3.0, &pitch);
    const std::uint8_t* fifth = dec.GetFrame(5, &pitch5);
    ASSERT_NE(first, nullptr);
    // The same pointer for a time and for a frame number shows that a still ignores both and
    // decodes once.
    EXPECT_EQ(first, fifth);
    // 6 pixels of 4 bytes make 24; the minus sign says that rows run upwards in memory.
    EXPECT_EQ(pitch, -24);
    EXPECT_EQ(pitch5, pitch);
    // The lowest row in memory is the picture's bottom row.
    EXPECT_EQ(first[2], r.at(0, 3)[0]);
    EXPECT_EQ(first[1], r.at(0, 3)[1]);
    dec.Close();
    // After Close there is no picture left: asking for a frame gives null, while GetImage throws.
    EXPECT_EQ(dec.GetFrame(0, &pitch), nullptr);
    PLAnyBmp bmp;
    EXPECT_EQ(CodeOf([&] { dec.GetImage(bmp); }), 7);
}

TEST_F(PictureTest, ClipsGoToTheReaderOfTheirExtension) {
    // The suite registers a reader for one slot only and .avi files reach it; .mov needs another
    // one. OpenFile2 reports this as 0, whereas Open throws.
    WriteFileBytes(dir / "clip.mov", "3 25 16 9");
    PLAnyDecoder dec;
    EXPECT_EQ(dec.OpenFile2((dir / "clip.mov").c_str()), 0) << "no QuickTime reader here";
    try {
        PLFakeDataSrc src;
        src.Open((dir / "clip.mov").c_str());
        dec.Open(&src);
        ADD_FAILURE();
    } catch (const PLTextException& e) {
        EXPECT_EQ(e.GetCode(), 6);
        EXPECT_STREQ(e.what(), "Decoder error: Cannot load QuickTime or DirectX decoder.\n");
    }

    // GetImage takes the frame at 1 s, blue 10, or at 0 s if the clip is shorter, as with 0.8 s. A
    // clip of length 0 has no frame and throws.
    struct {
        const char* clip;
        int blueOfGetImage;  // tenths of a second; -1: "NULL video"
    } cases[] = {{"0.8 25 0 0", 0}, {"3 25 0 0", 10}, {"0 25 0 0", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        WriteFileBytes(dir / "clip.avi", c.clip);
        ASSERT_EQ(dec.OpenFile2((dir / "clip.avi").c_str()), 1);
        EXPECT_TRUE(dec.IsVideo());
        PLAnyBmp bmp;
        bmp.Create(8, 6, 32, false);
        // Marks the top row, 8 pixels of 4 bytes, so that the fourth byte can later be seen to be
        // neither cleared nor replaced by the reader's 0x77.
        std::memset(bmp.GetLine(0), 0x55, 32);
        if (c.blueOfGetImage < 0) {
            try {
                dec.GetImage(bmp);
                ADD_FAILURE();
            } catch (const PLTextException& e) {
                EXPECT_EQ(e.GetCode(), 6);
                EXPECT_STREQ(e.what(), "Decoder error: NULL video\n");
            }
            continue;
        }
        dec.GetImage(bmp);
        EXPECT_EQ(bmp.GetLine(0)[0], c.blueOfGetImage);
        EXPECT_EQ(bmp.GetLine(0)[1], 5) << "picture row 0 is the frame's top row";
        EXPECT_EQ(bmp.GetLine(0)[3], 0x55) << "alpha is not written";
    }
}

TEST_F(PictureTest, RenderToDibFitsCentresAndPicksTheDefaultTime) {
    // A 400 x 300 picture: top half red, bottom half blue.
    Raster r{400, 300, 3, {}};
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            r.data.insert(r.data.end(),
                          {std::uint8_t(y < 150 ? 255 : 0), 0, std::uint8_t(y < 150 ? 0 : 255)});
    WritePnm(dir / "p.ppm", r);
    ASSERT_EQ(RunTool("pnmtopng " + (dir / "p.ppm").string() + " > " + (dir / "p.png").string()),
              0);
    PLAnyDecoder dec;
    ASSERT_EQ(dec.OpenFile2((dir / "p.png").c_str()), 1);

    for (BOOL keep : {TRUE, FALSE}) {
        SCOPED_TRACE(keep);
        PLDIBSection dib;
        dib.Create(100, 100, 32, true);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                std::memcpy(dib.GetLine(y) + 4 * x, "\x11\x22\x33\x44", 4);
        ASSERT_TRUE(dec.RenderToDIB(&dib, keep, -1));
        // Keeping the proportions turns 400 x 300 into 100 x 75. The 25 rows left over are split,
        // 12 above and 13 below, so the picture covers rows 12 to 86.
        const int top = keep ? 12 : 0, bottom = keep ? 87 : 100;
        for (int y = 0; y < 100; ++y) {
            // One column in the middle is enough, because the picture's colour changes only from
            // row to row.
            const std::uint8_t* p = dib.GetLine(y) + 4 * 50;
            if (y < top || y >= bottom) {
                // The rows beside the picture must keep the fill pattern, so the caller's
                // background is not painted over.
                ASSERT_EQ(std::memcmp(p, "\x11\x22\x33\x44", 4), 0) << "row " << y << " touched";
            } else if (y < top + 5) {
                // Only the 5 outermost rows at either end are checked for colour; near the middle,
                // scaling may mix red and blue.
                ASSERT_EQ(p[2], 255) << "row " << y << " red at the top";
                ASSERT_EQ(p[0], 0);
            } else if (y >= bottom - 5) {
                ASSERT_EQ(p[0], 255) << "row " << y << " blue at the bottom";
            }
            ASSERT_EQ(p[3], 0x44) << "alpha untouched";
        }
    }

    // Same size as the DIB: decoded straight in, pixel for pixel.
    PLDIBSection same;
    same.Create(400, 300, 32, true);
    ASSERT_TRUE(dec.RenderToDIB(&same, TRUE, -1));
    // The colours change exactly between rows 149 and 150. A resampling step could blur this edge.
    EXPECT_EQ(same.GetLine(149)[2], 255);
    EXPECT_EQ(same.GetLine(150)[0], 255);

    // Clips: -1 means 1 s, or 0 s for clips shorter than that.
    for (auto [clip, blue] : {std::pair{"10 25 0 0", 10}, std::pair{"0.5 25 0 0", 0}}) {
        WriteFileBytes(dir / "c.avi", clip);
        ASSERT_EQ(dec.OpenFile2((dir / "c.avi").c_str()), 1);
        PLDIBSection dib;
        // Exactly twice the 8 x 6 frame, so there are no borders and row 0 of the DIB belongs to
        // the picture.
        dib.Create(16, 12, 32, false);
        ASSERT_TRUE(dec.RenderToDIB(&dib, TRUE, -1));
        EXPECT_EQ(dib.GetLine(6)[4 * 8], blue) << clip;
        EXPECT_EQ(dib.GetLine(0)[1], 5) << "frame's top row at the DIB's top";
    }
}

TEST_F(PictureTest, InfoCacheFollowsTheFileVersion) {
    const auto file = dir / "a.jpg";
    WriteFileBytes(file, EncodeJpeg(SmoothPattern(20, 10)));
    SetMTime(file, 1600000000);
    auto info = PLAnyDecoder::GetInfo(file.c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_Width, 20);
    EXPECT_EQ(info->m_Duration, 0.0);
    // Compares the pointers, not the contents: the second call must return the very same record.
    EXPECT_EQ(PLAnyDecoder::GetInfo(file.c_str()), info) << "served from the cache";

    WriteFileBytes(file, EncodeJpeg(SmoothPattern(30, 10)));
    // The later time makes the cached record out of date. The new one is a separate object, so
    // info can go on showing 20.
    SetMTime(file, 1600000100);
    auto changed = PLAnyDecoder::GetInfo(file.c_str());
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->m_Width, 30);
    EXPECT_EQ(info->m_Width, 20) << "the old record stays valid for its holder";

    EXPECT_EQ(PLAnyDecoder::GetInfo((dir / "missing.jpg").c_str()), nullptr);
    WriteFileBytes(dir / "bad.png", "not a png");
    // A file that exists but cannot be decoded gives null, the same as a missing one.
    EXPECT_EQ(PLAnyDecoder::GetInfo((dir / "bad.png").c_str()), nullptr);

    WriteFileBytes(dir / "c.avi", "4 25 16 9");
    auto clip = PLAnyDecoder::GetInfo((dir / "c.avi").c_str());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->m_Duration, 4.0);
    EXPECT_EQ(clip->m_FrameCount, 100);
    EXPECT_EQ(clip->m_bHasAudio, 1);
    // The width of a pixel relative to its height: a 16:9 picture stored as 8 x 6 gives 96 / 72,
    // or 1.33.
    EXPECT_DOUBLE_EQ(clip->m_PixelAspect, (16.0 * 6) / (9.0 * 8));
}

TEST(PicBmpTest, SubAndWrapBitmapsUseTheirParentsPixels) {
    PLAnyBmp parent;
    parent.Create(10, 8, 32, false);
    PLSubBmp sub(parent, 2, 3, 4, 2);
    EXPECT_EQ(sub.GetLine(1), parent.GetLine(4) + 8);
    // Lines still lie a whole parent line apart, so code must step by this value and not by the 16
    // bytes of the visible width.
    EXPECT_EQ(sub.GetBytesPerLine(), parent.GetBytesPerLine());
    try {
        sub.PLBmp::Create(2, 2, 32, false);
        ADD_FAILURE();
    } catch (const PLTextException& e) {
        EXPECT_STREQ(e.what(), "PLSubBmp can only wrap existing buffer.\n");
    }

    std::vector<std::uint8_t> pixels(3 * 2 * 4);
    PLWrapBmp wrap(pixels.data(), 32, 3, 2, -12);
    EXPECT_TRUE(wrap.HasAlpha());
    EXPECT_EQ(wrap.GetLine(0), pixels.data() + 12) << "negative stride: line 0 is the top, highest";
    EXPECT_EQ(wrap.GetLine(1), pixels.data());
    // Create with the size and depth the wrapper already has is accepted and leaves the pixels
    // where they are; a different width throws.
    wrap.Create(3, 2, 32, false);
    EXPECT_EQ(wrap.GetLine(1), pixels.data());
    try {
        wrap.Create(4, 2, 32, false);
        ADD_FAILURE();
    } catch (const PLTextException& e) {
        EXPECT_STREQ(e.what(), "Wrapper bitmaps cannot be created.\n");
    }
}
