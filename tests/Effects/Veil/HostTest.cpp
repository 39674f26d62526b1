// Both transition libraries in a plug-ins folder, scanned by the host's
// effect manager and driven through its wrapper: the same table and the
// same frames as the libraries give when loaded alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/render/Effect.h"
#include "core/render/EffectMgr.h"
#include "tests/Effects/Veil/VeilTest.h"
#include "tests/support/TempDir.h"

using namespace veiltest;
namespace fs = std::filesystem;

namespace {

// The tests declare it before the manager, so it is destroyed after the manager that reads from
// it.
class Folder {
public:
    Folder() : m_dir("pxvn-veil-host") {
        for (const char* lib : {"Veilshift", "Veilmask"})
            fs::copy_file(BuiltPlugin(lib), m_dir / (std::string(lib) + ".so"));
    }
    std::string str() const { return m_dir.str() + "/"; }

private:
    pixvane::test::TempDir m_dir;
};

// Every record with its kind, range or choices and default.
std::string Records(CEffectSetting* s, int n) {
    // One line of text per record lets a single comparison cover a whole table and print both on a
    // mismatch. The current value is left out; only the default is compared.
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += std::string(s[i].m_szKey) + "|" + s[i].m_szLabel + "|" +
               std::to_string(s[i].m_nType) + "|" + std::to_string(s[i].m_nDefault);
        if (s[i].m_nType == CEffectSetting::kChoice) {
            for (int c = 0; c < s[i].m_nCount; ++c)
                out += std::string("|") + s[i].GetChoice(c);
        } else {
            int lo = 0, hi = 0;
            s[i].GetRange(&lo, &hi);
            out += "|" + std::to_string(lo) + ".." + std::to_string(hi);
        }
        out += "\n";
    }
    return out;
}

// Frames 0, n/2 and n-1 of a run at 97 x 61, drawn through the host's wrapper.
std::vector<Picture> HostFrames(const CEffect& e, int n) {
    // The set-up and its order match DirectFrames step for step, so a difference in the frames
    // comes from the wrapper. For n = 9 the frames are 0, 4 and 8. The pictures and sides are
    // locals, so the effect needs new sources before it draws again after this returns.
    Picture from(97, 61, true), to(97, 61, true);
    PaintFrom(from);
    PaintTo(to);
    Side a(&from), b(&to);
    e.SetSize(97, 61);
    e.SetFrameCount(n);
    e.SetSources(&a, &b);
    e.Begin();
    std::vector<Picture> out;
    for (int frame : {0, n / 2, n - 1}) {
        Picture dst(97, 61, true);
        EXPECT_EQ(e.Render(frame, dst.Base(), dst.Stride()), 0) << frame;
        EXPECT_TRUE(dst.Untouched());
        out.push_back(dst);
    }
    return out;
}

// The same frames from the library loaded alone.
std::vector<Picture> DirectFrames(const char* lib, int index, int n) {
    // Declared before the effect, so the effect is released while the library object still exists.
    Library library(BuiltPlugin(lib));
    Transition e = MakeTransition(library, index);
    EXPECT_NE(e, nullptr);
    Picture from(97, 61, true), to(97, 61, true);
    PaintFrom(from);
    PaintTo(to);
    Side a(&from), b(&to);
    e->SetSize(97, 61);
    e->SetFrameCount(n);
    e->SetSources(&a, &b);
    e->Begin();
    std::vector<Picture> out;
    for (int frame : {0, n / 2, n - 1}) {
        Picture dst(97, 61, true);
        dst.Clear();
        e->Render(frame, dst.Base(), dst.Stride());
        out.push_back(dst);
    }
    return out;
}

}  // namespace

TEST(VeilHost, TheManagerOffersBothTablesAsTheLibrariesDo) {
    Folder folder;
    CEffectMgr mgr(folder.str().c_str());
    // Libraries load in name order: the 21 masks, then the 35 transitions.
    ASSERT_EQ(mgr.GetEffectCount(0, FALSE), 21 + 35);
    EXPECT_EQ(mgr.GetEffectCount(1, FALSE), 0);
    EXPECT_EQ(mgr.GetEffectCount(2, FALSE), 0);
    // The same libraries opened without the host, as the reference for each check below.
    Library masks(BuiltPlugin("Veilmask")), transitions(BuiltPlugin("Veilshift"));
    for (int n = 0; n < 56; ++n) {
        SCOPED_TRACE(n);
        CEffect* e = mgr.GetEffect(0, n);
        ASSERT_NE(e, nullptr);
        const bool mask = n < 21;
        EXPECT_EQ(fs::path(e->GetModule()->GetPath()).filename(),
                  mask ? "Veilmask.so" : "Veilshift.so");
        // The manager numbers effects across libraries, while GetIndex counts within one: n = 26
        // is index 5 of Veilshift.
        EXPECT_EQ(e->GetIndex(), mask ? n : n - 21);
        Transition direct = MakeTransition(mask ? masks : transitions, e->GetIndex());
        ASSERT_NE(direct, nullptr);
        EXPECT_EQ(e->GetName(), NameOf(direct.get()));
        // The call is told 256 of the 300 bytes. The zeroed rest ends the string even if a name
        // fills all it was offered and leaves no terminator.
        char display[300] = {};
        direct->GetDisplayName(display, 256);
        std::string shown;
        e->GetDisplayName(shown);
        if (mask) {
            // The masks' own texts are Chinese; the host's string map shows them in English.
            EXPECT_NE(shown, display);
            EXPECT_FALSE(shown.empty());
            EXPECT_TRUE(std::all_of(shown.begin(), shown.end(),
                                    [](char ch) { return ch > 0 && ch < 0x7F; }))
                << shown;
        } else {
            EXPECT_EQ(shown, display);
        }
        // The starting values differ, so the comparison fails if neither call writes a count. It
        // has to stop the test, because Records reads that many entries from both arrays.
        int hostCount = -1, directCount = -2;
        CEffectSetting* hostRecords = e->GetSettings(&hostCount);
        CEffectSetting* directRecords = direct->GetSettings(&directCount);
        ASSERT_EQ(hostCount, directCount);
        EXPECT_EQ(Records(hostRecords, hostCount), Records(directRecords, directCount));
        const EffectBitmap* picture = e->GetBitmap();
        const EffectBitmap* alone = direct->GetBitmap();
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(alone, nullptr);
        ASSERT_EQ(picture->width, alone->width);
        ASSERT_EQ(picture->height, alone->height);
        // Only the transitions' pictures have a fixed size here; the masks' need only match the
        // library's own.
        if (!mask) {
            EXPECT_EQ(picture->width, 24);
            EXPECT_EQ(picture->height, 18);
        }
        // Rows are compared one at a time, each side with its own stride, so padding after the
        // pixels is ignored.
        for (int y = 0; y < picture->height; ++y)
            ASSERT_EQ(std::memcmp(static_cast<const BYTE*>(picture->bits) + y * picture->stride,
                                  static_cast<const BYTE*>(alone->bits) + y * alone->stride,
                                  std::size_t(picture->width) * 4),
                      0)
                << "row " << y;
    }
    // Compares pointers: the search by name must return the very object that the number gives.
    EXPECT_EQ(mgr.FindEffect(0, "circle plugin", FALSE), mgr.GetEffect(0, 21 + 5));
    std::string rotation;
    mgr.GetEffect(0, 19)->GetDisplayName(rotation);
    EXPECT_EQ(rotation, "Rotation Mask");
}

TEST(VeilHost, ATransitionAndAMaskRenderThroughTheWrapper) {
    Folder folder;
    CEffectMgr mgr(folder.str().c_str());
    // n is the manager's number and index the library's own; they agree for masks, which come
    // first.
    struct Case {
        const char* lib;
        int n, index;
    } cases[] = {{"Veilshift", 21 + 5, 5},  // Circle
                 {"Veilshift", 21 + 0, 0},  // Fade
                 {"Veilmask", 13, 13}};     // the radial mask
    for (const Case& c : cases) {
        CEffect* e = mgr.GetEffect(0, c.n);
        ASSERT_NE(e, nullptr);
        SCOPED_TRACE(e->GetName());
        // A clone draws, as the rendering layers use them.
        CEffect* clone = e->Clone();
        ASSERT_NE(clone, nullptr);
        const std::vector<Picture> host = HostFrames(*clone, 9);
        const std::vector<Picture> direct = DirectFrames(c.lib, c.index, 9);
        // The frames are copies held in the vector, so the clone can end before they are compared.
        clone->DeleteClone();
        Picture from(97, 61, true), to(97, 61, true);
        PaintFrom(from);
        PaintTo(to);
        // The first and last frames must match the sources exactly. The middle one must differ
        // from both, or an effect that merely cuts from one picture to the other would pass.
        EXPECT_TRUE(SameColours(host[0], from));
        EXPECT_TRUE(SameColours(host[2], to));
        EXPECT_FALSE(SameColours(host[1], from));
        EXPECT_FALSE(SameColours(host[1], to));
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(SameColours(host[k], direct[k])) << k;
    }
}
