#pragma once

#include "services/IProgress.h"

// The sub-range mapper: whatever reports 0..100 through it lands on its own
// share of the sink's range. A job plans its steps and begins one at a time,
// so every step's 0..100 lands on its share of the job's one range; a step
// that splits its own share makes one range per sub-step over its sink
// instead, each continuing where the sink stands. The percent passed on never
// goes back; texts and the cancel answer pass through, and without a sink
// every value is taken.
class CProgressRange : public IProgress {
public:
    // The sink's whole range, until Plan splits it into steps.
    explicit CProgressRange(IProgress* sink) : m_sink(sink) {}
    // A sub-step's share: its 0..100 become scale x 100 of the parent's
    // percent, from where the parent stands now (its GetValue), rounded to
    // the nearest.
    CProgressRange(IProgress* parent, double scale)
        : m_sink(parent), m_sub(true), m_scale(scale), m_start(parent ? parent->GetValue() : 0) {}

    // A job's own range is split into steps: the steps to come add up to
    // total units of work.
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
    // From now on a percent is passed on only when it differs from the last
    // one passed on (0 at first); in between the answer is to go on.
    void PassChangesOnly() { m_changesOnly = true; }

    void SetStatus(const char* text) override {
        if (m_sink)
            m_sink->SetStatus(text);
    }
    BOOL SetProgress(int percent) override {
        if (!m_sink)
            return TRUE;
        // A sub-step passes a negative value (no figure) up as it is; the
        // job's range holds it where the job stands.
        if (m_sub && percent < 0)
            return m_sink->SetProgress(percent);
        const int given = percent < 0 ? 0 : percent > 100 ? 100 : percent;
        m_value = given;
        // A planned step truncates, so the job shows 100 only once its last
        // step has ended.
        int whole = int(m_sub ? given * m_scale + 0.5 + m_start : m_start + m_share * given / 100);
        whole = whole > 100 ? 100 : whole < m_last ? m_last : whole;
        m_last = whole;
        if (m_changesOnly && whole == m_passed)
            return TRUE;
        m_passed = whole;
        return m_sink->SetProgress(whole);
    }
    void SetDetail(const char* text) override {
        if (m_sink)
            m_sink->SetDetail(text);
    }
    void Message(int kind, const char* text) override {
        if (m_sink)
            m_sink->Message(kind, text);
    }
    // The last percent given, in this range's own 0..100.
    double GetValue() override { return m_value; }

private:
    IProgress* m_sink;
    bool m_sub = false;
    bool m_changesOnly = false;
    double m_scale = 1;
    double m_total = 1;
    double m_done = 0;
    double m_start = 0;
    double m_share = 100;
    int m_last = 0;
    int m_passed = 0;
    int m_value = 0;
};
