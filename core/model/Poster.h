#pragma once
// The picture or clip of a disc-menu button, with its label.

#include "core/model/AlbumItem.h"
#include "core/model/StyledString.h"

class CProjMenuPage;

class CPoster : public CAlbumItem {
    DECLARE_SERIAL(CPoster)
public:
    enum : int { kLabelNumber = 0x01, kLabelPageCounter = 0x02 };

    explicit CPoster(const char* path = nullptr) : CAlbumItem(path) {}
    CPoster(const CPoster& other);
    ~CPoster() override = default;

    void Serialize(CArchive& ar) override;
    CAlbumItem* Clone() const override { return new CPoster(*this); }
    void CopyFrom(const CAlbumItem& other) override;
    // 3 for a clip, 1 for a picture, by the file's extension; else 0.
    int GetKind() const override;
    int GetOwnerFlags() const override;
    void SetOwnerFlags(int flags) override;
    double GetMediaDuration() const override;

    CStyledString& GetLabel() { return m_label; }
    const CStyledString& GetLabel() const { return m_label; }
    int GetLabelFlags() const { return m_nLabelFlags; }
    void SetLabelFlags(int flags) { m_nLabelFlags = flags; }
    int GetLabelPos() const { return m_nLabelPos; }
    void SetLabelPos(int pos) { m_nLabelPos = pos; }
    CProjMenuPage* GetOwnerPage() const { return m_pPage; }
    void SetOwner(CProjMenuPage* page) { m_pPage = page; }
    BOOL IsPictureCustom() const { return m_bCustomPicture; }
    void SetPictureCustom(BOOL on) { m_bCustomPicture = on ? TRUE : FALSE; }
    BOOL IsLabelCustom() const { return m_bCustomLabel; }
    void SetLabelCustom(BOOL on) { m_bCustomLabel = on ? TRUE : FALSE; }
    BOOL SetVideoRange(double start, double length) { return SetTrim(start, length); }
    void GetVideoRange(double* start, double* length) const;
    // The used range as given, unchecked against the file: a page's
    // background takes "the whole file" or its stored range this way.
    void SetStoredRange(double start, double length) {
        m_trimStart = start;
        m_trimLength = length;
    }
    // Path, trim, fit, orientation and picture adjustments of another item.
    void CopyMediaFrom(const CAlbumItem& other);

private:
    CStyledString m_label;
    int m_nLabelFlags = 0;
    int m_nLabelPos = 3;
    CProjMenuPage* m_pPage = nullptr;
    BOOL m_bCustomPicture = FALSE;
    BOOL m_bCustomLabel = FALSE;
};
