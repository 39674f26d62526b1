#pragma once

// The caption the end-to-end projects put on some slides: white text with
// the file, number and count placeholders, low in the frame.

#include "core/model/Slide.h"
#include "core/model/TextCaption.h"

namespace pixvane::test {

inline void AddPlaceholderCaption(CSlide* slide, double seconds) {
    CTextCaption caption;
    CStyledString& text = caption.GetText();
    text.SetFontKey("Arial,20,288,0,0,0,");
    text.SetFlags(0x120);
    text.SetTextColor(0xFFFFFF);
    text.SetText("%file% - %num% of %count%");
    caption.SetPosition(0, -0.35);
    caption.SetTiming(0, seconds);
    slide->InsertCaption(&caption, -1);
}

}  // namespace pixvane::test
