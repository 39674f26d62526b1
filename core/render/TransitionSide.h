#pragma once

// One side of a transition as the plug-in pulls it: the front picture of a
// slide's frame set, swapped in when the slide's layers have drawn a new one.

#include "Effects/IEffect.h"
#include "util/FrameSet.h"

// One class for both directors' transition sources (the album's and the
// effect preview's), so it is named for what it is rather than nested in each.
class CTransitionSide : public IVeilshiftSrc {
public:
    void Set(FrameSet* frames, int stride) {
        m_frames = frames;
        m_stride = stride;
    }
    BOOL GetFrame(void** bits, int* stride) override {
        const BOOL swapped = m_frames->SwapFront();
        *bits = m_frames->GetFront()->GetBits();
        *stride = m_stride;
        return swapped;
    }

private:
    FrameSet* m_frames = nullptr;
    int m_stride = 0;
};
