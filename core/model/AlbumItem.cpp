#include "core/model/AlbumItem.h"

#include "core/model/ModelUtil.h"
#include "platform/mfc/Archive.h"
#include "util/FileUtil.h"

IMPLEMENT_SERIAL_ABSTRACT(CAlbumItem, CProjItem, 0)

void CAlbumItem::Serialize(CArchive& ar) {
    // Refused rather than guessed: a wrong item body would corrupt every
    // object after it in the file.
    pixvane::model::ThrowArchive(ar, CArchiveException::genericException,
                                 std::string("media item bodies (") +
                                     GetRuntimeClass()->m_lpszClassName +
                                     ") are not supported yet");
}

BOOL CAlbumItem::FileExists() const {
    return PathExists(m_strPath);
}

double CAlbumItem::GetPlayLength(BOOL withExtra) const {
    double length = m_trimLength > -0.000001 ? m_trimLength : m_mediaDuration - m_trimStart;
    return withExtra ? length + m_extraTime : length;
}

void CAlbumItem::CollectMediaPaths(std::map<std::string, int>& map) const {
    if (!m_strPath.empty())
        map[m_strPath] = 0;
}
