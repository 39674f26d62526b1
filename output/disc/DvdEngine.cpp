#include "output/disc/DvdEngine.h"

#include <algorithm>
#include <cstdio>

#include "core/model/Album.h"
#include "core/model/BurnInfo.h"
#include "core/model/PictureSize.h"
#include "core/model/ProjMenu.h"
#include "core/model/ProjMenuPage.h"
#include "core/model/Project.h"
#include "core/model/Slide.h"
#include "core/render/AlbumAudioSrc.h"
#include "core/render/AlbumFrameSrc.h"
#include "core/render/AlbumSubpicSrc.h"
#include "core/render/MenuFrameSrc.h"
#include "services/DecoratedString.h"
#include "media/audio/AudioConvert.h"
#include "media/audio/AudioCrop.h"
#include "output/cache/AssetMap.h"
#include "output/author/AuthorDVD.h"
#include "output/disc/DibSrc.h"
#include "output/encode/MpgEngine.h"
#include "output/author/AuthorVCD.h"
#include "util/BitmapUtil.h"
#include "util/FileUtil.h"

namespace {

std::string Text(unsigned id, const std::string& arg = std::string(), unsigned char flags = 0) {
    return FillTextArg(LoadDecoratedString(id, flags), arg);
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

std::string PageName(int number) {
    return Text(10556, std::to_string(number));
}

// DVD pages that last and are not marked still move; every other page is
// one picture under its sound.
bool IsStillPage(const DiscFormat& format, CProjMenuPage* page) {
    return !format.IsDvd() || page->GetDuration() < 1e-6 || page->IsStill();
}

// Seconds of music below which a track holds nothing to hear.
constexpr double kShortestSound = 0.04;

// A still page's one picture and its sound, in album frames: short.
constexpr double kStillPageUnits = 10;
// Writing the disc copies the streams, about ten times as fast as encoding
// them.
constexpr double kAuthorShare = 0.1;

// A finished-looking stream that did not finish must not stay: a stopped or
// failed build deletes it rather than leaving it in the cache folder, since
// the cache does not record it and a player, or a later look at the folder,
// would take the half for a whole.
void RemovePartial(const std::string& path) {
    std::remove(path.c_str());
}

// 32-bit bottom-up DIB of that size, owned by the caller.
struct Dib {
    Dib(int width, int height) {
        BITMAPINFO info{};
        FillBitmapInfoHeader(width, height, &info, 32, TRUE);
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits);
    }
    ~Dib() {
        if (bitmap)
            DeleteObject(bitmap);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;
    HBITMAP bitmap = nullptr;
};

}  // namespace

CDvdEngine::CDvdEngine() : CAsyncThread(WM_ASYNC_PROGRESS) {}

CDvdEngine::~CDvdEngine() {
    // Run() uses this object's members: it must be over before they go.
    StopAndWait();
    Reset();
}

void CDvdEngine::SetProject(CProject* project) {
    // The worker reads the project and the cache while it runs.
    if (IsRunning())
        return;
    Reset();
    if (!project)
        return;
    m_project = project;
    m_burn = &project->GetBurnInfo();
    m_cache = std::make_unique<CAssetMap>(project, 1);
}

void CDvdEngine::Reset() {
    m_cache.reset();
    m_project = nullptr;
    m_burn = nullptr;
}

BOOL CDvdEngine::Fail(const std::string& text) {
    SetEndState(2, text.c_str());
    return FALSE;
}

BOOL CDvdEngine::Cancelled() {
    SetEndState(1, "");
    return FALSE;
}

void CDvdEngine::ConfigureEngine(const DiscFormat& format, CMpgEncodeEngine* engine,
                                 BOOL elementary) {
    // A disc type without a preset is encoded as DVD: it has no frame size,
    // so its build fails before the first frame.
    const pixvane::codec::DiscPreset* preset = format.preset;
    engine->SetAudioMode(preset && preset->pcmStereo && format.lpcm ? 1 : 0);
    // The frames are drawn for the wide display aspect on every disc type,
    // so every stream says so.
    engine->SetFormat(preset ? FormatOfPreset(preset->preset) : kFormatDvd, format.pal ? 1 : 0,
                      format.wide ? TRUE : FALSE);
    engine->SetElementaryStreams(elementary);
}

void CDvdEngine::GetFrameSize(const DiscFormat& format, BOOL menu, SIZE* out) {
    if (!format.preset)
        return;
    // A menu page is one still picture.
    int width = 0, height = 0;
    pixvane::codec::PresetFrameSize(*format.preset, format.pal, menu != FALSE, width, height);
    *out = {width, height};
}

int CDvdEngine::GetSampleRate(const DiscFormat& format) {
    return format.preset ? format.preset->audioSampleRate : 0;
}

double CDvdEngine::GetFrameRate(const DiscFormat& format) {
    int num = 0, den = 1;
    pixvane::codec::FrameRate(format.pal ? 1 : 0, num, den);
    return double(num) / den;
}

double CDvdEngine::GetPixelAspect(const DiscFormat& format, const SIZE& size) {
    const double display = pixvane::codec::DisplayAspect(format.wide);
    return display / (double(size.cx) / double(size.cy));
}

BOOL CDvdEngine::GetVisibleRect(const DiscFormat& format, const SIZE& size, RECT* visible) {
    if (!format.tvSafeFit)
        return FALSE;
    const int safe = format.tvSafe;
    const LONG x = size.cx * (100 - safe) / 200;
    const LONG y = size.cy * (100 - safe) / 200;
    *visible = {x, y, size.cx - x, size.cy - y};
    return TRUE;
}

BOOL CDvdEngine::OpenFrameSource(const DiscFormat& format, IVideoSrc* source, BOOL menu) {
    SIZE size{0, 0};
    GetFrameSize(format, menu, &size);
    if (size.cx <= 0 || size.cy <= 0)
        return FALSE;
    RECT visible{};
    const BOOL fit = GetVisibleRect(format, size, &visible);
    return source->Open(&size, GetPixelAspect(format, size), GetFrameRate(format), 1,
                        fit ? &visible : nullptr);
}

double CDvdEngine::AlbumUnits(CAlbum* album) const {
    return std::max(1.0, album->GetDuration() * GetFrameRate(m_settings.format));
}

double CDvdEngine::PageUnits(CProjMenuPage* page) const {
    if (!page || IsStillPage(m_settings.format, page))
        return kStillPageUnits;
    return std::max(1.0, page->GetDuration() * GetFrameRate(m_settings.format));
}

void CDvdEngine::PlanProgress(int flags) {
    double albums = 0, menus = 0;
    for (CAlbum* a = m_project->GetNextPlayableAlbum(nullptr); a;
         a = m_project->GetNextPlayableAlbum(a))
        albums += AlbumUnits(a);
    m_authorUnits = 0;
    if ((flags & BUILD_PROGRAM) && (flags & BUILD_DISC)) {
        CProjMenu& menu = m_project->GetMenu();
        for (int i = 0, n = menu.GetPageCount(3); i < n; ++i)
            menus += PageUnits(menu.GetPageAt(i));
        m_authorUnits = std::max(1.0, (albums + menus) * kAuthorShare);
    }
    m_range.Plan(albums + menus + m_authorUnits);
}

int CDvdEngine::Run() {
    // Here and for flags that ask for nothing the job fails with a text,
    // not a bare failure: an end without a reason would leave the user a
    // progress list that says nothing.
    if (!m_project) {
        SetEndState(2, Text(10600).c_str());
        return -1;
    }
    // COM has no counterpart here: the codec layers need no per-thread set-up.
    // Every step takes the settings from here: one disc, one format.
    m_settings = DiscBuildSettings::Read(*m_burn);
    // The cache keyed its streams when the project was bound; a setting
    // changed since must not file this build's streams under the old one.
    m_cache->KeyAlbums(m_settings.format, m_settings.Look());
    const int flags = m_burn->GetFlags();
    PlanProgress(flags);
    BOOL ok = FALSE;
    bool discWritten = false;
    if (flags & BUILD_PROGRAM) {
        ok = EncodeAlbums(FALSE);
        if (ok && (flags & BUILD_DISC)) {
            ok = EncodeMenus() && AuthorDisc();
            discWritten = ok != FALSE;
        }
    } else if (flags & BUILD_ELEMENTARY) {
        ok = EncodeAlbums(TRUE);
    } else {
        Fail(Text(10600));
    }
    // Past the author's own last look, the disc stands: a cancel now is too
    // late to take it back, and the build is reported as done.
    if (ok && !discWritten && IsAborted())
        ok = Cancelled();
    if (ok) {
        SetProgress(100);
        SetEndState(0, "");
    }
    return ok ? 0 : -1;
}

BOOL CDvdEngine::EncodeAlbums(BOOL elementary) {
    const DiscFormat& format = m_settings.format;
    CMpgEngine engine;
    ConfigureEngine(format, &engine, elementary);
    CAlbumFrameSrc frames(TRUE, m_effectFolder.empty() ? nullptr : m_effectFolder.c_str());
    const AlbumLook look = m_settings.Look();
    frames.SetLook(look);
    const BOOL opened = OpenFrameSource(format, &frames, FALSE);
    // At the album's frame rate the sound ends with the album's last frame.
    CAlbumAudioSrc sound(44100, 2, 16, GetFrameRate(format));
    sound.SetFormat(GetSampleRate(format), 2, 16);
    CAlbumSubpicSrc subpics;
    subpics.SetLook(look);
    CAlbumSubpicSrc* usedSubpics = nullptr;
    if (!elementary && format.IsDvd()) {
        SIZE size{0, 0};
        GetFrameSize(format, FALSE, &size);
        subpics.SetSize(&size);
        usedSubpics = &subpics;
    }
    if (!opened) {
        // Only a disc type without a frame size gets here: nothing can be
        // encoded for it, so the step fails even without albums, with a text
        // naming the first album or, when there is none, the format.
        CAlbum* first = m_project->GetNextPlayableAlbum(nullptr);
        return Fail(first ? Text(10148, Quoted(first->GetDisplayName(FALSE))) : Text(10560));
    }
    return EncodeAlbumList(&engine, &frames, &sound, usedSubpics, elementary);
}

BOOL CDvdEngine::EncodeAlbumList(CMpgEncodeEngine* engine, CAlbumFrameSrc* frames,
                                 CAlbumAudioSrc* sound, CAlbumSubpicSrc* subpics, BOOL elementary) {
    for (CAlbum* album = m_project->GetNextPlayableAlbum(nullptr); album;
         album = m_project->GetNextPlayableAlbum(album)) {
        if (IsAborted())
            return Cancelled();
        const std::string name = album->GetDisplayName(FALSE);
        const std::string quoted = Quoted(name);
        const double units = AlbumUnits(album);
        // An elementary build's sound stream takes a quarter of the album's
        // share.
        m_range.BeginStep(elementary ? units * 0.75 : units);
        if (!CheckAlbumFiles(album, quoted))
            return FALSE;
        // Failures with a text naming the album, not bare ones, so the user
        // knows which one to look at.
        if (!frames->SetAlbum(album, nullptr, 0, -1, TRUE)) {
            const std::string cause = frames->GetError();
            return Fail(Text(10148, quoted) + (cause.empty() ? "" : " " + cause));
        }
        if (!sound->SetAlbum(album))
            return Fail(Text(10555, quoted));

        CAudioCrop crop(44100, 2, 16);
        IAudioSrc* used = nullptr;
        const bool soundOpen = sound->Open() != FALSE;
        if (soundOpen) {
            if (elementary) {
                crop.AddSource(sound);
                crop.SetRange(0, frames->GetDuration());
                // The sound is open already: the crop only needs its start.
                crop.Seek(0, 0);
                used = &crop;
            } else {
                used = sound;
            }
            if (used && used->GetLength() == 0)
                used = nullptr;
        }
        ISubpicSrc* albumSubpics = nullptr;
        if (subpics) {
            subpics->SetAlbum(album);
            if (subpics->GetCount() > 0)
                albumSubpics = subpics;
        }

        const int kind = elementary ? ASSET_VIDEO : ASSET_PROGRAM;
        std::string path;
        BOOL found = FALSE;
        m_cache->GetAssetPath(album, kind, &path, &found);
        SetStatus(Text(10146, name).c_str());
        m_range.SetProgress(0);
        BOOL ok = TRUE;
        if (found)
            Message(0, Text(10552, "", DS_PERIOD).c_str());
        else if (elementary)
            ok = EncodeStream(path, engine, frames, nullptr, nullptr, Text(10601, quoted));
        else
            ok = EncodeStream(path, engine, frames, used, albumSubpics, Text(10601, quoted));

        if (elementary)
            m_range.BeginStep(units * 0.25);
        if (ok) {
            if (!elementary)
                m_cache->SetProgramStream(album, path);
            else
                m_cache->StoreElementary(album, path.c_str(), nullptr);
            if (elementary && used) {
                std::string audioPath;
                BOOL audioFound = FALSE;
                m_cache->GetAssetPath(album,
                                      m_settings.format.lpcm ? ASSET_PCM_AUDIO : ASSET_MPEG_AUDIO,
                                      &audioPath, &audioFound);
                SetStatus(Text(10145, name).c_str());
                m_range.SetProgress(0);
                if (audioFound) {
                    Message(0, Text(10552, "", DS_PERIOD).c_str());
                } else {
                    used->Seek(0, 0);
                    ok = EncodeStream(audioPath, engine, nullptr, used, nullptr,
                                      Text(10601, quoted));
                }
                if (ok)
                    m_cache->StoreElementary(album, nullptr, audioPath.c_str());
            }
        }
        if (soundOpen)
            sound->Close();
        if (!ok)
            return FALSE;
    }
    if (IsAborted())
        return Cancelled();
    return TRUE;
}

BOOL CDvdEngine::EncodeStream(const std::string& path, IEncodeEngine* engine, IVideoSrc* video,
                              IAudioSrc* sound, ISubpicSrc* subpics, const std::string& what) {
    if (!CanWriteFile(path)) {
        Message(2, "");
        return Fail(what + ": " + Text(10141, path));
    }
    const int result = engine->Encode(video, sound, subpics, path.c_str(), &m_range);
    Message(result, "");
    if (result == 0)
        return TRUE;
    RemovePartial(path);
    if (result == 1 || IsAborted())
        return Cancelled();
    const char* error = engine->GetError();
    return Fail(what + ": " + (error && *error ? error : Text(10141, path)));
}

BOOL CDvdEngine::EncodeMenus() {
    CProjMenu& menu = m_project->GetMenu();
    const int pages = menu.GetPageCount(3);
    if (pages == 0)
        return TRUE;
    const DiscFormat& format = m_settings.format;
    CMpgEngine engine;
    ConfigureEngine(format, &engine, FALSE);
    // The engine does not open its video source: the menu frames are opened
    // here once, and every page is set into them.
    CMenuFrameSrc frames;
    if (!OpenFrameSource(format, &frames, TRUE))
        return Fail(Text(10200));
    SIZE size{0, 0};
    GetFrameSize(format, TRUE, &size);
    Dib picture(size.cx, size.cy);
    Dib mask(size.cx, size.cy);
    if (!picture.bitmap || !mask.bitmap)
        return Fail(Text(10200));
    CVideoSrcDIB pictureSrc(picture.bitmap);
    CSubpicSrcDIB maskSrc(mask.bitmap, m_settings.menuMask);
    CAudioConvert converter(GetSampleRate(format), 2, 16);
    for (int i = 0; i < pages; ++i) {
        if (IsAborted())
            return Cancelled();
        if (!EncodeMenuPage(menu.GetPageAt(i), i + 1, &engine, &frames, &pictureSrc, &maskSrc,
                            &converter))
            return FALSE;
    }
    converter.Close();
    converter.RemoveAllSources();
    if (IsAborted())
        return Cancelled();
    return TRUE;
}

BOOL CDvdEngine::EncodeMenuPage(CProjMenuPage* page, int number, CMpgEncodeEngine* engine,
                                CMenuFrameSrc* frames, CVideoSrcDIB*, CSubpicSrcDIB* mask,
                                CAudioConvert* converter) {
    const bool dvd = m_settings.format.IsDvd();
    const std::string name = PageName(number);
    m_range.BeginStep(PageUnits(page));
    if (!page)
        return Fail(name);
    const int still = IsStillPage(m_settings.format, page) ? 1 : 0;
    if (!frames->SetPage(page, still))
        return Fail(name);
    ISubpicSrc* subpics = nullptr;
    if (dvd) {
        page->RenderHighlightMask(mask->GetBitmap(), TRUE);
        subpics = mask;
    }
    CAudioLoop loop(44100, 2, 16);
    loop.m_count = -1;
    IAudioSrc* sound = nullptr;
    CMusicFile& music = page->GetMusic();
    if (!music.IsEmpty() && music.IsValid()) {
        converter->Close();
        converter->RemoveAllSources();
        converter->AddSource(&music.GetAudioSrc());
        if (converter->Open()) {
            loop.AddSource(converter);
            loop.m_maxLength =
                static_cast<std::int64_t>(page->GetDuration() * converter->GetSampleRate() + 0.5);
            sound = &loop;
        }
    }
    std::string path;
    m_cache->MakeMenuStreamPath(page, &path);
    SetStatus(Text(10553, std::to_string(number)).c_str());
    m_range.SetProgress(0);
    if (!CanWriteFile(path)) {
        Message(2, "");
        return Fail(FillTextArg(LoadDecoratedString(10553, 0), std::to_string(number)) + ": " +
                    Text(10141, path));
    }
    const int result = engine->Encode(frames, sound, subpics, path.c_str(), &m_range);
    Message(result, "");
    if (result == 0) {
        m_cache->SetMenuStream(page, path);
        return TRUE;
    }
    RemovePartial(path);
    if (result == 1 || IsAborted())
        return Cancelled();
    const char* error = engine->GetError();
    return Fail(FillTextArg(LoadDecoratedString(10553, 0), std::to_string(number)) + ": " +
                (error && *error ? error : Text(10141, path)));
}

BOOL CDvdEngine::AuthorDisc() {
    m_range.BeginStep(m_authorUnits);
    SetStatus(Text(10144).c_str());
    m_range.SetProgress(0);
    std::unique_ptr<IAuthor> author;
    const int type = m_settings.format.discType;
    if (type == 2) {
        auto dvd = std::make_unique<CAuthorDVD>(m_settings);
        CProjMenu& menu = m_project->GetMenu();
        if (menu.HasMenuType(0)) {
            if (CProjMenuPage* page = menu.GetPageAt(0)) {
                dvd->SetMenuPaletteColor(0, page->GetSelectColor());
                dvd->SetMenuPaletteColor(1, page->GetActiveColor());
                dvd->SetHighlightEntry(0xF1F000, 3);
            }
        }
        const int word = m_settings.subtitleColours;
        dvd->SetTitlePaletteColor(word & 0xF, m_project->GetSubtitleColor());
        dvd->SetTitlePaletteColor((word >> 16) & 0xF, m_project->GetSubtitleOutlineColor());
        author = std::move(dvd);
    } else {
        author = std::make_unique<CAuthorVCD>(type == 0 ? 2 : 3, m_settings);
    }
    BOOL ok = author->Prepare(m_project, m_cache.get(), 1);
    if (!ok) {
        const std::string cause = author->GetError();
        Fail(cause.empty() ? Text(10138) : Text(10138) + " " + cause);
    } else {
        ok = author->Write(&m_range);
        if (!ok) {
            if (IsAborted())
                Cancelled();
            else {
                const std::string& folder = m_settings.outputFolder;
                // The author's own reason, when it has one, follows.
                const std::string cause = author->GetError();
                Fail(cause.empty() ? Text(10140, folder) : Text(10140, folder) + " " + cause);
            }
        }
    }
    Message(ok ? 0 : 2, "");
    // The worker goes on while the Cancel question is open, so a Yes may
    // come as the disc is done, even while this last report waits: the run
    // then ends cancelled, and a cancelled build leaves no disc.
    if (ok && IsAborted()) {
        author->RemoveDisc();
        return Cancelled();
    }
    return ok;
}

BOOL CDvdEngine::CheckAlbumFiles(CAlbum* album, const std::string& quoted) {
    // A picture that cannot be read would render as an empty frame and pass
    // for a finished album; a clip that cannot be read would fail the encode
    // at its first frame without naming its file.
    for (int i = 0; i < album->GetSlideCount(); ++i) {
        const CSlide* slide = album->GetSlide(i);
        const std::string path = slide->GetMainItemPath();
        if (path.empty())
            continue;
        const int kind = slide->GetMainItem()->GetKind();
        int w = 0, h = 0, frames = 0;
        double seconds = 0;
        const bool clip = kind == 3;
        if (!IsFileReadable(path) ||
            (clip && !pixvane::model::GetVideoFileInfo(path, seconds, frames)) ||
            (kind == 1 && !pixvane::model::GetPictureFileSize(path, w, h)))
            return Fail(FillTextArgs(LoadDecoratedString(clip ? 10557 : 10147, 0), {path, quoted}));
    }
    // The album's sound would leave such a track out, or be silence.
    for (CMusicFile& track : album->GetMusicList()) {
        if (track.IsEmpty())
            continue;  // silence by design
        const std::string& path = track.GetPath();
        CMusicFile::XAudioSrc& source = track.GetAudioSrc();
        if (!IsFileReadable(path) || !source.Open())
            return Fail(FillTextArgs(LoadDecoratedString(10558, 0), {path, quoted}));
        // Less than a video frame of sound leaves the stream without any.
        const bool silent = track.GetLength() < kShortestSound;
        source.Close();
        if (silent)
            return Fail(FillTextArgs(LoadDecoratedString(10559, 0), {path, quoted}));
    }
    return TRUE;
}
