/*
 * Maps a sub-step's progress into its parent's range: the value times the scale, plus the parent's
 * value at construction.
 */
#include "output/dvd/StatusUpdate.h"

CSubStatus::CSubStatus(IStatusUpdate* parent, double scale)
    : m_parent(parent), m_scale(scale), m_offset(parent ? parent->GetValue() : 0.0) {}

int CSubStatus::SetProgress(int value) {
    if (!m_parent)
        return 1;
    // Negative values pass through unscaled and leave m_last alone.
    if (value < 0)
        return m_parent->SetProgress(value);
    m_last = value;
    return m_parent->SetProgress(static_cast<int>(value * m_scale + 0.5 + m_offset));
}

void CSubStatus::Notify(int code) {
    if (m_parent)
        m_parent->Notify(code);
}
