/*
 * Builds, copies, stores and hashes a caption. In the archive and in the digest the styled text
 * comes first, then the caption's own fields.
 */
#include "core/model/TextCaption.h"

#include "core/model/RtfText.h"
#include "services/Settings.h"
#include "platform/mfc/Archive.h"
#include "util/MD5.h"

IMPLEMENT_SERIAL(CTextCaption, CObject, 0)

double CTextCaption::DefaultEffectShare() {
    // The setting is a percentage, so the fallback of 33 becomes a share of 0.33.
    return GetSettingInt("TextEffDur", 33) / 100.0;
}

CTextCaption::CTextCaption() : m_effectShare(DefaultEffectShare()) {
    std::string style = GetSettingString("TextStlye", "Arial,20,288,16777215,0,16777215,");
    if (!style.empty())
        m_text.SetFontKey(style.c_str());
}

CTextCaption::CTextCaption(const std::string& richText, double x, double y)
    : m_x(x), m_y(y), m_effectShare(DefaultEffectShare()) {
    m_text.SetFlags(CStyledString::SS_TOP | CStyledString::SS_LEFT);
    m_text.SetText(pixvane::model::RtfToPlainText(richText));
}

// Members are listed by hand, so a new field must be added here or copies will lack its value.
CTextCaption::CTextCaption(const CTextCaption& other)
    : CObject(),
      m_text(other.m_text),
      m_x(other.m_x),
      m_y(other.m_y),
      m_start(other.m_start),
      m_duration(other.m_duration),
      m_strEffect(other.m_strEffect),
      m_effectShare(other.m_effectShare) {}

void CTextCaption::Serialize(CArchive& ar) {
    m_text.Serialize(ar);
    if (ar.IsStoring()) {
        // The archive is read back by position alone, so both branches must keep the same order.
        ar << m_x << m_y << m_start << m_duration << m_effectShare << m_strEffect;
    } else {
        ar >> m_x >> m_y >> m_start >> m_duration >> m_effectShare >> m_strEffect;
    }
}

void CTextCaption::AddToDigest(MD5& md5) const {
    m_text.AddToDigest(md5);
    md5.update(m_x);
    md5.update(m_y);
    md5.update(m_start);
    md5.update(m_duration);
    md5.update(m_strEffect);
    md5.update(m_effectShare);
}
