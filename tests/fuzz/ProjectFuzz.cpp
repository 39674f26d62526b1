// Project files: any bytes load or are refused as not a project, never crash.
// What loads must save, and the saved file must load again into the same
// project (saving it once more gives the same bytes): a file the program
// accepts is never one it cannot write back.

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/model/Album.h"
#include "core/model/AlbumGrp.h"
#include "core/model/Image.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"
#include "core/model/Video.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MemFile.h"
#include "tests/fuzz/Fuzz.h"

namespace pixvane::fuzz {

namespace {

Bytes Save(CMainDoc& doc) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = &doc;
        doc.Serialize(ar);
        ar.Close();
    }
    return file.Detach();
}

std::unique_ptr<CMainDoc> Load(const Bytes& bytes) {
    return std::unique_ptr<CMainDoc>(
        LoadProjectFromMemory(bytes.data(), static_cast<int>(bytes.size())));
}

// Groups, albums, slides with a picture, a clip, captions and a subtitle,
// and a disc menu with pages and buttons.
void Fill(CProject& p) {
    CAlbumGrp* group = p.NewGroup("Summer");
    CAlbum* album = group->GetAlbum(0);
    group->NewAlbum("Beach");
    p.NewGroup("Winter")->SetLoop(TRUE);
    double t = 1.5;
    album->SetTransition("Wipe Plugin", &t);
    CSlide slide;
    slide.SetPictureTime(3.0);
    slide.GetSubtitle().SetText("Day one");
    CImage picture("/pictures/a.jpg");
    slide.InsertItem(&picture, -1);
    CTextCaption caption;
    caption.GetText().SetText("Caption");
    caption.SetTiming(0.5, 2.0);
    slide.InsertCaption(&caption, -1);
    album->InsertSlideCopy(&slide, -1);
    CSlide clip;
    CVideo video("/clips/b.mp4");
    clip.InsertItem(&video, -1);
    album->InsertSlideCopy(&clip, -1);

    CProjMenu& menu = p.GetMenu();
    menu.SetMenuType(3);
    for (int kind : {1, 2}) {
        CProjMenuPage* page = menu.AddPage(kind, kind - 1);
        page->SetItemCount(0, 1);
        page->SetItemCount(1, 2);
        page->SetItemCount(3, 1);
        page->GetItem(1)->GetPoster().GetLabel().SetText("Button");
        page->GetItem(1)->SetAction(1, 1, 0);
    }
}

}  // namespace

void Init() {
    RegisterModelClasses();
}

std::vector<Bytes> Seeds() {
    CMainDoc empty;
    CMainDoc full;
    Fill(*full.GetProject());
    return {Save(empty), Save(full)};
}

bool RunOne(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<CMainDoc> doc(LoadProjectFromMemory(data, static_cast<int>(size)));
    if (!doc)
        return false;
    const Bytes saved = Save(*doc);
    std::unique_ptr<CMainDoc> again = Load(saved);
    if (!again) {
        std::fprintf(stderr, "a project that loaded does not load again after saving\n");
        std::abort();
    }
    if (Save(*again) != saved) {
        std::fprintf(stderr, "a saved project saves differently after loading it again\n");
        std::abort();
    }
    return true;
}

}  // namespace pixvane::fuzz
