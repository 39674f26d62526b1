/*
 * Scales the samples of a source in place by a gain that runs linearly between points. The points
 * sit in an unbalanced binary tree ordered by frame. Read takes a block from the source, asks
 * Lookup for the two points around the current frame, scales up to the nearer of next point and
 * block end, and goes on from there. m_position has to match the source's position, so seeks must
 * go through this filter.
 */
#include "media/audio/AudioFade.h"

#include <algorithm>
#include <vector>

CAudioFade::~CAudioFade() {
    // Iteratively, so that a long chain of points cannot exhaust the stack.
    std::vector<std::unique_ptr<CTree>> stack;
    if (m_root)
        stack.push_back(std::move(m_root));
    while (!stack.empty()) {
        // The children are moved out before the node dies at the end of the round, so its own
        // destructor finds none to descend into.
        std::unique_ptr<CTree> node = std::move(stack.back());
        stack.pop_back();
        if (node->m_left)
            stack.push_back(std::move(node->m_left));
        if (node->m_right)
            stack.push_back(std::move(node->m_right));
    }
}

void CAudioFade::AddPoint(double seconds, double gain) {
    const int rate = m_source ? m_source->GetSampleRate() : m_rate;
    const std::int64_t pos = static_cast<std::int64_t>(rate * seconds + 0.5);
    std::unique_ptr<CTree>* slot = &m_root;
    while (*slot)
        slot = (*slot)->m_pos <= pos ? &(*slot)->m_right : &(*slot)->m_left;
    *slot = std::make_unique<CTree>(pos, gain);
}

void CAudioFade::Lookup(std::int64_t p, Point& prev, Point& next) {
    prev = {0, m_startGain};
    next = {GetLength(), m_endGain};
    for (const CTree* n = m_root.get(); n;) {
        if (p < n->m_pos) {
            next = {n->m_pos, n->m_gain};
            n = n->m_left.get();
        } else {
            prev = {n->m_pos, n->m_gain};
            n = n->m_right.get();
        }
    }
    // True only at or past the source's end, since a point from the tree is taken as next only
    // when it lies after p.
    if (p >= next.pos)
        prev = next;
}

std::uint8_t* CAudioFade::Read(int* count) {
    if (!m_source) {
        *count = 0;
        return nullptr;
    }
    std::uint8_t* data = m_source->Read(count);
    if (!data || *count < 1)
        return nullptr;
    const int ch = GetChannels();
    const bool wide = GetBitsPerSample() == 16;
    const std::int64_t end = m_position + *count;
    std::int64_t p = m_position;
    while (p < end) {
        Point prev, next;
        Lookup(p, prev, next);
        const std::int64_t d = next.pos - prev.pos;
        // Needed to end the loop: without a distance, p would not advance.
        if (d <= 0)
            break;
        const std::int64_t stop = std::min(next.pos, end);
        if (prev.gain < 1.0 || next.gain < 1.0) {
            const double slope = (next.gain - prev.gain) / static_cast<double>(d);
            for (std::int64_t f = p; f < stop; ++f) {
                // Worked out from the frame number, not added up, so the result does not depend on
                // how the sound is cut into blocks. From 0.0 at frame 0 to 1.0 at 1000, frame 250
                // gets 0.25.
                const double g = prev.gain + static_cast<double>(f - prev.pos) * slope;
                const std::size_t at = static_cast<std::size_t>(f - m_position) * ch;
                if (wide) {
                    std::int16_t* s = reinterpret_cast<std::int16_t*>(data) + at;
                    for (int c = 0; c < ch; ++c)
                        s[c] = ClampSample16(static_cast<std::int64_t>(s[c] * g));
                } else {
                    std::uint8_t* s = data + at;
                    for (int c = 0; c < ch; ++c) {
                        // Scaled around the midpoint 128: 200 at gain 0.5 is 72 * 0.5 + 128 = 164.
                        int v = static_cast<int>((s[c] - 128) * g) + 128;
                        s[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                    }
                }
            }
        }
        p = next.pos;
    }
    m_position = end;
    return data;
}

std::int64_t CAudioFade::Seek(std::int64_t pos, int origin) {
    if (!m_source)
        return -1;
    std::int64_t r = m_source->Seek(pos, origin);
    m_position = r;
    return r;
}

void CAudioFade::OnRateChanged(int oldRate, int newRate) {
    if (oldRate <= 0)
        return;
    std::vector<CTree*> stack;
    if (m_root)
        stack.push_back(m_root.get());
    while (!stack.empty()) {
        CTree* n = stack.back();
        stack.pop_back();
        // The same scaling for all points keeps their order, so the tree needs no rebuilding.
        n->m_pos =
            static_cast<std::int64_t>(static_cast<double>(n->m_pos) / oldRate * newRate + 0.5);
        if (n->m_left)
            stack.push_back(n->m_left.get());
        if (n->m_right)
            stack.push_back(n->m_right.get());
    }
}
