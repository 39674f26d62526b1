#include "core/model/EffectSetting.h"

#include <cstring>

#include "core/model/AlbumItem.h"
#include "core/model/ModelUtil.h"

namespace {
void CopyText(char* to, const char* from) {
    std::size_t n = from != nullptr ? std::strlen(from) : 0;
    if (n > CEffectSetting::kTextSize - 1)
        n = CEffectSetting::kTextSize - 1;
    if (n > 0)
        std::memcpy(to, from, n);
    to[n] = '\0';
}

IEffectCatalog* g_catalog = nullptr;
}  // namespace

CEffectSetting::CEffectSetting() {
    m_szLabel[0] = '\0';
    m_szKey[0] = '\0';
}

CEffectSetting::CEffectSetting(const char* key, int value) : CEffectSetting() {
    SetKey(key);
    m_nValue = value;
}

CEffectSetting::CEffectSetting(const CEffectSetting& other) : CEffectSetting() {
    CopyFrom(other);
}

CEffectSetting& CEffectSetting::operator=(const CEffectSetting& other) {
    CopyFrom(other);
    return *this;
}

CEffectSetting::~CEffectSetting() {
    FreeData();
}

void CEffectSetting::FreeData() {
    switch (m_nType) {
        case kChoice:
            delete[] static_cast<char*>(m_pData);
            break;
        case kRange:
            delete[] static_cast<int*>(m_pData);
            break;
        case kKeyFrames:
            delete[] static_cast<KeyFrame*>(m_pData);
            break;
        default:
            break;
    }
    m_pData = nullptr;
}

void CEffectSetting::CopyFrom(const CEffectSetting& other) {
    if (this == &other)
        return;
    FreeData();
    CopyText(m_szLabel, other.m_szLabel);
    CopyText(m_szKey, other.m_szKey);
    m_nType = other.m_nType;
    m_nValue = other.m_nValue;
    m_nDefault = other.m_nDefault;
    m_nCount = other.m_nCount;
    if (other.m_pData == nullptr || m_nCount <= 0)
        return;
    std::size_t n = static_cast<std::size_t>(m_nCount);
    switch (m_nType) {
        case kChoice: {
            auto* labels = new char[n * kTextSize];
            std::memcpy(labels, other.m_pData, n * kTextSize);
            m_pData = labels;
            break;
        }
        case kRange: {
            auto* values = new int[n];
            std::memcpy(values, other.m_pData, n * sizeof(int));
            m_pData = values;
            break;
        }
        case kKeyFrames: {
            auto* frames = new KeyFrame[n];
            std::memcpy(static_cast<void*>(frames), other.m_pData, n * sizeof(KeyFrame));
            m_pData = frames;
            break;
        }
        default:
            break;
    }
}

void CEffectSetting::SetKey(const char* key) {
    CopyText(m_szKey, key);
}

void CEffectSetting::SetLabel(const char* label) {
    CopyText(m_szLabel, label);
}

void CEffectSetting::SetChoices(const std::vector<std::string>& labels) {
    FreeData();
    m_nType = kChoice;
    m_nCount = static_cast<int>(labels.size());
    if (labels.empty())
        return;
    auto* data = new char[labels.size() * kTextSize];
    for (std::size_t i = 0; i < labels.size(); ++i)
        CopyText(data + i * kTextSize, labels[i].c_str());
    m_pData = data;
}

void CEffectSetting::SetRange(int minimum, int maximum) {
    FreeData();
    m_nType = kRange;
    m_nCount = 2;
    m_pData = new int[2]{minimum, maximum};
}

void CEffectSetting::SetKeyFrames(const KeyFrame* frames, int count) {
    FreeData();
    m_nType = kKeyFrames;
    m_nCount = count > 0 ? count : 0;
    if (m_nCount == 0 || frames == nullptr)
        return;
    auto* data = new KeyFrame[static_cast<std::size_t>(m_nCount)];
    std::memcpy(static_cast<void*>(data), frames,
                sizeof(KeyFrame) * static_cast<std::size_t>(m_nCount));
    m_pData = data;
}

const char* CEffectSetting::GetChoice(int n) const {
    if (m_nType != kChoice || m_pData == nullptr || n < 0 || n >= m_nCount)
        return nullptr;
    return static_cast<const char*>(m_pData) + static_cast<std::size_t>(n) * kTextSize;
}

bool CEffectSetting::GetRange(int* minimum, int* maximum) const {
    if (m_nType != kRange || m_pData == nullptr || m_nCount < 2)
        return false;
    const int* values = static_cast<const int*>(m_pData);
    if (minimum != nullptr)
        *minimum = values[0];
    if (maximum != nullptr)
        *maximum = values[1];
    return true;
}

void CEffectSetting::Randomize(CEffectSetting* setting) {
    if (setting == nullptr)
        return;
    if (setting->m_nType == kChoice) {
        if (setting->m_nCount > 0)
            setting->m_nValue = pixvane::model::NextRandom() % setting->m_nCount;
    } else if (setting->m_nType == kRange) {
        int lo = 0, hi = 0;
        if (!setting->GetRange(&lo, &hi))
            return;
        long long span = static_cast<long long>(hi) - lo + 1;
        // An empty or reversed range has nothing to choose from.
        if (span > 0)
            setting->m_nValue = static_cast<int>(lo + pixvane::model::NextRandom() % span);
    }
}

void SetEffectCatalog(IEffectCatalog* catalog) {
    g_catalog = catalog;
}

IEffectCatalog* GetEffectCatalog() {
    return g_catalog;
}
