#include "services/TaskPause.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<CTaskPause*>& Tasks() {
    static std::vector<CTaskPause*> tasks;
    return tasks;
}

// A task may leave the list while another is paused or resumed: walk a copy
// and skip those gone in the meantime.
template <class F>
void ForEachTask(F f) {
    std::vector<CTaskPause*> snapshot = Tasks();
    for (CTaskPause* t : snapshot)
        if (std::find(Tasks().begin(), Tasks().end(), t) != Tasks().end())
            f(t);
}

}  // namespace

CTaskPause::CTaskPause() {
    Tasks().push_back(this);
}

CTaskPause::~CTaskPause() {
    auto& tasks = Tasks();
    tasks.erase(std::remove(tasks.begin(), tasks.end(), this), tasks.end());
}

void CTaskPause::PauseAll(CTaskPause* except) {
    ForEachTask([except](CTaskPause* t) {
        if (t != except)
            t->Pause();
    });
}

void CTaskPause::ResumeAll() {
    ForEachTask([](CTaskPause* t) { t->Resume(); });
}
