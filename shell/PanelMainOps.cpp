/*
 * Edits captions, the disc menu and template packs through the model and the view's slide
 * interface alone, so nothing here touches a window. Caption work copies from const slides into a
 * target the caller owns. Saving a template builds a throwaway document from the slides and hands
 * that to the packer, so the open project stays as it was.
 */
#include "shell/PanelMainOps.h"

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/MainDoc.h"
#include "core/model/Project.h"
#include "shell/PackCommands.h"
#include "services/AppContext.h"

#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "shell/PanelMainList.h"

namespace pixvane::shell {

// With two slides of 5 s picture and 1 s transition, a caption 2 s into the second one starts at 6
// + 2 = 8 s in target.
void CollectRunCaptions(CPanelMainList& view, int first, int end, CSlide* target) {
    double offset = 0;
    for (int i = first; i < end; ++i) {
        const CSlide* slide = view.GetSlide(i, FALSE);
        if (slide == nullptr)
            continue;
        for (int c = 0; c < slide->GetCaptionCount(); ++c) {
            CTextCaption copy(*slide->GetCaption(c));
            double start = 0, duration = 0;
            copy.GetTiming(&start, &duration);
            copy.SetTiming(start + offset, duration);
            target->InsertCaption(&copy, -1);
        }
        double picture = 0, transition = 0, following = 0;
        slide->GetTimes(&picture, &transition, &following);
        // Added only after the slide's own captions are placed, so the first slide's captions keep
        // their times. The third time, following, is left out of the sum.
        offset += picture + transition;
    }
}

void AppendCaptions(const CSlide& source, CSlide* target) {
    for (int c = 0; c < source.GetCaptionCount(); ++c)
        target->InsertCaption(source.GetCaption(c), -1);
}

bool SetMenuAlbumPicture(CAlbum* album, const CAlbumItem* item) {
    CProject* project = GetAppContext()->GetProject();
    if (project == nullptr || album == nullptr || item == nullptr)
        return false;
    CProjMenu& menu = project->GetMenu();
    if (!menu.HasMenuType(1) && !menu.HasMenuType(2))
        return false;
    menu.SetAlbumPicture(album, item);
    return true;
}

bool SaveSlidesAsTemplatePack(const std::vector<CSlide*>& slides,
                              const std::function<std::string()>& askPath) {
    if (slides.empty() || !askPath)
        return false;
    // A local document, gone with this call. OnNewDocument must come first, as group 0 and album 0
    // are used unchecked.
    CMainDoc doc;
    doc.OnNewDocument();
    CAlbum* album = doc.GetProject()->GetGroup(0)->GetAlbum(0);
    // The item-id list belongs to the view that made it, so each copy drops the pointer.
    for (const CSlide* slide : slides)
        if (CSlide* copy = album->InsertSlideCopy(slide, -1))
            copy->SetPidl(nullptr);
    album->NotifyOwner();
    PackCommandHooks hooks;
    hooks.askPackagePath = [&](const std::string&, const std::string&) { return askPath(); };
    return PackProject(doc, "zqf", 10512, hooks);
}

CAlbum* ActiveAlbum() {
    return GetActiveAlbum();
}

}  // namespace pixvane::shell
