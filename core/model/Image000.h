/*
 * Keeps one old picture record between reading and conversion: Serialize fills it from an archive,
 * and CImage::InitFromLegacy then copies it into a new item through the getters.
 */
#pragma once
// The picture record of project bodies older than version 10 (read only).

#include <string>
#include <vector>

#include "platform/mfc/Object.h"

class CImage000 : public CObject {
    DECLARE_SERIAL(CImage000)
public:
    struct Caption {
        std::string text;
        int x = 0;
        int y = 0;
    };

    CImage000() = default;
    ~CImage000() override = default;
    void Serialize(CArchive& ar) override;

    const std::string& GetPath() const { return m_strPath; }
    const std::string& GetTransition() const { return m_strTransition; }
    // Either pointer may be null. The times come out as stored; CImage::InitFromLegacy does the
    // swap of 0 and -1.
    void GetTimes(int* picture, int* transition) const {
        if (picture != nullptr)
            *picture = m_nPictureTime;
        if (transition != nullptr)
            *transition = m_nTransitionTime;
    }
    // The reference points into this record, so it is valid only while the record lives.
    const RECT& GetRect() const { return m_rect; }
    void AddCaption(const std::string& text, int x, int y) { m_captions.push_back({text, x, y}); }
    const std::vector<Caption>& GetCaptions() const { return m_captions; }

private:
    std::string m_strPath;
    std::string m_strTransition;
    RECT m_rect{};
    int m_nPictureTime = 0;
    int m_nTransitionTime = 0;
    std::vector<Caption> m_captions;
};
