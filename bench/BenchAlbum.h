#pragma once

// A picture slide as the album benchmarks build them: no transition effect,
// a zoom from the whole picture into a corner, and a white caption near the
// bottom when one is given.

#include <string>

#include "core/model/Album.h"
#include "core/model/AlbumItem.h"
#include "core/model/Slide.h"
#include "core/model/TextCaption.h"

namespace bench {

inline CSlide* AddZoomSlide(CAlbum& album, const std::string& picture, double transition,
                            double pictureTime, double shiftX, double zoom,
                            const std::string& caption) {
    CSlide* slide = album.InsertPictureFile(picture, -1);
    slide->SetTransition("");
    slide->SetTransitionTime(transition);
    slide->SetPictureTime(pictureTime);
    CAlbumItem* item = slide->GetMainItem();
    item->ResetKeyFrames(TRUE);
    item->AddKeyFrame(0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0, 0);
    item->AddKeyFrame(1.0, shiftX, 0.05, zoom, 0.0, 1.0, 0, 0);
    if (!caption.empty()) {
        CTextCaption text;
        CStyledString& styled = text.GetText();
        styled.SetFontKey("Arial,20,288,0,0,0,");
        styled.SetText(caption);
        styled.SetFlags(0x120);
        styled.SetTextColor(RGB(255, 255, 255));
        text.SetPosition(0, -0.35);
        text.SetTiming(0, transition + pictureTime);
        slide->InsertCaption(&text, -1);
    }
    return slide;
}

}  // namespace bench
