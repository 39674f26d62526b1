#pragma once

#include "services/IProgress.h"

// The sub-range mapper: a job of several steps hands each step this sink, so
// that every step's 0..100 lands on its own share of the job's one range and
// the job's percent never goes back. Texts and the cancel answer pass through.
class CProgressRange : public IProgress {
public:
    explicit CProgressRange(IProgress* whole) : m_whole(whole) {}

    // The steps to come add up to total units of work.
    void Plan(double total) {
        m_total = total > 0 ? total : 1;
        m_done = 0;
        m_start = m_share = 0;
        m_last = 0;
    }
    // The next step takes that many units, from where the last one ended.
    void BeginStep(double units) {
        m_start = m_done / m_total * 100;
        m_done += units > 0 ? units : 0;
        m_share = m_done / m_total * 100 - m_start;
    }
    // Percent of the whole where the current step starts.
    int GetStepStart() const { return int(m_start); }

    void SetStatus(const char* text) override { m_whole->SetStatus(text); }
    BOOL SetProgress(int percent) override {
        const int clamped = percent < 0 ? 0 : percent > 100 ? 100 : percent;
        int whole = int(m_start + m_share * clamped / 100);
        whole = whole > 100 ? 100 : whole < m_last ? m_last : whole;
        m_last = whole;
        return m_whole->SetProgress(whole);
    }
    void SetDetail(const char* text) override { m_whole->SetDetail(text); }
    void Message(int kind, const char* text) override { m_whole->Message(kind, text); }

private:
    IProgress* m_whole;
    double m_total = 1;
    double m_done = 0;
    double m_start = 0;
    double m_share = 0;
    int m_last = 0;
};
