/*
 * Carries drags and the clipboard between Win32 or OLE style calls and Qt. For incoming drags, a
 * DropSite filters the events of one widget and passes them to the registered COleDropTarget, or,
 * when there is none, turns dropped files into a WM_DROPFILES message. For outgoing data,
 * COleDataSource keeps global memory blocks by format and packs them into a QMimeData for a drag
 * or the clipboard; COleDataObject reads such data back. DropSites are found by window handle in
 * one map, which does not own them: their widgets do.
 */
#include "platform/ui/DragDrop.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

// Qt reports buttons and modifiers apart, while a drop target expects them in one word: the left
// button with Ctrl gives MK_LBUTTON | MK_CONTROL, 1 | 8 = 9.
DWORD KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys) {
    DWORD state = 0;
    if (buttons & Qt::LeftButton)
        state |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        state |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        state |= MK_MBUTTON;
    if (keys & Qt::ShiftModifier)
        state |= MK_SHIFT;
    if (keys & Qt::ControlModifier)
        state |= MK_CONTROL;
    if (keys & Qt::AltModifier)
        state |= MK_ALT;
    return state;
}

DROPEFFECT EffectsOf(Qt::DropActions actions) {
    DROPEFFECT e = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction)
        e |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        e |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        e |= DROPEFFECT_LINK;
    return e;
}

Qt::DropActions ActionsOf(DROPEFFECT e) {
    Qt::DropActions a;
    if (e & DROPEFFECT_COPY)
        a |= Qt::CopyAction;
    if (e & DROPEFFECT_MOVE)
        a |= Qt::MoveAction;
    if (e & DROPEFFECT_LINK)
        a |= Qt::LinkAction;
    return a;
}

// What a target answered, within what the source allows: a move the source
// does not allow becomes a copy when it allows that.
DROPEFFECT Allowed(DROPEFFECT answer, DROPEFFECT allowed) {
    // The scroll bit accompanies an answer and is no action, so an answer of scroll alone ends as
    // none. For the move fallback: an answer of move (2) against copy and link (1 | 4 = 5) shares
    // no bit, so the result is copy (1).
    answer &= ~DROPEFFECT_SCROLL;
    if (answer & allowed)
        return answer & allowed;
    if ((answer & DROPEFFECT_MOVE) && (allowed & DROPEFFECT_COPY))
        return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

// One action for Qt: the proposed one when the effect holds it, else copy,
// move, link in that order.
Qt::DropAction ActionOf(DROPEFFECT effect, Qt::DropAction proposed) {
    // Qt takes a single action although an effect may hold several. With copy and link in the
    // effect and move proposed, the test fails and copy is chosen.
    if (EffectsOf(proposed) & effect)
        return proposed;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// URLs that are not local files are left out, so a dragged web link yields an empty list, which
// Files then refuses. Null mime data gives an empty list too.
std::vector<std::string> DroppedFiles(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (mime && mime->hasUrls())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

class DropSite;

// The user-interface thread's only.
std::unordered_map<HWND, DropSite*>& Sites() {
    static std::unordered_map<HWND, DropSite*> sites;
    return sites;
}

// The drops of one window: an event filter on its widget, gone with it.
class DropSite : public QObject {
public:
    // The widget becomes the QObject parent and deletes the site with itself. The handle is kept
    // rather than the CWnd, and is looked up again at each event.
    explicit DropSite(CWnd* wnd) : QObject(wnd->GetWidget()), m_hWnd(wnd->GetSafeHwnd()) {
        wnd->GetWidget()->installEventFilter(this);
        Sites()[m_hWnd] = this;
    }
    ~DropSite() override {
        auto it = Sites().find(m_hWnd);
        // The entry is removed only if it still points here, since the constructor overwrites
        // whatever the map holds for the same handle.
        if (it != Sites().end() && it->second == this)
            Sites().erase(it);
    }

    // With make false this is a pure lookup, so turning file drops off does not create a site for
    // a window that never had one.
    static DropSite* Of(CWnd* wnd, bool make) {
        if (!wnd || !wnd->GetWidget())
            return nullptr;
        auto it = Sites().find(wnd->GetSafeHwnd());
        if (it != Sites().end())
            return it->second;
        return make ? new DropSite(wnd) : nullptr;
    }
    static DropSite* Of(HWND hwnd) {
        auto it = Sites().find(hwnd);
        return it == Sites().end() ? nullptr : it->second;
    }

    // Has to follow each change of acceptFiles or target, because both share the widget's one
    // accept flag: revoking a target keeps drops on while files are still accepted. Without a
    // target m_inside is cleared, so a target registered later gets no leave for a drag it never
    // entered.
    void Update() {
        if (auto* widget = qobject_cast<QWidget*>(parent()))
            widget->setAcceptDrops(acceptFiles || target);
        if (!target)
            m_inside = false;
    }

    bool acceptFiles = false;
    COleDropTarget* target = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::DragLeave:
            case QEvent::Drop:
                break;
            default:
                return false;
        }
        CWnd* wnd = CWnd::FromHandle(m_hWnd);
        if (!wnd || watched != wnd->GetWidget())
            return false;
        if (event->type() == QEvent::DragLeave) {
            // The exchange reports a leave at most once for each enter, and not after a drop,
            // which has cleared m_inside already.
            if (target && std::exchange(m_inside, false))
                target->OnDragLeave(wnd);
            return true;
        }
        auto* drop = static_cast<QDropEvent*>(event);
        if (target)
            Ole(wnd, drop);
        else
            Files(wnd, drop);
        return true;
    }

private:
    void Ole(CWnd* wnd, QDropEvent* e) {
        COleDataObject data;
        // Attach only borrows the event's mime data, so a target must not keep the data object
        // beyond the callback.
        data.Attach(e->mimeData());
        const DWORD keys = KeyState(e->buttons(), e->modifiers());
        const POINT at{e->position().toPoint().x(), e->position().toPoint().y()};
        const DROPEFFECT allowed = EffectsOf(e->possibleActions());
        const Qt::DropAction proposed = e->proposedAction();
        // Kept in a local because a callback may call Revoke, which sets target to null while a
        // drop still has calls to make.
        COleDropTarget* t = target;
        switch (e->type()) {
            case QEvent::DragEnter: {
                m_inside = true;
                const DROPEFFECT effect = Allowed(t->OnDragEnter(wnd, &data, keys, at), allowed);
                // Accepted whatever the answer, or no moves would follow: a
                // target may accept further on.
                e->setDropAction(effect ? ActionOf(effect, proposed) : proposed);
                e->accept();
                break;
            }
            case QEvent::DragMove: {
                const DROPEFFECT effect = Allowed(t->OnDragOver(wnd, &data, keys, at), allowed);
                Answer(e, effect, proposed);
                break;
            }
            default: {
                m_inside = false;
                // Asked once more at the drop point, then OnDropEx and OnDrop.
                DROPEFFECT effect = Allowed(t->OnDragOver(wnd, &data, keys, at), allowed);
                const DROPEFFECT ex = t->OnDropEx(wnd, &data, effect, allowed, at);
                // The comparison must come before Allowed: -1 has every bit set, so masking it
                // would turn "not handled" into all the effects the source allows. When OnDropEx
                // declines, a refused drop ends as a leave, and an accepted one goes to OnDrop,
                // whose FALSE cancels the effect.
                if (ex != DROPEFFECT(-1))
                    effect = Allowed(ex, allowed);
                else if (effect == DROPEFFECT_NONE)
                    t->OnDragLeave(wnd);
                else if (!t->OnDrop(wnd, &data, effect, at))
                    effect = DROPEFFECT_NONE;
                Answer(e, effect, proposed);
                break;
            }
        }
    }

    static void Answer(QDropEvent* e, DROPEFFECT effect, Qt::DropAction proposed) {
        if (effect) {
            e->setDropAction(ActionOf(effect, proposed));
            e->accept();
        } else {
            e->ignore();
        }
    }

    // Files are taken as a copy, or as a link when the source offers no
    // copy; never as a move, which would have the source delete them.
    static Qt::DropAction FileAction(const QDropEvent* e) {
        if (e->possibleActions() & Qt::CopyAction)
            return Qt::CopyAction;
        if (e->possibleActions() & Qt::LinkAction)
            return Qt::LinkAction;
        return Qt::IgnoreAction;
    }

    void Files(CWnd* wnd, QDropEvent* e) {
        const Qt::DropAction action = FileAction(e);
        const std::vector<std::string> paths = DroppedFiles(e->mimeData());
        if (!acceptFiles || paths.empty() || action == Qt::IgnoreAction) {
            e->ignore();
            return;
        }
        e->setDropAction(action);
        e->accept();
        // Enter and move events need only the answer given above; the block is built for the drop
        // itself.
        if (e->type() != QEvent::Drop)
            return;
        const QPoint p = e->position().toPoint();
        HGLOBAL drop = pixvane::ui::MakeDropFiles(paths, POINT{p.x(), p.y()}, FALSE);
        if (!drop)
            return;
        wnd->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        // Not finished by the handler: freed here (an unknown handle is
        // left alone).
        GlobalFree(drop);
    }

    HWND m_hWnd;
    bool m_inside = false;
};

// QDrag needs a source object. The window with the capture comes first, as the one most likely
// handling the mouse, then the focus, the active window and finally the application object.
QObject* DragSource() {
    for (CWnd* wnd : {CWnd::GetCapture(), CWnd::GetFocus()})
        if (wnd && wnd->GetWidget())
            return wnd->GetWidget();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return QCoreApplication::instance();
}

}  // namespace

// The medium is zeroed after the free, so a second call on it finds nothing to release.
void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium)
        return;
    if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal)
        GlobalFree(medium->hGlobal);
    *medium = STGMEDIUM{0, nullptr, nullptr};
}

// Index 0xFFFFFFFF asks for the number of files, and a null buffer for the length in bytes without
// the terminator. Otherwise the result is the number of bytes copied, at most size - 1, and 0 for
// an index out of range.
UINT DragQueryFile(HDROP drop, UINT index, char* file, UINT size) {
    const std::vector<std::string> paths = pixvane::ui::ReadDropFiles(drop);
    if (index == 0xFFFFFFFF)
        return UINT(paths.size());
    if (index >= paths.size())
        return 0;
    const std::string& path = paths[index];
    if (!file)
        return UINT(path.size());
    if (size == 0)
        return 0;
    std::size_t n = std::min<std::size_t>(path.size(), size - 1);
    // A cut path never ends inside a UTF-8 sequence.
    if (n < path.size())
        while (n > 0 && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(file, path.data(), n);
    file[n] = '\0';
    return UINT(n);
}

// The size check comes first, so a null or too small block is never read as a header. The result
// tells whether the point is in client coordinates; the point is filled in either way.
BOOL DragQueryPoint(HDROP drop, POINT* point) {
    const HGLOBAL block = drop;
    if (GlobalSize(block) < sizeof(DROPFILES))
        return FALSE;
    DROPFILES header;
    std::memcpy(&header, GlobalLock(block), sizeof header);
    GlobalUnlock(block);
    if (point)
        *point = header.pt;
    return !header.fNC;
}

void DragFinish(HDROP drop) {
    GlobalFree(drop);
}

void DragAcceptFiles(HWND wnd, BOOL accept) {
    if (CWnd* w = CWnd::FromHandle(wnd))
        w->DragAcceptFiles(accept);
}

void CWnd::DragAcceptFiles(BOOL accept) {
    ModifyStyleEx(accept ? 0 : WS_EX_ACCEPTFILES, accept ? WS_EX_ACCEPTFILES : 0);
    if (DropSite* site = DropSite::Of(this, accept)) {
        site->acceptFiles = accept;
        site->Update();
    }
}

void CWnd::OnDropFiles(HDROP) {
    Default();
}

COleDataSource::~COleDataSource() {
    Empty();
}

// The source takes over the block and frees it when it is replaced or in Empty. Caching the same
// block again must not free it, as the entry would then hold a dead handle.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL block, FORMATETC*) {
    for (Entry& e : m_entries)
        if (e.format == format) {
            if (e.block != block)
                GlobalFree(e.block);
            e.block = block;
            return;
        }
    m_entries.push_back(Entry{format, block});
}

void COleDataSource::Empty() {
    for (Entry& e : m_entries)
        GlobalFree(e.block);
    m_entries.clear();
}

QMimeData* COleDataSource::MakeMimeData() const {
    auto* mime = new QMimeData;
    for (const Entry& e : m_entries)
        pixvane::ui::PutFormat(*mime, e.format, e.block);
    return mime;
}

// The object deletes itself, with or without a GUI application, and its destructor frees the
// cached blocks. It must therefore be made with new and not be touched after this call.
void COleDataSource::SetClipboard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::clipboard()->setMimeData(MakeMimeData());
    delete this;
}

namespace {
COleDataSource::DragSeam& DragTestSeam() {
    static COleDataSource::DragSeam seam;
    return seam;
}
}  // namespace

void COleDataSource::SetDragTestSeam(DragSeam seam) {
    DragTestSeam() = std::move(seam);
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD allowed, const RECT*, void*) {
    allowed &= DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // Tested before the application check, so a seam works without a QApplication. It is not
    // called when no effect is allowed, and its answer is held to the allowed effects.
    if (DragTestSeam())
        return allowed ? DragTestSeam()(*this, allowed) & allowed : DROPEFFECT_NONE;
    if (!allowed || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return DROPEFFECT_NONE;
    // Qt ends the drag object itself once the drag is over.
    auto* drag = new QDrag(DragSource());
    drag->setMimeData(MakeMimeData());
    // Without keys a drop moves when moving is allowed, as OLE proposes.
    const Qt::DropAction preferred = allowed & DROPEFFECT_MOVE   ? Qt::MoveAction
                                     : allowed & DROPEFFECT_COPY ? Qt::CopyAction
                                                                 : Qt::LinkAction;
    // exec returns only when the drag is over. Unlike SetClipboard, this leaves the data source
    // alive, still owned by the caller.
    return EffectsOf(drag->exec(ActionsOf(allowed), preferred)) & allowed;
}

BOOL COleDataObject::AttachClipboard() {
    Release();
    m_clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    return m_clipboard;
}

void COleDataObject::Attach(const QMimeData* mime) {
    Release();
    m_mime = mime;
}

void COleDataObject::Release() {
    m_clipboard = false;
    m_mime = nullptr;
}

const QMimeData* COleDataObject::Mime() const {
    // The clipboard is asked anew at each call instead of keeping its pointer, since its contents
    // may change between two calls.
    return m_clipboard ? QGuiApplication::clipboard()->mimeData() : m_mime;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format, FORMATETC*) const {
    return pixvane::ui::OffersFormat(Mime(), format);
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format, FORMATETC*) const {
    return pixvane::ui::TakeFormat(Mime(), format);
}

// A format that is not there gives a medium with tymed 0 and a null block, so ReleaseStgMedium has
// nothing to free for it.
BOOL COleDataObject::GetData(CLIPFORMAT format, STGMEDIUM* medium, FORMATETC*) const {
    if (!medium)
        return FALSE;
    HGLOBAL block = GetGlobalData(format);
    *medium = STGMEDIUM{block ? TYMED_HGLOBAL : 0, block, nullptr};
    return block != nullptr;
}

COleDropTarget::~COleDropTarget() {
    Revoke();
}

// A target serves one window at a time and a window holds one target; a second registration on
// either side fails. m_hWnd is set only on success and stays set until Revoke, even if the window
// goes first.
BOOL COleDropTarget::Register(CWnd* wnd) {
    if (m_hWnd)
        return FALSE;
    DropSite* site = DropSite::Of(wnd, true);
    if (!site || site->target)
        return FALSE;
    site->target = this;
    site->Update();
    m_hWnd = wnd->GetSafeHwnd();
    return TRUE;
}

void COleDropTarget::Revoke() {
    // The site is looked up by handle because it may have gone with its widget. The check against
    // this keeps another target's registration intact.
    if (DropSite* site = DropSite::Of(m_hWnd); site && site->target == this) {
        site->target = nullptr;
        site->Update();
    }
    m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, POINT) {
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, POINT) {
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*) {}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, POINT) {
    return FALSE;
}

// The default of -1 says the drop was not handled here, which sends Ole on to OnDrop, or to
// OnDragLeave when the effect is none.
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, POINT) {
    return DROPEFFECT(-1);
}
