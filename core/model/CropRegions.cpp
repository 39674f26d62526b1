/*
 * Holds an ordered path of picture regions with a running total time and a cached smallest zoom.
 * Add and Set adjust both as they go; the cache falls to 0 when the smallest zoom may have grown,
 * and GetMinZoom rebuilds it on the next request.
 */
#include "core/model/CropRegions.h"

#include <algorithm>

CCropRegions& CCropRegions::operator=(const CCropRegions& other) {
    // Without this check, assigning an object to itself would clear the source before copying it.
    if (this == &other)
        return *this;
    Clear();
    m_regions = other.m_regions;
    m_totalTime = other.m_totalTime;
    m_nMinZoom = other.GetMinZoom();
    return *this;
}

int CCropRegions::Add(float x, float y, int zoom, double hold, double move) {
    m_regions.push_back({x, y, zoom, hold, move});
    m_totalTime += hold + move;
    if (m_nMinZoom != 0 && zoom < m_nMinZoom)
        m_nMinZoom = zoom;
    return GetCount() - 1;
}

void CCropRegions::Set(int index, float x, float y, int zoom, double hold, double move) {
    if (index < 0 || index >= GetCount())
        return;
    Region& r = m_regions[static_cast<std::size_t>(index)];
    if (x >= -100)
        r.x = x;
    if (y >= -100)
        r.y = y;
    if (hold >= -1) {
        // Only the difference enters the total: changing a hold from 2 to 5 adds 3.
        m_totalTime += hold - r.hold;
        r.hold = hold;
    }
    if (move >= -1) {
        m_totalTime += move - r.move;
        r.move = move;
    }
    // Raising a region that held the minimum, say from 40 to 60, leaves the new minimum unknown,
    // since another region may also have 40, so the cache is dropped.
    if (zoom > 0 && zoom != r.zoom) {
        if (m_nMinZoom != 0 && zoom < m_nMinZoom)
            m_nMinZoom = zoom;
        else if (r.zoom == m_nMinZoom)
            m_nMinZoom = 0;
        r.zoom = zoom;
    }
}

int CCropRegions::Get(int index, float* x, float* y) const {
    const Region* r = At(index);
    if (x != nullptr)
        *x = r != nullptr ? r->x : 0;
    if (y != nullptr)
        *y = r != nullptr ? r->y : 0;
    return r != nullptr ? r->zoom : 100;
}

double CCropRegions::GetHoldTime(int index) const {
    const Region* r = At(index);
    return r != nullptr ? r->hold : 0;
}

double CCropRegions::GetMoveTime(int index) const {
    const Region* r = At(index);
    return r != nullptr ? r->move : 0;
}

int CCropRegions::GetMinZoom() const {
    if (m_nMinZoom == 0) {
        // Starting at 100 makes an empty path report 100 and caps the result there.
        m_nMinZoom = 100;
        for (const Region& r : m_regions)
            m_nMinZoom = std::min(m_nMinZoom, r.zoom);
    }
    return m_nMinZoom;
}

void CCropRegions::Clear() {
    m_regions.clear();
    m_totalTime = 0;
    m_nMinZoom = 100;
}
