#pragma once
// The disc build: on its own worker, encodes every playable album into the
// render cache (or takes an unchanged album's stream from it), encodes every
// menu page, and hands the streams to the DVD or the VCD/SVCD author.
//
// Every failure ends the job with end state 2 and a text that names the
// album, the page or the file and the cause; a cancel ends it with end state
// 1. A stream that did not finish is deleted, and the authors leave no disc
// behind when they fail, so nothing that looks finished stays after either.

#include <memory>
#include <string>

#include "output/author/DiscBuildSettings.h"
#include "services/AsyncThread.h"
#include "platform/win/Types.h"

class CAlbum;
class CAlbumAudioSrc;
class CAlbumFrameSrc;
class CAlbumSubpicSrc;
class CAssetMap;
class CAudioConvert;
class CBurnInfo;
class CMenuFrameSrc;
class CMpgEncodeEngine;
class CProject;
class CProjMenuPage;
class CSubpicSrcDIB;
class CVideoSrcDIB;
class IAudioSrc;
class IEncodeEngine;
class ISubpicSrc;
class IVideoSrc;

// Build flags (CBurnInfo::GetFlags).
enum : int {
    BUILD_PROGRAM = 0x01,     // every album to a disc program stream
    BUILD_ELEMENTARY = 0x02,  // without BUILD_PROGRAM: to elementary streams
    BUILD_DISC = 0x08,        // with BUILD_PROGRAM: menus too, then the disc
};

class CDvdEngine : public CAsyncThread {
public:
    CDvdEngine();
    ~CDvdEngine() override;
    CDvdEngine(const CDvdEngine&) = delete;
    CDvdEngine& operator=(const CDvdEngine&) = delete;

    // Binds the project (null: none) with a render cache of its own.
    void SetProject(CProject* project);
    // Drops the cache, which writes its index, and the project.
    void Reset();
    CAssetMap* GetCache() const { return m_cache.get(); }
    // Where album frames take their effect plug-ins from; empty: the
    // program's own folder.
    void SetEffectFolder(const std::string& folder) { m_effectFolder = folder; }

    // The format's sizes and rates are its disc preset's; a disc type
    // without one has none.
    static void ConfigureEngine(const DiscFormat& format, CMpgEncodeEngine* engine,
                                BOOL elementary);
    // Left as it is for a disc type without a size.
    static void GetFrameSize(const DiscFormat& format, BOOL menu, SIZE* out);
    static int GetSampleRate(const DiscFormat& format);
    static double GetFrameRate(const DiscFormat& format);
    // Display aspect over frame aspect.
    static double GetPixelAspect(const DiscFormat& format, const SIZE& size);
    // FALSE (and *visible untouched) when the whole frame is used.
    static BOOL GetVisibleRect(const DiscFormat& format, const SIZE& size, RECT* visible);
    static BOOL OpenFrameSource(const DiscFormat& format, IVideoSrc* source, BOOL menu);

protected:
    int Run() override;

private:
    BOOL EncodeAlbums(BOOL elementary);
    BOOL EncodeAlbumList(CMpgEncodeEngine* engine, CAlbumFrameSrc* frames, CAlbumAudioSrc* sound,
                         CAlbumSubpicSrc* subpics, BOOL elementary);
    // what names the album or page in a failure text.
    BOOL EncodeStream(const std::string& path, IEncodeEngine* engine, IVideoSrc* video,
                      IAudioSrc* sound, ISubpicSrc* subpics, const std::string& what);
    BOOL EncodeMenus();
    BOOL EncodeMenuPage(CProjMenuPage* page, int number, CMpgEncodeEngine* engine,
                        CMenuFrameSrc* frames, CVideoSrcDIB* picture, CSubpicSrcDIB* mask,
                        CAudioConvert* converter);
    BOOL AuthorDisc();
    // Music that is gone, cannot be read or holds no sound would give a
    // silent album that looks finished: fails naming the file and the album.
    BOOL CheckAlbumFiles(CAlbum* album, const std::string& quoted);
    // Shares of the one percent range by expected work, in frames.
    void PlanProgress(int flags);
    double AlbumUnits(CAlbum* album) const;
    double PageUnits(CProjMenuPage* page) const;
    // End state 2 with that text; FALSE.
    BOOL Fail(const std::string& text);
    // End state 1 without text; FALSE.
    BOOL Cancelled();

    CProject* m_project = nullptr;
    CBurnInfo* m_burn = nullptr;
    std::unique_ptr<CAssetMap> m_cache;
    // Read at the start of Run; the worker's alone from then on.
    DiscBuildSettings m_settings;
    std::string m_effectFolder;
    // What every engine and the author report through: the whole build is
    // one range.
    CProgressRange m_range{this};
    double m_authorUnits = 0;
};
