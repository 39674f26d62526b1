/*
 * Stands between the host and a transition's pixel code. SetSources and the inherited size and
 * frame count setters fill the state that Render tests, so they must run first; Reset clears it
 * again but keeps the parameter records. Render fetches one image from each source, brings the
 * strides to a common sign and passes plain byte pointers to RenderFrame.
 */
#include "Effects/FramePairEffect.h"

#include <cstring>

CEffectSetting* CFramePairEffect::GetSettings(int* count) {
    if (count != nullptr)
        *count = m_numSettings;
    return m_numSettings > 0 ? m_settings : nullptr;
}

CEffectSetting* CFramePairEffect::AddSetting() {
    return m_numSettings < kMaxSettings ? &m_settings[m_numSettings++] : nullptr;
}

int CFramePairEffect::Value(const char* key) const {
    for (int i = 0; i < m_numSettings; ++i)
        if (std::strcmp(m_settings[i].m_szKey, key) == 0)
            return m_settings[i].m_nValue;
    return 0;
}

int CFramePairEffect::Render(int frame, void* dst, int dstStride) {
    if (m_from == nullptr || m_to == nullptr)
        return 1;
    void* from = nullptr;
    void* to = nullptr;
    int fromStride = 0, toStride = 0;
    if (!m_from->GetFrame(&from, &fromStride) || !m_to->GetFrame(&to, &toStride))
        return 1;
    int bottomUp = 0;
    // The sign of the from stride alone decides the orientation. With strides -400, -400 and 400
    // the last becomes -400, so a buffer stored the other way round is refused below.
    if (fromStride < 0) {
        fromStride = -fromStride;
        toStride = -toStride;
        dstStride = -dstStride;
        bottomUp = 1;
    }
    // Every effect divides by the frame count - 1 and addresses rows from the
    // lowest address: anything else would read or write outside the buffers.
    if (from == nullptr || to == nullptr || dst == nullptr || toStride < 0 || dstStride < 0 ||
        m_width <= 0 || m_height <= 0 || m_frames < 2 || frame < 0 || frame >= m_frames)
        return 1;
    return RenderFrame(frame, static_cast<BYTE*>(dst), dstStride, static_cast<const BYTE*>(from),
                       fromStride, static_cast<const BYTE*>(to), toStride, bottomUp);
}

int CFramePairEffect::Reset() {
    m_width = m_height = m_frames = 0;
    m_from = m_to = nullptr;
    return 0;
}

void CFramePairEffect::SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) {
    m_from = from;
    m_to = to;
}
