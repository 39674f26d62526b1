#pragma once
// The pan-and-zoom path of bodies older than version 15: regions of the
// picture, each held for a while and moved to in a given time.

#include <vector>

class CCropRegions {
public:
    struct Region {
        float x = 0;     // centre offset, percent of half the picture width (right positive)
        float y = 0;     // percent of half the picture height (down positive)
        int zoom = 100;  // shown part, percent of the picture
        double hold = 0;
        double move = 0;  // negative: evenly spaced
    };

    CCropRegions() = default;
    CCropRegions(const CCropRegions& other) { *this = other; }
    virtual ~CCropRegions() = default;
    virtual CCropRegions& operator=(const CCropRegions& other);

    int Add(float x, float y, int zoom, double hold, double move);
    // Values that mean "no change": x or y below -100, zoom 0 or less, hold
    // or move below -1.
    void Set(int index, float x, float y, int zoom, double hold, double move);
    // The region's zoom (100 with x = y = 0 out of range).
    int Get(int index, float* x, float* y) const;
    double GetHoldTime(int index) const;
    double GetMoveTime(int index) const;
    double GetTotalTime() const { return m_totalTime; }
    int GetMinZoom() const;
    int GetCount() const { return static_cast<int>(m_regions.size()); }
    void Clear();

private:
    const Region* At(int index) const {
        return index >= 0 && index < GetCount() ? &m_regions[static_cast<std::size_t>(index)]
                                                : nullptr;
    }

    std::vector<Region> m_regions;
    double m_totalTime = 0;
    mutable int m_nMinZoom = 100;  // 0 = to be recomputed
};
