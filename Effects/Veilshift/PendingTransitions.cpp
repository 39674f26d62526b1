// The table's entries whose own drawing is not written yet (perspective and
// motion, flying fragments, distortions, height fields and fire) keep their
// names, thumbnails and parameters and cross-fade until then.
//
// Where the time goes: one whole-picture Simdora composition.

#include "Effects/Veilshift/Transitions.h"
#include "Simdora/CPU.h"

int CEffTranCrossFade::RenderFrame(int a, BYTE* dst, int ds, const BYTE* from, int fs,
                                   const BYTE* to, int ts, int) {
    const unsigned t = static_cast<unsigned>(a) * 255u / static_cast<unsigned>(m_frames - 1);
    CCPU::ippiAlphaCompC_8u_AC4R(from, fs, static_cast<Ipp8u>(255 - t), to, ts,
                                 static_cast<Ipp8u>(t), dst, ds, IppiSize{m_width, m_height},
                                 ippAlphaPlus);
    return 0;
}
