/*
 * Walks the project group by group, then album, slide and item, and returns one folder a group, in
 * project order and even when it has no files. Folder names are settled in a first pass; each
 * group's file names are made unique once all its items are collected.
 */
#include "output/author/SourceCopies.h"

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/AlbumItem.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "util/FileUtil.h"

std::vector<SourceFolder> ListSourceCopies(CProject* project, int level, bool isoDot) {
    std::vector<std::string> groups;
    for (int g = 0; g < project->GetGroupCount(); ++g) {
        // An unnamed group still needs a folder of its own.
        std::string name = project->GetGroup(g)->GetName(TRUE);
        groups.push_back(name.empty() ? "_" : name);
    }
    MakeUniqueNames(groups, FALSE, 8);
    std::vector<SourceFolder> folders;
    for (int g = 0; g < project->GetGroupCount(); ++g) {
        std::vector<std::string> sources, names;
        CAlbumGrp* group = project->GetGroup(g);
        for (int a = 0; a < group->GetAlbumCount(); ++a) {
            CAlbum* album = group->GetAlbum(a);
            for (int s = 0; s < album->GetSlideCount(); ++s) {
                CSlide* slide = album->GetSlide(s);
                for (int k = 0; k < slide->GetItemCount(-1); ++k) {
                    const CAlbumItem* item = slide->GetItem(k);
                    // Kind 3 items need level 2 exactly; other kinds are listed at any level, 0
                    // included.
                    if (item->GetFilePath().empty() || (item->GetKind() == 3 && level != 2))
                        continue;
                    std::string name, iso;
                    GetFileName(item->GetFilePath(), name);
                    MakeIsoName(name, iso, TRUE, 8);
                    // The dot goes on before MakeUniqueNames, so uniqueness is judged with it in
                    // place.
                    if (isoDot && iso.find('.') == std::string::npos)
                        iso += '.';
                    sources.push_back(item->GetFilePath());
                    names.push_back(iso);
                }
            }
        }
        // Unique within this group only: two folders may hold the same name.
        MakeUniqueNames(names, TRUE, 8);
        SourceFolder folder{groups[std::size_t(g)], {}};
        // Both lists were filled in step, so index i pairs a path with its name.
        for (std::size_t i = 0; i < sources.size(); ++i)
            folder.files.push_back({sources[i], names[i]});
        folders.push_back(std::move(folder));
    }
    return folders;
}
