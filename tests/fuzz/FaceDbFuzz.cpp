// The face cascade's text ("Face.db"): any text parses or is refused with a
// reason; an accepted cascade writes back as text that reads as the same
// bytes again, sets up the detector's stages, and runs over a small picture.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "imagekit/Bmp.h"
#include "media/picture/FaceDb.h"
#include "media/picture/FaceDetect.h"
#include "tests/fuzz/Fuzz.h"

namespace pixvane::fuzz {

namespace {

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

PLAnyBmp g_picture;

}  // namespace

void Init() {
    // A shaded square with a darker band, so that windows differ.
    g_picture.Create(48, 40, 32, false);
    std::uint8_t** lines = g_picture.GetLineArray();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            for (int c = 0; c < 4; ++c)
                lines[y][4 * x + c] = static_cast<std::uint8_t>(y > 12 && y < 20 ? 30 : 4 * x + y);
}

std::vector<Bytes> Seeds() {
    const char* const texts[] = {
        // Two stages: one stump of two rectangles, then two stumps.
        "8 8 2 3 5\n"
        "1 -0.5\n"
        "2 1 1 6 3 -1 1 4 6 3 2 0.01 -0.8 0.9\n"
        "2 0.25\n"
        "1 0 0 8 8 1 0.5 -0.2 0.3\n"
        "2 2 2 2 4 -1.5 4 2 2 4 1.5 -0.03 0.7 -0.6\n",
        "24 24 1 1 3\n1 -1e-3\n3 0 0 24 12 -1 0 12 24 12 1 3 3 18 18 0.25 1e-2 -0.5 "
        "0.123456789\n",
    };
    std::vector<Bytes> out;
    for (const char* t : texts)
        out.emplace_back(t, t + std::char_traits<char>::length(t));
    return out;
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FaceDbCascade cascade;
    std::string error;
    if (!ParseFaceDb(text, cascade, &error)) {
        if (error.empty())
            Fault("a refused cascade gives no reason");
        return false;
    }
    const std::string written = FormatFaceDb(cascade);
    FaceDbCascade again;
    if (!ParseFaceDb(written, again, &error))
        Fault("a written cascade does not read again");
    if (FormatFaceDb(again) != written)
        Fault("a cascade read back writes other bytes");
    CFaceDetect::CClassifier classifier;
    if (classifier.SetUp(cascade)) {
        std::vector<RECT> faces;
        (void)CFaceDetect::DetectWith(classifier, &g_picture, faces, 8, 0, 1, 5, 1.3f, 1.25f, 0, 0);
    }
    return true;
}

}  // namespace pixvane::fuzz
