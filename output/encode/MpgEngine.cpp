/*
 * Picks the engine afresh for each encode, copies the settings into it and forwards the call.
 */
#include "output/encode/MpgEngine.h"

#include "services/Settings.h"
#include "output/encode/McMpgEngine.h"
#include "output/encode/TMpgEngine.h"

int CMpgEngine::Encode(IVideoSrc* video, IAudioSrc* sound, ISubpicSrc* subpics, const char* path,
                       IProgress* progress) {
    m_engine.reset();
    // The external encoder is looked for at each encode, so a changed setting counts from the next
    // one on.
    if (GetSettingInt("Encoder", 0) == 1 && FindExternalEncoder(nullptr))
        m_engine = std::make_unique<CTMpgEngine>();
    else
        m_engine = std::make_unique<CMcMpgEngine>();
    m_engine->SetFormat(m_format, m_tv, m_wide);
    m_engine->SetAudioMode(m_audioMode);
    m_engine->SetSampleRate(m_sampleRate);
    // The setter takes the opposite of the stored flag.
    m_engine->SetElementaryStreams(!m_programStream);
    m_engine->SetQuality(m_quality);
    m_engine->SetCustomSize(m_customWidth, m_customHeight);
    return m_engine->Encode(video, sound, subpics, path, progress);
}

const char* CMpgEngine::GetError() {
    return m_engine != nullptr ? m_engine->GetError() : nullptr;
}
