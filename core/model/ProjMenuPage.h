#pragma once
// One page of the disc menu: a background picture or clip, background
// music, a play length and an ordered list of items (title, album buttons,
// navigation buttons).
//
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/model/MusicFile.h"
#include "core/model/Poster.h"
#include "core/model/ProjMenuPageItem.h"

class CProjMenuPageLayout;

class CProjMenuPage : public CObject {
    DECLARE_SERIAL(CProjMenuPage)
public:
    enum : int { kMainPage = 1, kGroupPage = 2 };
    static constexpr double kDefaultDuration = 20.0;

    CProjMenuPage() : CProjMenuPage(kMainPage, 0) {}
    CProjMenuPage(int kind, int groupIndex);
    // A deep copy; its items belong to the copy.
    CProjMenuPage(const CProjMenuPage& other);
    CProjMenuPage& operator=(const CProjMenuPage&) = delete;
    ~CProjMenuPage() override;

    void Serialize(CArchive& ar) override;

    int GetKind() const { return m_nKind; }
    int GetGroupIndex() const { return m_nGroupIndex; }
    void SetGroupIndex(int group) { m_nGroupIndex = group; }
    // 1-based number within its sequence (all main pages, or the pages of
    // one group), and the length of that sequence.
    int GetPageNumber() const { return m_nPageNumber; }
    int GetPageCount() const { return m_nPageCount; }
    void SetPageNumber(int number, int count) {
        m_nPageNumber = number;
        m_nPageCount = count;
    }

    // Items in list order.
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CProjMenuPageItem* GetItem(int n) const;
    int CountItemsOfKind(int kind) const;
    // Item n (0-based) of that kind in list order; null when absent.
    CProjMenuPageItem* GetItemOfKind(int kind, int n) const;
    // Appends new items of the kind at the end, or deletes the last ones of
    // the kind, until n remain.
    void SetItemCount(int kind, int n);
    void DeleteAllItems() { m_items.clear(); }

    // Items as many and where the layout has them; with resetTexts the
    // navigation buttons also get the layout's default texts and pictures,
    // otherwise only the label styles change.
    void ApplyLayout(CProjMenuPageLayout* layout, BOOL resetTexts);
    // Parts to copy into another page: kCopyLayout (items, rectangles and
    // label styles), kCopyBackground (with its range, the shadow flag and the
    // duration), kCopyMusic.
    enum : int { kCopyLayout = 1, kCopyBackground = 2, kCopyMusic = 4, kCopyAll = 7 };
    void CopyTo(CProjMenuPage* target, int parts) const;

    // Selectable items, numbered as the disc numbers a page's buttons: the
    // album buttons in list order, then the previous, next, main-menu and
    // play-all buttons. GetButton is null out of range.
    int GetButtonCount() const;
    CProjMenuPageItem* GetButton(int n) const;

    // The highlight mask of the disc: white everywhere, a 3-pixel black
    // frame around every enabled item, in a 32-bit bitmap of the output
    // frame size. White and black are the transparent and the highlight
    // pixel values of the sub-picture encoder.
    void RenderHighlightMask(HBITMAP dib, BOOL framesOnly);

    CPoster& GetBackground() { return m_background; }
    const CPoster& GetBackground() const { return m_background; }
    const std::string& GetBackgroundFile() const { return m_background.GetFilePath(); }
    // The file, used as a whole.
    void SetBackground(const std::string& path);
    BOOL SetBackgroundRange(double start, double length) {
        return m_background.SetVideoRange(start, length);
    }
    void GetBackgroundRange(double* start, double* length) const {
        m_background.GetVideoRange(start, length);
    }
    double GetBackgroundDuration() const { return m_background.GetMediaDuration(); }

    // Read by the item posters as their owner flags.
    int GetButtonShadow() const { return m_bButtonShadow; }
    void SetButtonShadow(int flag) { m_bButtonShadow = flag; }

    double GetDuration() const { return m_duration; }
    // A negative length is stored as 0.
    void SetDuration(double seconds) { m_duration = seconds < 0 ? 0.0 : seconds; }

    const std::string& GetLayoutName() const { return m_strLayoutName; }
    void SetLayoutName(const std::string& name) { m_strLayoutName = name; }

    CMusicFile& GetMusic() { return m_music; }
    const CMusicFile& GetMusic() const { return m_music; }

    // The page's highlight colours, or the settings' when not set.
    COLORREF GetSelectColor() const;
    COLORREF GetActiveColor() const;

    // The background plays for no time and every item is still.
    BOOL IsStill() const;

    // Every item's poster files, the background's files, and the music
    // (value 0) when it has a path and is valid.
    void CollectMediaPaths(std::map<std::string, int>& map) const;

private:
    int m_nKind;
    int m_nGroupIndex;
    int m_nPageNumber = 1;
    int m_nPageCount = 1;
    std::vector<std::unique_ptr<CProjMenuPageItem>> m_items;
    CPoster m_background;
    int m_bButtonShadow = 0;
    double m_duration = kDefaultDuration;
    std::string m_strLayoutName;
    CMusicFile m_music;
    int m_crSelect = -1;
    int m_crActive = -1;
};
