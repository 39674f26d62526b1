#pragma once

// A document written to a project file the way the program saves one.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/model/MainDoc.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace pixvane::test {

inline void SaveProjectFile(CMainDoc& doc, const std::filesystem::path& path) {
    CFile file;
    ASSERT_TRUE(file.Open(path.string(), CFile::modeCreate | CFile::modeWrite)) << path;
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = &doc;
    doc.Serialize(ar);
    ar.Close();
}

}  // namespace pixvane::test
