#pragma once

// CCtrlImgList: an image list of thumbnails of one size made from picture
// files, each file decoded and scaled once and remembered by its path
// (compared exactly); combo boxes with pictures draw from it. A file that
// fails is tried again at its next use.

#include <string>
#include <unordered_map>

#include "platform/gdi/ImageList.h"

class CCtrlImgList : public CImageList {
public:
    CCtrlImgList();
    ~CCtrlImgList() override;

    // Makes a new, empty list of that size in place of the one held; the
    // remembered paths belonged to the old one and go with it.
    BOOL CreateList(int width, int height, COLORREF letterbox);
    // The file's thumbnail's index, added on first use; -1 on failure.
    int AddImageFile(const char* path);
    // The picture fitted into the thumbnail size with its aspect kept,
    // centred on the letterbox colour; the caller owns it. Null when the
    // file cannot be read as a picture.
    HBITMAP LoadThumbnail(const char* path);

    int GetThumbWidth() const { return m_nWidth; }
    int GetThumbHeight() const { return m_nHeight; }

private:
    int m_nWidth = 32;
    int m_nHeight = 32;
    COLORREF m_crLetterbox = 0x000000;
    std::unordered_map<std::string, int> m_paths;
};
