// Prints every slide of a saved project, one line each, for the journeys to
// check what an edit in the windows stored:
//   album A slide S: <file> rot=R mirror=H flip=V crop=cx,cy,w,h frame=<f> mask=<m> keys=K
//   album A slide S caption C: "<text>" effect=<e>
// A slide without an item prints its file as "-". Exit status 1 when the
// project cannot be read.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/MainDoc.h"
#include "core/model/ModelClasses.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: project_slides <project>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "project_slides: cannot read %s\n", argv[1]);
        return 1;
    }
    RegisterModelClasses();
    std::unique_ptr<CMainDoc> doc(LoadProjectFromMemory(bytes.data(), int(bytes.size())));
    if (!doc) {
        std::fprintf(stderr, "project_slides: %s is not a project this program reads\n", argv[1]);
        return 1;
    }
    CProject* project = doc->GetProject();
    for (int a = 0; a < project->GetAlbumCount(); ++a) {
        CAlbum* album = project->GetAlbum(a);
        for (int s = 0; album != nullptr && s < album->GetSlideCount(); ++s) {
            const CSlide* slide = album->GetSlide(s);
            const CAlbumItem* item = slide != nullptr ? slide->GetMainItem() : nullptr;
            if (item == nullptr) {
                std::printf("album %d slide %d: -\n", a + 1, s + 1);
                continue;
            }
            double cx = 0, cy = 0, w = 1, h = 1;
            item->GetCropRect(&cx, &cy, &w, &h);
            std::printf("album %d slide %d: %s rot=%d mirror=%d flip=%d crop=%.3f,%.3f,%.3f,%.3f "
                        "frame=%s mask=%s keys=%d\n",
                        a + 1, s + 1, item->GetFilePath().c_str(), item->GetRotation(),
                        item->GetFlip(TRUE) ? 1 : 0, item->GetFlip(FALSE) ? 1 : 0, cx, cy, w, h,
                        item->GetFrameFile() ? item->GetFrameFile() : "",
                        item->GetMaskFile() ? item->GetMaskFile() : "", item->GetKeyFrameCount());
            for (int c = 0; c < slide->GetCaptionCount(); ++c) {
                const CTextCaption* caption = slide->GetCaption(c);
                std::printf("album %d slide %d caption %d: \"%s\" effect=%s\n", a + 1, s + 1, c + 1,
                            caption->GetText().GetText().c_str(),
                            caption->GetEffect(nullptr).c_str());
            }
        }
    }
    return 0;
}
