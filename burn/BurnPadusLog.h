#pragma once

// The engine log adapter: the engine's messages and phase reports, and the
// progress of the copy run and of the engine's own writes, as trace lines on
// the standard output and calls on the host's progress sink; the host's stop
// answer sets the cancel event.

#include <cstdio>
#include <string>

#include "services/IProgress.h"
#include "platform/burnengine/BurnEngine.h"

class CBurnPadusLog : public CCdxLog, public IProgress {
public:
    explicit CBurnPadusLog(std::FILE* out = stdout) : m_out(out) {}

    void Message(Record* record) override;
    using IProgress::Message;
    void PhaseProgress(int phase, int percent) override;
    // 0: progress to the sink; 1: "Finalizing disc..."; 2 and 3: phase lines.
    void Report(int kind);
    // The percent of a write the engine runs on its own (a cue sheet through
    // cdrdao), as a progress report; FALSE once the cancel event is set.
    BOOL SetProgress(int percent) override;

    void Attach(HANDLE cancelEvent, IProgress* progress);
    void Detach() { Attach(nullptr, nullptr); }

    static std::string PercentText(int percent);
    static std::string SpeedText(int tenths);
    static std::string TimeText(int seconds);

    int m_percent = -1;
    int m_speed = -1;    // tenths of 1X
    int m_seconds = -1;  // remaining
    std::string m_fileName;

private:
    std::FILE* m_out;
    HANDLE m_cancelEvent = nullptr;
    IProgress* m_progress = nullptr;
};
