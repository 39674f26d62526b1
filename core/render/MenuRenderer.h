#pragma once

// The elements of a disc-menu page drawn onto a frame: the page's
// background, and each button's picture with its caption beside it. The
// disc build's menu frame source and the menu editor both draw through them.
//
// Menu coordinates are the 800 x 600 menu frame with y downwards; the clips
// take user units from the frame's centre with y upwards.
//
// No lock: a renderer is used by one thread at a time.

#include <memory>
#include <string>

#include "core/model/StyledString.h"
#include "platform/win/Types.h"

class CClipMedia;
class CTxtRender;
class CProjMenuPage;
class CProjMenuPageItem;
class ImageView;

class CMenuRenderer {
public:
    explicit CMenuRenderer(double frameRate);
    virtual ~CMenuRenderer();
    CMenuRenderer(const CMenuRenderer&) = delete;
    CMenuRenderer& operator=(const CMenuRenderer&) = delete;

    // Lays out over frame; builds the clip on first use, afterwards passes
    // the new output on to it.
    virtual BOOL Layout(const RECT* frame, int bottomUp, double pixelAspect);
    virtual BOOL SetFit(int mode, int fitRef);
    // The media to show; FALSE when there is none. size: the largest decode
    // size (a value below 1: no limit).
    virtual BOOL GetContent(std::string* path, int size[2], double* start, double* length, int* fit,
                            int* rotation, std::string* frameFile, std::string* maskFile,
                            int* shadow) = 0;

    // Deletes the clip; with all, the output and fit go back to their defaults.
    void Reset(BOOL all);
    BOOL Rebuild();

    CClipMedia* GetClip() const { return m_clip.get(); }
    const RECT& GetFrame() const { return m_frame; }
    int GetFitMode() const { return m_fitMode; }

protected:
    BOOL Build();

    double m_frameRate;
    RECT m_frame{0, 0, 0, 0};
    int m_bottomUp = 1;
    double m_pixelAspect = 1.0;
    int m_fitMode = 2;
    int m_fitRef = 0;
    std::unique_ptr<CClipMedia> m_clip;  // null: no media, or it failed to open
};

class CMenuBkgndRenderer : public CMenuRenderer {
public:
    explicit CMenuBkgndRenderer(double frameRate);

    BOOL SetSource(CProjMenuPage* page);
    // FALSE without a clip.
    BOOL Draw(ImageView* target, int frame);
    BOOL GetContent(std::string* path, int size[2], double* start, double* length, int* fit,
                    int* rotation, std::string* frameFile, std::string* maskFile,
                    int* shadow) override;

private:
    CProjMenuPage* m_page = nullptr;  // not owned
};

class CMenuItemRenderer : public CMenuRenderer {
public:
    // text: the default caption's text (null: empty).
    CMenuItemRenderer(double frameRate, const char* text);
    ~CMenuItemRenderer() override;

    BOOL SetItem(CProjMenuPageItem* item);
    BOOL Layout(const RECT* frame, int bottomUp, double pixelAspect) override;
    // A new fit places the picture again, so that it fills its rectangle the
    // new way.
    BOOL SetFit(int mode, int fitRef) override;
    // FALSE with neither picture nor caption, or when either fails to draw.
    BOOL Draw(ImageView* target, int frame);
    BOOL RebuildCaption();
    BOOL GetContent(std::string* path, int size[2], double* start, double* length, int* fit,
                    int* rotation, std::string* frameFile, std::string* maskFile,
                    int* shadow) override;
    void GetCaptionStyle(CStyledString* out) const;

    CTxtRender* GetCaption() const { return m_caption.get(); }
    BOOL HasNoAlbum() const { return m_noAlbum; }

private:
    void CreateCaption();
    void DeleteCaption();
    BOOL PlaceAll();
    void PlaceClip(const RECT& r);
    void PlaceCaption(const RECT& r);
    BOOL PosterHasFile() const;

    CProjMenuPageItem* m_item = nullptr;  // not owned
    std::unique_ptr<CTxtRender> m_caption;
    CStyledString m_defaultStyle;
    int m_noAlbum = 0;
};
