// The one sub-range mapper, in each of the ways jobs, authors and the DVD
// library use it.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "services/Progress.h"

namespace {

// Records what reaches it.
class Sink : public IProgress {
public:
    BOOL SetProgress(int percent) override {
        // Repeats are kept in arrival order, so a row's list also fixes how many calls get
        // through, not just which values.
        got.push_back(percent);
        return TRUE;
    }
    std::vector<int> got;
};

}  // namespace

TEST(ProgressRange, MapsEachUseOntoItsShareOfTheSink) {
    const struct Row {
        const char* name;
        // Each function makes its ranges as locals, so they are gone before the lists are
        // compared, and a figure sent on destruction would show up too.
        std::function<void(IProgress*)> report;
        std::vector<int> got;
    } rows[] = {
        {"UnplannedPassesStraightThrough",
         [](IProgress* s) {
             CProgressRange r(s);
             for (int v : {0, 37, 100})
                 r.SetProgress(v);
         },
         {0, 37, 100}},
        // Truncated: the job shows 100 only when its last step ends.
        {"PlannedStepsLandOnTheirShares",
         [](IProgress* s) {
             CProgressRange r(s);
             // Plan gives the total weight and BeginStep the weight of the next step, not its
             // number. Step one is 1 of 3: 50 gives 16.67, cut to 16. Step two is 2 of 3 and
             // starts at 33.3, so 99 gives 99.3, cut to 99.
             r.Plan(3);
             r.BeginStep(1);
             r.SetProgress(50);
             r.SetProgress(100);
             r.BeginStep(2);
             r.SetProgress(0);
             r.SetProgress(99);
             r.SetProgress(100);
         },
         {16, 33, 33, 99, 100}},
        {"TheJobNeverGoesBackNorPastItsStep",
         [](IProgress* s) {
             CProgressRange r(s);
             // The step owns 0 to 50. 80 gives 40, the lower 20 and -5 are held at 40, and 150
             // stops at the step's end.
             r.Plan(2);
             r.BeginStep(1);
             for (int v : {80, 20, -5, 150})
                 r.SetProgress(v);
         },
         {40, 40, 40, 50}},
        // Rounded to the nearest, each from where the parent stood when it was made.
        {"SubStepsContinueWhereTheParentStands",
         [](IProgress* s) {
             CProgressRange job(s);
             // Half of a third is 16.67, which rounds to 17 here where a planned step would give
             // 16.
             CProgressRange first(&job, 1.0 / 3);
             first.SetProgress(50);
             first.SetProgress(100);
             CProgressRange second(&job, 2.0 / 3);
             second.SetProgress(0);
             second.SetProgress(100);
         },
         {17, 33, 33, 100}},
        {"NoFigureFromASubStepHoldsTheJobWhereItStands",
         [](IProgress* s) {
             CProgressRange job(s);
             job.SetProgress(40);
             CProgressRange sub(&job, 0.5);
             sub.SetProgress(-1);
         },
         {40, 40}},
        {"ChangesOnlyPassesEachValueOnce",
         [](IProgress* s) {
             CProgressRange r(s);
             // The range counts 0 as already reported, so the leading zeros are dropped as well as
             // the second 3.
             r.PassChangesOnly();
             for (int v : {0, 0, 3, 3, 4})
                 r.SetProgress(v);
         },
         {3, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sink sink;
        row.report(&sink);
        EXPECT_EQ(sink.got, row.got);
    }
}
