/*
 * Turns engine reports into trace lines and calls on the attached progress sink. Phase and percent
 * reports store their figure in m_percent and go through Report, which formats the shared fields
 * and flushes. A sink that refuses to go on makes Report set the cancel event, and SetProgress
 * reads that event back as its answer.
 */
#include "burn/BurnPadusLog.h"

#include <memory>

#include "util/Duration.h"

void CBurnPadusLog::Message(Record* record) {
    // Takes ownership, so the record is freed on return; null prints nothing.
    std::unique_ptr<Record> owned(record);
    if (owned != nullptr) {
        std::fprintf(m_out, "PFC Message: %d, %s\n\n", owned->number, owned->text.c_str());
        std::fflush(m_out);
    }
}

void CBurnPadusLog::PhaseProgress(int phase, int percent) {
    // A repeated percent prints nothing, whichever of the two phases it comes from.
    if ((phase != 0 && phase != 1) || percent == m_percent)
        return;
    m_percent = percent;
    Report(phase == 0 ? 3 : 2);
}

BOOL CBurnPadusLog::SetProgress(int percent) {
    m_percent = percent;
    Report(0);
    // Read after Report, so a stop answered during this very report already returns FALSE.
    return !CdxEventIsSet(m_cancelEvent);
}

void CBurnPadusLog::Attach(HANDLE cancelEvent, IProgress* progress) {
    m_cancelEvent = cancelEvent;
    m_progress = progress;
}

std::string CBurnPadusLog::PercentText(int percent) {
    return percent < 0 ? "N/A" : std::to_string(percent) + "%";
}

std::string CBurnPadusLog::SpeedText(int tenths) {
    // Splits tenths into whole and fraction: 85 reads "8.5X".
    return tenths < 0 ? "N/A"
                      : std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "X";
}

std::string CBurnPadusLog::TimeText(int seconds) {
    if (seconds < 0)
        return "N/A";
    return FormatDuration(seconds, 7 | kDurationWholeMinutes, DurationSeparators{}) + " min";
}

void CBurnPadusLog::Report(int kind) {
    std::fprintf(m_out, "UPDATE %d: ", kind);
    if (kind == 1) {
        if (m_progress != nullptr)
            m_progress->SetDetail("Finalizing disc...");
    } else if (kind == 2 || kind == 3) {
        char title[50] = {};
        CdxGetFileTitle(m_fileName.empty() ? "N/A" : m_fileName.c_str(), title, sizeof title);
        std::fprintf(m_out, "Progress: %s %s %s.", PercentText(m_percent).c_str(),
                     kind == 2 ? "scanning" : "encoding", title);
    } else {
        // A negative percent reaches the sink as 0, while the trace line shows N/A.
        if (m_progress != nullptr && !m_progress->SetProgress(m_percent < 0 ? 0 : m_percent))
            CdxSetEvent(m_cancelEvent);
        std::fprintf(m_out, "Progress: %s, speed: %s, ETC: %s.\n", PercentText(m_percent).c_str(),
                     SpeedText(m_speed).c_str(), TimeText(m_seconds).c_str());
    }
    std::fflush(m_out);
}
