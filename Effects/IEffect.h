#pragma once

// The effect plug-in interface: what the host and every effect library share.
//
// A library exports GetNumEffects and CreateEffect (plain C functions, by
// name). Every object CreateEffect returns is an IEffect of one kind, told
// by GetKind: 0 a transition (IVeilshiftDLL), 1 a multi-picture effect
// (IMosaroiDLL), 2 a caption effect (IGlyphraDLL). The host ends an object
// only through the Release of its kind, never with delete.
//
// Host and plug-ins are built from this one header by one compiler, so the
// operations of each interface keep their declaration order in the v-table;
// records use this platform's natural layout. The header includes nothing of
// the engine: a plug-in needs only this file and Simdora.
//
// Pictures are 32-bit pixels, bytes B, G, R, A in memory, given by the
// lowest address of the block and a stride in bytes; a negative stride
// means the rows are stored bottom-up. Width and height are those of
// SetSize.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The same aliases as the host's platform layer (redeclaring them is allowed).
using BOOL = int;
using BYTE = std::uint8_t;

// One pan-and-zoom key frame, 64 bytes: the record of the host's media items
// and of key-frame settings (type 3). Records of one picture come in
// ascending time order.
struct KeyFrame {
    double x = 0;         // centre offset from the frame centre, in frame widths
    double y = 0;         // in frame heights, upwards positive
    double scale = 1;     // 1 = the picture fitted to the frame
    double opacity = 1;   // 0..1
    double rotation = 0;  // half turns
    double time = 0;      // on the effect's or the slide's time line, 0..1
    double reserved = 0;  // always 0
    std::int32_t easing = 0;
    std::int32_t flag = 0;  // the host editor's mark; 0 from plug-ins
};
static_assert(sizeof(KeyFrame) == 64, "key-frame records are 64 bytes");

// A rectangle in frame pixels, rows counted from the top; right and bottom
// are excluded. The same fields as the host's RECT.
struct EffectRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// A thumbnail as an effect hands it out: pixels the effect owns and keeps
// unchanged while it lives.
struct EffectBitmap {
    int width;
    int height;
    int stride;  // bytes; negative for bottom-up rows
    const void* bits;
};

// One parameter of an effect. An effect keeps its records in an array of its
// own and hands out the first; the host writes only the value field and
// keeps copies of its own. A record owns its data: count choice labels of
// kTextSize bytes each (type 1), the minimum and maximum (type 2), or count
// key frames (type 3).
class CEffectSetting {
public:
    enum : int { kNone = 0, kChoice = 1, kRange = 2, kKeyFrames = 3 };
    static constexpr int kTextSize = 256;

    CEffectSetting() {
        m_szLabel[0] = '\0';
        m_szKey[0] = '\0';
    }
    // A stored setting: key and value only.
    CEffectSetting(const char* key, int value) : CEffectSetting() {
        SetKey(key);
        m_nValue = value;
    }
    CEffectSetting(const CEffectSetting& other) : CEffectSetting() { CopyFrom(other); }
    CEffectSetting& operator=(const CEffectSetting& other) {
        CopyFrom(other);
        return *this;
    }
    virtual ~CEffectSetting() { FreeData(); }

    // Label and key (at most kTextSize - 1 bytes each), type, value, default,
    // count, and the data copied deeply by type.
    void CopyFrom(const CEffectSetting& other) {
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
        const std::size_t n = static_cast<std::size_t>(m_nCount);
        switch (m_nType) {
            case kChoice:
                m_pData = CopyArray(static_cast<const char*>(other.m_pData), n * kTextSize);
                break;
            case kRange:
                m_pData = CopyArray(static_cast<const int*>(other.m_pData), n);
                break;
            case kKeyFrames:
                m_pData = CopyArray(static_cast<const KeyFrame*>(other.m_pData), n);
                break;
            default:
                break;
        }
    }

    const char* GetKey() const { return m_szKey; }
    void SetKey(const char* key) { CopyText(m_szKey, key); }
    const char* GetLabel() const { return m_szLabel; }
    void SetLabel(const char* label) { CopyText(m_szLabel, label); }

    // A choice record: value and default take the default index.
    void FillChoice(const char* key, const char* label, int defaultIndex, const char* const* labels,
                    int count) {
        SetKey(key);
        SetLabel(label);
        SetChoiceData(labels, count);
        m_nValue = m_nDefault = defaultIndex;
    }
    // An integer range record: value and default take the default.
    void FillRange(const char* key, const char* label, int defaultValue, int minimum, int maximum) {
        SetKey(key);
        SetLabel(label);
        SetRange(minimum, maximum);
        m_nValue = m_nDefault = defaultValue;
    }

    // Typed data; any earlier data is freed.
    void SetChoices(const std::vector<std::string>& labels) {
        std::vector<const char*> texts;
        for (const std::string& s : labels)
            texts.push_back(s.c_str());
        SetChoiceData(texts.data(), static_cast<int>(texts.size()));
    }
    void SetRange(int minimum, int maximum) {
        FreeData();
        m_nType = kRange;
        m_nCount = 2;
        m_pData = new int[2]{minimum, maximum};
    }
    void SetKeyFrames(const KeyFrame* frames, int count) {
        FreeData();
        m_nType = kKeyFrames;
        m_nCount = count > 0 ? count : 0;
        if (m_nCount > 0 && frames != nullptr)
            m_pData = CopyArray(frames, static_cast<std::size_t>(m_nCount));
    }

    const char* GetChoice(int n) const {
        if (m_nType != kChoice || m_pData == nullptr || n < 0 || n >= m_nCount)
            return nullptr;
        return static_cast<const char*>(m_pData) + static_cast<std::size_t>(n) * kTextSize;
    }
    bool GetRange(int* minimum, int* maximum) const {
        if (m_nType != kRange || m_pData == nullptr || m_nCount < 2)
            return false;
        const int* values = static_cast<const int*>(m_pData);
        if (minimum != nullptr)
            *minimum = values[0];
        if (maximum != nullptr)
            *maximum = values[1];
        return true;
    }
    const KeyFrame* GetKeyFrames() const {
        return m_nType == kKeyFrames ? static_cast<const KeyFrame*>(m_pData) : nullptr;
    }

    // Whether v may be written into this record: a choice index below the
    // count, a number within the range; never into key frames; any value
    // into other types.
    bool IsValidValue(int v) const {
        switch (m_nType) {
            case kChoice:
                return v >= 0 && v < m_nCount;
            case kRange: {
                int lo = 0, hi = 0;
                return GetRange(&lo, &hi) && v >= lo && v <= hi;
            }
            case kKeyFrames:
                return false;
            default:
                return true;
        }
    }

    // Stores v only when it is valid for this record; 1 when stored, else 0
    // with the value unchanged.
    int SetValue(int v) {
        if (!IsValidValue(v))
            return 0;
        m_nValue = v;
        return 1;
    }

    // Host only (core/model): a random value from the program's generator.
    static void Randomize(CEffectSetting* setting);

    char m_szLabel[kTextSize];
    char m_szKey[kTextSize];
    int m_nType = kNone;
    int m_nValue = -1;
    int m_nDefault = -1;
    void* m_pData = nullptr;
    int m_nCount = 0;

private:
    void SetChoiceData(const char* const* labels, int count) {
        FreeData();
        m_nType = kChoice;
        m_nCount = count > 0 ? count : 0;
        if (m_nCount == 0)
            return;
        char* data = new char[static_cast<std::size_t>(m_nCount) * kTextSize];
        for (int i = 0; i < m_nCount; ++i)
            CopyText(data + static_cast<std::size_t>(i) * kTextSize,
                     labels != nullptr ? labels[i] : nullptr);
        m_pData = data;
    }
    static void CopyText(char* to, const char* from) {
        std::size_t n = from != nullptr ? std::strlen(from) : 0;
        if (n > kTextSize - 1)
            n = kTextSize - 1;
        if (n > 0)
            std::memmove(to, from, n);  // to may be from: SetKey(GetKey())
        to[n] = '\0';
    }
    template <class T>
    static T* CopyArray(const T* from, std::size_t n) {
        T* to = new T[n];
        std::memcpy(static_cast<void*>(to), from, n * sizeof(T));
        return to;
    }
    void FreeData() {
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
};

// ---- host picture sources ----

// One side of a transition. GetFrame gives the current picture of that side,
// false when it has none yet.
class IVeilshiftSrc {
public:
    virtual BOOL GetFrame(void** bits, int* stride) = 0;

protected:
    ~IVeilshiftSrc() = default;
};

// One picture of a multi-picture slide. Placement: scale 1 = the picture
// fills the frame; x, y = the centre's offset from the frame centre in frame
// widths and heights (y upwards); rotation in half turns; opacity 0..1.
class IMosaroiSrc {
public:
    virtual void SetPlacement(double scaleX, double scaleY, double x, double y, double rotation,
                              double opacity) = 0;
    // A null pointer skips that value.
    virtual void GetPlacement(double* scaleX, double* scaleY, double* x, double* y,
                              double* rotation, double* opacity) = 0;
    // The placed picture's pixels for its bounding rectangle (rect may be
    // null). False when the clip fails; true with bits untouched when the
    // clip has no picture.
    virtual BOOL GetImage(int frame, void** bits, int* stride, EffectRect* rect) = 0;

protected:
    ~IMosaroiSrc() = default;
};

// A caption string or one of its characters. Placement as for IMosaroiSrc,
// with scale 1 = the glyph's own size and x, y the offset from its home.
class IEffectGlyphSrc {
public:
    virtual void SetPlacement(double scaleX, double scaleY, double x, double y, double rotation,
                              double opacity) = 0;
    // The home offset in frame units and the rectangle in frame pixels
    // (rect may be null).
    virtual void GetOrigin(double* x, double* y, EffectRect* rect) = 0;
    // The text colour, 0x00BBGGRR.
    virtual int GetColor() = 0;
    // The caption image that glyphs draw into; false when there is none.
    virtual BOOL GetImage(void** bits, int* stride) = 0;
    // Draws with the current placement; the drawn rectangle when drawn is
    // not null.
    virtual BOOL Render(EffectRect* drawn) = 0;

protected:
    ~IEffectGlyphSrc() = default;
};

// The host's list of character glyphs, in reading order; the effect walks it
// and never changes or frees it.
struct EffectGlyphNode {
    IEffectGlyphSrc* glyph;
    EffectGlyphNode* prev;
    EffectGlyphNode* next;
};

// ---- effect objects ----

class IEffect {
public:
    virtual int GetKind() = 0;  // 0 transition, 1 multi-picture, 2 caption
    // At most min(len, 256) characters; no terminator when the name fills them.
    virtual char* GetName(char* buf, int len) = 0;
    // At most len characters with the terminator; the characters copied.
    virtual int GetDisplayName(char* buf, int len) = 0;
    // The effect's records and their count; null and 0 without parameters.
    virtual CEffectSetting* GetSettings(int* count) = 0;
    // 0 when the frame was drawn.
    virtual int Render(int frame, void* dst, int dstStride) = 0;
    virtual const EffectBitmap* GetBitmap() = 0;
    virtual void GetSize(int* width, int* height) = 0;
    virtual int GetFrameCount() = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void SetFrameCount(int frames) = 0;
    // Size, frame count and sources (pictures, glyphs) forgotten; 0.
    virtual int Reset() = 0;

protected:
    ~IEffect() = default;
};

// Kind 0.
class IVeilshift : public IEffect {
public:
    // The two host sources, not owned: the picture going and the one coming.
    virtual void SetSources(IVeilshiftSrc* from, IVeilshiftSrc* to) = 0;
    // A new run starts; stateful effects clear their state.
    virtual void Begin() = 0;

protected:
    ~IVeilshift() = default;
};

class IVeilshiftDLL : public IVeilshift {
public:
    // The pixel work, always with non-negative strides; bottomUp 1 when the
    // pictures' rows are stored bottom-up.
    virtual int RenderFrame(int frame, BYTE* dst, int dstStride, const BYTE* from, int fromStride,
                            const BYTE* to, int toStride, int bottomUp) = 0;
    virtual void Release() = 0;

protected:
    virtual ~IVeilshiftDLL() = default;
};

// Kind 1.
class IMosaroi : public IEffect {
protected:
    virtual ~IMosaroi() = default;

public:
    // The fewest and the most pictures it takes; max -1 = no limit.
    virtual void GetPictureRange(int* min, int* max) = 0;
    virtual int GetPreferredPictureCount() = 0;
    virtual int GetPictureCount() = 0;
    // One key-frame setting per picture (key-frame effects), owned by the
    // effect; *count = pictures; null when pictures < 1.
    virtual CEffectSetting* GetKeyFrameSettings(int pictures, int* count) = 0;
    // A query with no meaning of its own: -1 in every effect. The host reads
    // it as the place for pictures the user adds to the slide (-1 appends).
    virtual int ReservedQuery() = 0;
    // after < 0 appends; else inserts after that index. The new index.
    virtual int InsertPicture(int after, IMosaroiSrc* source) = 0;
    // The sources stay the host's; false when index is not in the list.
    virtual BOOL ReplacePicture(int index, IMosaroiSrc* source) = 0;
    virtual BOOL RemovePicture(int index) = 0;
};

class IMosaroiDLL : public IMosaroi {
public:
    virtual void Release() = 0;

protected:
    ~IMosaroiDLL() override = default;
};

// Kind 2.
class IGlyphra : public IEffect {
protected:
    virtual ~IGlyphra() = default;

public:
    // Non-zero when the effect animates single characters.
    virtual int WantsGlyphs() = 0;
    // The whole string and the first node of the character list (or null);
    // (null, null) drops both.
    virtual void SetGlyphs(IEffectGlyphSrc* whole, EffectGlyphNode* first) = 0;
    // The share of the frames of each of the in and out phases; negative = a
    // third each.
    virtual void SetPhaseRatio(double ratio) = 0;
    // Non-zero when drawn.
    virtual int RenderFrame(int frame) = 0;
};

class IGlyphraDLL : public IGlyphra {
public:
    virtual void Release() = 0;

protected:
    ~IGlyphraDLL() override = default;
};

// ---- library exports ----

// The number of effects the library offers.
using GetNumEffectsProc = int (*)();
// A new object of effect index (0 .. count - 1), or null.
using CreateEffectProc = IEffect* (*)(int index);

#define EFFECT_EXPORT extern "C" __attribute__((visibility("default")))
