#pragma once

// Pan-and-zoom key frames in the renderer: the key a clip's store keeps in
// user units, the one way a model or plug-in record becomes such a key, the
// easing between keys, and one key-frame track of a clip: keys at
// increasing frames of the slide, and between each two keys a segment that
// eases from one value to the next.
//
// The layer's worker thread looks tracks up for every frame it draws while
// the user-interface thread edits them; every read and change happens under
// the track's own lock. Lock order: a layer's lock comes before a track's.

#include <cmath>
#include <mutex>
#include <vector>

#include "Effects/IEffect.h"
#include "platform/win/Types.h"

// Position and scale tracks carry a pair.
struct KeyPair {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const KeyPair&) const = default;
};

// One key in user units: a moment of the slide (0..1), the easing of the
// stretch after it, the offset of the picture's centre in fractions of the
// frame (y upwards), the zoom across and down (1 = fitted), the rotation in
// half turns (counter-clockwise as seen) and the opacity 0..1.
struct UserKey {
    double time = 0;
    int easing = 0;
    KeyPair position{0, 0};
    KeyPair scale{1, 1};
    double rotation = 0;
    double opacity = 1;
};

// The key of a media item's or an effect's record, which has one zoom for
// both directions. Every record reaches a clip's tracks through here.
inline UserKey UserKeyOf(const KeyFrame& record) {
    return UserKey{record.time,
                   record.easing,
                   KeyPair{record.x, record.y},
                   KeyPair{record.scale, record.scale},
                   record.rotation,
                   record.opacity};
}

// One key of a track: the slide frame, the easing of the stretch that
// follows it and the value.
template <class T>
struct TrackKey {
    int frame = 0;
    int easing = 0;
    T value{};
};

// Easing kinds: 0 linear, 1 sine in-out, 2 quadratic in, 3 quadratic out;
// any other kind is linear.
inline double EaseFraction(int kind, double g) {
    switch (kind) {
        case 1:
            return (std::sin((g - 0.5) * M_PI) + 1.0) * 0.5;
        case 2:
            return g * g;
        case 3:
            return 1.0 - (g - 1.0) * (g - 1.0);
        default:
            return g;
    }
}

inline double LerpKey(double a, double b, double t) {
    return a + (b - a) * t;
}
inline KeyPair LerpKey(const KeyPair& a, const KeyPair& b, double t) {
    return KeyPair{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

template <class T>
class CKeyTrack {
public:
    struct Segment {
        T startValue{};
        T endValue{};
        int startFrame = 0;
        int endFrame = 0;
        T current{};
        int easing = 0;
    };

    explicit CKeyTrack(const T& defaultValue) : m_value(defaultValue) {}
    CKeyTrack(const CKeyTrack&) = delete;
    CKeyTrack& operator=(const CKeyTrack&) = delete;

    // The value at frame; outside first..end-1, or without segments, the
    // previous result (the default before the first).
    T Lookup(int frame) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (frame >= m_first && frame < m_end && m_cursor >= 0) {
            // Playback in order stays on the cursor or moves to a neighbour.
            int c = m_cursor;
            if (frame < m_segments[c].startFrame) {
                while (c > 0 && m_segments[c].startFrame > frame)
                    --c;
            } else {
                while (c + 1 < int(m_segments.size()) && frame >= m_segments[c].endFrame)
                    ++c;
            }
            m_cursor = c;
            m_value = Evaluate(m_segments[c], frame);
        }
        return m_value;
    }

    // Replaces every segment by those of the chain; one key leaves none.
    BOOL Build(const std::vector<TrackKey<T>>& keys) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_segments.empty()) {
            m_segments.clear();
            m_first = 0;
            m_end = -1;
        }
        m_cursor = -1;
        if (keys.empty())
            return TRUE;
        m_first = keys[0].frame;
        for (std::size_t i = 1; i < keys.size(); ++i) {
            const TrackKey<T>& a = keys[i - 1];
            const TrackKey<T>& b = keys[i];
            m_segments.push_back(Segment{a.value, b.value, a.frame, b.frame, a.value, a.easing});
            m_end = b.frame + 1;
        }
        if (!m_segments.empty())
            m_cursor = 0;
        return TRUE;
    }

    // Moves key index; fails, changing nothing, unless it stays strictly
    // between its neighbours.
    BOOL ReplaceKey(int index, const TrackKey<T>& key) {
        std::lock_guard<std::mutex> hold(m_lock);
        const int n = int(m_segments.size());
        if (index < 0 || n == 0 || index > n)
            return FALSE;
        Segment* prev = index >= 1 ? &m_segments[index - 1] : nullptr;
        Segment* next = index < n ? &m_segments[index] : nullptr;
        if ((prev && prev->startFrame >= key.frame) || (next && key.frame >= next->endFrame))
            return FALSE;
        if (prev) {
            prev->endValue = key.value;
            prev->endFrame = key.frame;
        } else {
            m_first = key.frame;
        }
        if (next) {
            next->startValue = key.value;
            next->startFrame = key.frame;
            next->easing = key.easing;
        } else {
            m_end = key.frame + 1;
        }
        return TRUE;
    }

    // A new key after key index, strictly inside the segment that follows it.
    BOOL InsertKey(int index, const TrackKey<T>& key) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (index < 0 || index >= int(m_segments.size()))
            return FALSE;
        Segment s = m_segments[index];
        if (!(s.startFrame < key.frame && key.frame < s.endFrame))
            return FALSE;
        m_segments[index] =
            Segment{s.startValue, key.value, s.startFrame, key.frame, s.startValue, s.easing};
        m_segments.insert(
            m_segments.begin() + index + 1,
            Segment{key.value, s.endValue, key.frame, s.endFrame, key.value, key.easing});
        m_cursor = index + 1;
        return TRUE;
    }

    // Only an inner key can go; its two segments join with the earlier's easing.
    BOOL RemoveKey(int index) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (index < 1 || index >= int(m_segments.size()))
            return FALSE;
        Segment& a = m_segments[index - 1];
        const Segment& b = m_segments[index];
        a.endValue = b.endValue;
        a.endFrame = b.endFrame;
        m_segments.erase(m_segments.begin() + index);
        m_cursor = index - 1;
        return TRUE;
    }

    // The segment's value at frame, kept as its current value.
    static T Evaluate(Segment& s, int frame) {
        if (frame <= s.startFrame)
            s.current = s.startValue;
        else if (frame >= s.endFrame)
            s.current = s.endValue;
        else {
            const double g = double(frame - s.startFrame) / double(s.endFrame - s.startFrame);
            s.current = LerpKey(s.startValue, s.endValue, EaseFraction(s.easing, g));
        }
        return s.current;
    }

    int SegmentCount() {
        std::lock_guard<std::mutex> hold(m_lock);
        return int(m_segments.size());
    }
    // First key frame and last key frame + 1 (-1 before any build).
    void GetFrames(int* first, int* end) {
        std::lock_guard<std::mutex> hold(m_lock);
        *first = m_first;
        *end = m_end;
    }

private:
    std::mutex m_lock;
    // Segments in frame order; the cursor is the one used last (-1: none).
    std::vector<Segment> m_segments;
    int m_cursor = -1;
    T m_value;
    int m_first = 0;
    int m_end = -1;
};
