#pragma once

// What the album page's commands do to the project, kept apart from the
// page's windows: the captions of a run of slides on their joined timeline,
// and the album's picture on the disc menu.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Types.h"

class CAlbum;
class CAlbumItem;
class CPanelMainList;
class CSlide;
class CWnd;

namespace pixvane::shell {

// Copies the captions of the view's slides first..end - 1 into target, each
// moved by the picture and transition times of the slides before it.
void CollectRunCaptions(CPanelMainList& view, int first, int end, CSlide* target);
// Appends copies of every caption of source to target.
void AppendCaptions(const CSlide& source, CSlide* target);
// The current project's menu shows the item for the album when it has album
// or group pages; false when it has neither.
bool SetMenuAlbumPicture(CAlbum* album, const CAlbumItem* item);
// The title label of the page, a static control; null when it cannot be made.
std::unique_ptr<CWnd> CreateTitleLabel(CWnd* parent, const RECT& rect);
// Copies the slides into a new project of one album group and packs it with
// its media as a template pack at the path asked (empty: declined); false
// when nothing was written.
bool SaveSlidesAsTemplatePack(const std::vector<CSlide*>& slides,
                              const std::function<std::string()>& askPath);
// The album being worked on, or null.
CAlbum* ActiveAlbum();

}  // namespace pixvane::shell
