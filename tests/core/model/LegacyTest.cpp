// Bodies of the legacy classes, read from byte fixtures: every byte of a
// well-formed body is consumed, the contents that are kept arrive, and a body
// cut anywhere raises the end-of-file exception.
#include <gtest/gtest.h>

#include <functional>

#include "core/model/CustomizeRandom.h"
#include "core/model/Image000.h"
#include "core/model/MenuTmpl.h"
#include "tests/core/model/ModelTestUtil.h"
#include "tests/support/ArchiveCause.h"

using namespace pixvane::test;

namespace {

// One row per body: v is the version handed to ReadBody, and read captures its target object by
// reference, so those objects must be declared before the table and outlive it.
struct Fixture {
    const char* what;
    double v;
    Bytes bytes;
    std::function<void(CArchive&)> read;
};

}  // namespace

TEST(Legacy, BodiesOfEachClassAreConsumedExactlyAndCutsRaiseEndOfFile) {
    CImage000 record;
    CCustomizeRandom random;
    CMenuTmpl tmpl;
    // Writes a menu template body as version v lays it out. Below 3 it ends after three strings;
    // 10 adds one int, and 12 raises the doubles from two to three, so versions 2, 9, 10 and 14
    // between them take both sides of each branch.
    auto menu = [](double v) {
        return Build([&](CArchive& ar) {
            ar << std::string("title") << std::string("font") << std::string("back");
            if (v < 3)
                return;
            ar << 1;
            if (v >= 10)
                ar << 2;
            ar << 3 << 4 << 5;
            for (int i = 0; i < 2; ++i)
                ar << std::string("group") << 6 << 7;
            for (int i = 0; i < (v >= 12 ? 3 : 2); ++i)
                ar << 1.5;
            ar << 1;
            for (int i = 0; i < 40; ++i)
                ar << static_cast<BYTE>(i);
            ar << 1 << std::string("item") << 8 << 9;
        });
    };
    Fixture fixtures[] = {
        {"picture record", 9, Build([](CArchive& ar) {
             ar << std::string("/pics/a.jpg") << std::string("Wipe") << 1 << 2 << 301 << 202 << 0
                << -1 << 2 << std::string("Hello") << 10 << 20 << std::string("Bye") << 30 << 40;
         }),
         [&](CArchive& ar) { record.Serialize(ar); }},
        {"random customisation", 14, Build([](CArchive& ar) {
             ar << 7 << 2;
             ar << std::string("first") << 1 << std::string("a") << 5;
             ar << std::string("second") << 2 << std::string("b") << 6 << std::string("c") << 7;
             ar << 2 << std::string("x") << std::string("y");
         }),
         [&](CArchive& ar) { random.Serialize(ar); }},
        {"menu template v2", 2, menu(2), [&](CArchive& ar) { tmpl.Serialize(ar); }},
        {"menu template v9", 9, menu(9), [&](CArchive& ar) { tmpl.Serialize(ar); }},
        {"menu template v10", 10, menu(10), [&](CArchive& ar) { tmpl.Serialize(ar); }},
        {"menu template v14", 14, menu(14), [&](CArchive& ar) { tmpl.Serialize(ar); }},
    };
    // The four menu rows share one object, so each later version is read over what the earlier
    // rows and their cut reads left in it.
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.what);
        ReadBody(f.bytes, f.v, f.read);  // checks that nothing is left over
        // The cut runs from 0, no bytes at all, to size - 1, so each proper prefix is tried and
        // the whole body, which must not fail, stays out. The ASSERT ends the test at the first
        // cut with another cause.
        for (std::size_t cut = 0; cut < f.bytes.size(); ++cut) {
            const Bytes part(f.bytes.begin(), f.bytes.begin() + cut);
            ASSERT_EQ(ReadCause([&] { ReadBody(part, f.v, f.read, false); }),
                      CArchiveException::endOfFile)
                << "cut at " << cut;
        }
    }
    // Read whole again: a cut read leaves what it had read before failing.
    ReadBody(fixtures[0].bytes, fixtures[0].v, fixtures[0].read);
    EXPECT_EQ(record.GetPath(), "/pics/a.jpg");
    EXPECT_EQ(record.GetTransition(), "Wipe");
    EXPECT_EQ(record.GetRect().left, 1);
    EXPECT_EQ(record.GetRect().bottom, 202);
    // Both start at 5, which differs from the expected 0 and -1, so a GetTimes that left an output
    // untouched would fail.
    int picture = 5, transition = 5;
    record.GetTimes(&picture, &transition);
    EXPECT_EQ(picture, 0);
    EXPECT_EQ(transition, -1);
    ASSERT_EQ(record.GetCaptions().size(), 2u);
    EXPECT_EQ(record.GetCaptions()[1].text, "Bye");
    EXPECT_EQ(record.GetCaptions()[1].y, 40);
}
