/*
 * Turns picture files into thumbnails of one size and hands out their indexes in the image list. A
 * path is looked up first; on a miss the file is decoded, fitted and added, and its index
 * remembered. CreateList has to come before the first add, because it makes the list those indexes
 * point into.
 */
#include "controls/CtrlImgList.h"

#include <exception>

#include "imagekit/Bmp.h"
#include "imagekit/TextException.h"
#include "media/filter/Filters.h"
#include "media/picture/AnyDecoder.h"
#include "platform/gdi/GdiObject.h"

CCtrlImgList::CCtrlImgList() = default;
CCtrlImgList::~CCtrlImgList() = default;

BOOL CCtrlImgList::CreateList(int width, int height, COLORREF letterbox) {
    m_nWidth = width;
    m_nHeight = height;
    m_crLetterbox = letterbox;
    DeleteImageList();
    m_paths.clear();
    HIMAGELIST list = ImageList_Create(width, height, ILC_COLOR32, 0, 10);
    return list && Attach(list);
}

HBITMAP CCtrlImgList::LoadThumbnail(const char* path) {
    if (!path || m_nWidth <= 0 || m_nHeight <= 0)
        return nullptr;
    try {
        PLAnyDecoder decoder;
        // Readers that can decode at a reduced size do so.
        decoder.SetRequestedSize(m_nWidth, m_nHeight);
        PLDIBSection picture;
        decoder.MakeBmpFromFile(path, &picture, 32);
        PLDIBSection thumb;
        PLFilterResize2(m_nWidth, m_nHeight, true, m_crLetterbox).Apply(&picture, &thumb);
        // Detach gives the bitmap up to the caller, who must delete it, as AddImageFile does.
        return thumb.Detach();
    } catch (const PLTextException&) {
        return nullptr;
    } catch (const std::exception&) {
        // A file the decoders choke on otherwise (too large, cut short) is
        // a failed file too, never the end of the program.
        return nullptr;
    }
}

int CCtrlImgList::AddImageFile(const char* path) {
    if (!path)
        return -1;
    if (auto it = m_paths.find(path); it != m_paths.end())
        return it->second;
    HBITMAP thumb = LoadThumbnail(path);
    if (!thumb)
        return -1;
    // The list copies the pixels, so the bitmap is deleted whether or not the add worked.
    const int index = ImageList_Add(m_hImageList, thumb, nullptr);
    DeleteObject(thumb);
    if (index < 0)
        return index;
    m_paths.emplace(path, index);
    return index;
}
