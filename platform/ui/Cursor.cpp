/*
 * Holds the current cursor shape and puts it on the widget the mouse belongs to: the target set by
 * SetCursorTarget, else the mouse grabber, else the widget under the pointer. SetCursor saves that
 * widget's own cursor before the first change, and RestoreCursor puts it back and drops the
 * record. The clip rectangle is only stored and reported; it does not touch the pointer.
 */
#include "platform/ui/Cursor.h"

#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QWidget>

class CursorObject {
public:
    CursorObject(UINT id, Qt::CursorShape shape) : id(id), shape(shape) {}
    UINT id;
    Qt::CursorShape shape;
};

namespace {

CursorObject* Standard(UINT id) {
    // Handles are addresses into this table, so it is static: they stay valid and compare equal
    // from call to call.
    static CursorObject cursors[] = {
        {IDC_ARROW, Qt::ArrowCursor},        {IDC_IBEAM, Qt::IBeamCursor},
        {IDC_WAIT, Qt::WaitCursor},          {IDC_CROSS, Qt::CrossCursor},
        {IDC_UPARROW, Qt::UpArrowCursor},    {IDC_SIZENWSE, Qt::SizeFDiagCursor},
        {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},
        {IDC_SIZENS, Qt::SizeVerCursor},     {IDC_SIZEALL, Qt::SizeAllCursor},
        {IDC_NO, Qt::ForbiddenCursor},       {IDC_HAND, Qt::PointingHandCursor},
        {IDC_APPSTARTING, Qt::BusyCursor},   {IDC_HELP, Qt::WhatsThisCursor},
    };
    for (CursorObject& c : cursors)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The user-interface thread's only.
QPointer<QWidget> g_target;
HCURSOR g_current = nullptr;
// Widgets whose cursor SetCursor changed, with the cursor they had.
struct Saved {
    QPointer<QWidget> widget;
    bool had;
    QCursor cursor;
};
std::vector<Saved>& SavedCursors() {
    static std::vector<Saved> saved;
    return saved;
}

QWidget* TargetNow() {
    if (g_target)
        return g_target;
    if (QWidget* grabber = QWidget::mouseGrabber())
        return grabber;
    return QApplication::widgetAt(QCursor::pos());
}

}  // namespace

HCURSOR LoadCursor(const void* instance, UINT id) {
    return instance ? nullptr : Standard(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR previous = std::exchange(g_current, cursor);
    QWidget* widget = TargetNow();
    if (!widget)
        return previous;
    auto& saved = SavedCursors();
    // Widgets destroyed since the last call have left null pointers; their records go first.
    std::erase_if(saved, [](const Saved& s) { return !s.widget; });
    bool known = false;
    for (const Saved& s : saved)
        known = known || s.widget == widget;
    // Only the first change is recorded. Saving again on a second SetCursor would keep the shape
    // set by the first as the widget's own. WA_SetCursor tells whether the widget had a cursor of
    // its own or showed its parent's.
    if (!known)
        saved.push_back({widget, widget->testAttribute(Qt::WA_SetCursor), widget->cursor()});
    widget->setCursor(cursor ? QCursor(cursor->shape) : QCursor(Qt::BlankCursor));
    return previous;
}

HCURSOR GetCursor() {
    return g_current;
}

Qt::CursorShape CursorShapeOf(HCURSOR cursor) {
    return cursor ? cursor->shape : Qt::BlankCursor;
}

namespace pixvane::ui::detail {

void SetCursorTarget(QWidget* widget) {
    g_target = widget;
}

void RestoreCursor(QWidget* widget) {
    auto& saved = SavedCursors();
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        if (it->widget != widget)
            continue;
        // A widget that had none goes back to following its parent, which setting the saved shape
        // would prevent.
        if (it->had)
            widget->setCursor(it->cursor);
        else
            widget->unsetCursor();
        saved.erase(it);
        // The next SetCursor therefore returns null as the shape before it.
        g_current = nullptr;
        return;
    }
}

}  // namespace pixvane::ui::detail

namespace {
std::optional<RECT> g_clip;
}  // namespace

BOOL ClipCursor(const RECT* rect) {
    if (rect)
        g_clip = *rect;
    else
        g_clip.reset();
    return TRUE;
}

BOOL GetClipCursor(RECT* rect) {
    if (!rect)
        return FALSE;
    *rect = g_clip ? *g_clip : RECT{-32768, -32768, 32767, 32767};
    return TRUE;
}
