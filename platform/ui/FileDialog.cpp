/*
 * Runs Qt's file dialog behind MFC-style file and folder dialog classes. Each DoModal builds a
 * QFileDialog subclass on the stack, sets it up from the members, keeps a pointer to it, calls an
 * init hook and then blocks in exec. The subclass's accept has the last word on the user's choice
 * and may keep the dialog open. Afterwards the pointers are cleared and the chosen paths copied
 * out, so the helpers that work on a running dialog do nothing outside that span.
 */
#include "platform/ui/FileDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

#include "platform/ui/Button.h"

namespace {

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
std::string U(const QString& s) {
    return s.toUtf8().toStdString();
}

// Keeps empty fields, so the result has at least one element: "a||" gives "a", "" and "", and an
// empty string gives one empty field. FinalName's exts.front() relies on this.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return QString::compare(Q(a), Q(b), Qt::CaseInsensitive) == 0;
}

// The extension of the last component, without the dot.
std::string ExtensionOf(const std::string& path) {
    // A dot before the last slash belongs to a folder: "/a.b/c" has its dot at 2 and its slash at
    // 4, so it has no extension. "a." gives an empty one, the same as none.
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

}  // namespace

QWidget* CCommonDialog::OwnerWidget() const {
    if (m_parent && m_parent->GetWidget())
        return m_parent->GetWidget()->window();
    return ActiveOwnerWidget();
}

// The Qt dialog, whose last step is ours: the final name and the question
// about replacing it.
class FileDialogWidget : public QFileDialog {
public:
    FileDialogWidget(CFileDialog& owner, QWidget* parent) : QFileDialog(parent), m_owner(owner) {}

    // Returning without calling the base keeps the dialog open.
    void accept() override {
        if (acceptMode() != AcceptSave) {
            QFileDialog::accept();
            return;
        }
        const QStringList files = selectedFiles();
        if (files.isEmpty() || QFileInfo(files.first()).isDir()) {
            QFileDialog::accept();  // opens the folder
            return;
        }
        // 1-based, as FinalName expects. With no matching filter indexOf gives -1, so index is 0
        // and the default extension applies.
        const int index = int(nameFilters().indexOf(selectedNameFilter())) + 1;
        const QString final = Q(m_owner.FinalName(U(files.first()), index));
        // The question is about the name that will be returned, not the one typed: "report" that
        // becomes "report.txt" asks about "report.txt".
        if ((m_owner.m_ofn.Flags & OFN_OVERWRITEPROMPT) && QFileInfo::exists(final)) {
            const QString text = tr("%1 already exists.\nDo you want to replace it?")
                                     .arg(QFileInfo(final).fileName());
            if (QMessageBox::warning(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) != QMessageBox::Yes)
                return;
        }
        // Kept apart because selectedFiles would still give the name without the added extension;
        // DoModal reads this one after exec.
        m_final = final;
        QFileDialog::accept();
    }
    QString m_final;

private:
    CFileDialog& m_owner;
};

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : CCommonDialog(parent), m_open(openFileDialog) {
    m_ofn.Flags = flags;
    if (defExt)
        m_defExt = defExt;
    if (fileName)
        m_fileName = fileName;
    if (!filter)
        return;
    const std::vector<std::string> fields = Split(filter, '|');
    // Fields come in pairs, display text then patterns. The "||" at the end leaves empty fields,
    // and the first empty display text ends the list; a last text without patterns is dropped.
    for (size_t i = 0; i + 1 < fields.size() && !fields[i].empty(); i += 2) {
        Filter f;
        f.patterns = Split(fields[i + 1], ';');
        // Qt reads the patterns from the text's last parentheses, split at
        // blanks.
        std::string shown;
        for (std::string& p : f.patterns) {
            if (p == "*.*")
                p = "*";
            shown += (shown.empty() ? "" : " ") + p;
        }
        std::string text = fields[i];
        // A display text that already ends in its patterns loses them before Qt's form is added:
        // "Images (*.png;*.jpg)" becomes "Images (*.png *.jpg)". A bare "Images" gets the same
        // result through the added blank.
        const std::string tail = "(" + fields[i + 1] + ")";
        if (text.size() >= tail.size() &&
            text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            text.erase(text.size() - tail.size());
        else
            text += " ";
        f.text = text + "(" + shown + ")";
        m_filters.push_back(std::move(f));
    }
}

std::vector<std::string> CFileDialog::QtFilters() const {
    std::vector<std::string> out;
    for (const Filter& f : m_filters)
        out.push_back(f.text);
    return out;
}

// With the list "jpg;jpeg", "photo.JPEG" stays, while "photo.png" becomes "photo.png.jpg" and
// "photo" becomes "photo.jpg". Index 0, or one past the lists, selects no list.
std::string CFileDialog::FinalName(const std::string& path, int index) const {
    std::string list;
    if (index >= 1 && size_t(index) <= m_typeExts.size())
        list = m_typeExts[size_t(index) - 1];
    const std::string ext = ExtensionOf(path);
    // Without a list only a name that has no extension is changed, and only when there is a
    // default one.
    if (list.empty())
        return ext.empty() && !m_defExt.empty() ? path + "." + m_defExt : path;
    const std::vector<std::string> exts = Split(list, ';');
    for (const std::string& e : exts)
        if (SameNoCase(e, ext))
            return path;
    return path + "." + exts.front();
}

INT_PTR CFileDialog::DoModal() {
    m_paths.clear();
    FileDialogWidget dialog(*this, OwnerWidget());
    // A native dialog would not show the child widgets and layout that CreateButtonUnderCancel and
    // ShowFolder work on.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The overwrite question is asked in accept, about the final name.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!m_ofn.lpstrTitle.empty())
        dialog.setWindowTitle(Q(m_ofn.lpstrTitle));
    if (m_open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                           : (m_ofn.Flags & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                                : QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    QStringList filters;
    for (const Filter& f : m_filters)
        filters << Q(f.text);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = int(m_ofn.nFilterIndex);
        if (index >= 1 && index <= filters.size())
            dialog.selectNameFilter(filters[index - 1]);
    }
    if (!m_ofn.lpstrInitialDir.empty())
        dialog.setDirectory(Q(m_ofn.lpstrInitialDir));
    // Set after the folder, so that a name with an absolute path moves the dialog to its own
    // folder.
    if (!m_fileName.empty())
        dialog.selectFile(Q(m_fileName));
    // Set before OnInitDialog, because CreateButtonUnderCancel and ShowFolder return FALSE without
    // it.
    m_frame = &dialog;
    OnInitDialog();
    const int result = dialog.exec();
    // Controls of ours in the frame go before the frame's widgets do.
    for (CButton* button : m_frameButtons)
        button->DestroyWindow();
    // The button objects belong to the caller; only their windows end here, and the next run
    // starts with an empty list.
    m_frameButtons.clear();
    m_frame = nullptr;
    if (result != QDialog::Accepted)
        return IDCANCEL;
    // Back to 1-based, and only on acceptance: a cancelled run leaves the caller's index as it
    // was.
    if (!filters.isEmpty())
        m_ofn.nFilterIndex = DWORD(filters.indexOf(dialog.selectedNameFilter()) + 1);
    if (m_open) {
        for (const QString& f : dialog.selectedFiles())
            m_paths.push_back(U(f));
    } else if (!dialog.m_final.isEmpty()) {
        m_paths.push_back(U(dialog.m_final));
    }
    return m_paths.empty() ? IDCANCEL : IDOK;
}

BOOL CFileDialog::CreateButtonUnderCancel(CButton& button, const char* caption, UINT id) {
    if (!m_frame)
        return FALSE;
    // The button box is found by the object name Qt gives it. If the layout or a piece of it is
    // not as expected, the method fails before changing anything.
    auto* grid = qobject_cast<QGridLayout*>(m_frame->layout());
    auto* box = m_frame->findChild<QDialogButtonBox*>("buttonBox");
    QPushButton* cancel = box ? box->button(QDialogButtonBox::Cancel) : nullptr;
    const int at = grid && box ? grid->indexOf(box) : -1;
    if (!cancel || at < 0)
        return FALSE;
    int row = 0, column = 0, rows = 0, columns = 0;
    // The box may span several rows: at row 2 with 2 rows, the new button goes to row 4.
    grid->getItemPosition(at, &row, &column, &rows, &columns);
    // Cancel's size, wider only when the caption would not fit.
    QPushButton probe(Q(caption ? caption : ""));
    probe.setFont(cancel->font());
    const QSize size(std::max(cancel->sizeHint().width(), probe.sizeHint().width()),
                     cancel->sizeHint().height());
    // The column's buttons keep one width.
    for (QAbstractButton* other : box->buttons())
        other->setMinimumWidth(size.width());
    if (!button.CreateInWidget(caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                               RECT{0, 0, size.width(), size.height()}, m_frame, id))
        return FALSE;
    m_frameButtons.push_back(&button);
    // The row below the buttons; the column's width is the buttons' own.
    QWidget* widget = button.GetWidget();
    widget->setFixedHeight(size.height());
    widget->setMinimumWidth(size.width());
    grid->addWidget(widget, row + rows, column, 1, columns, Qt::AlignTop);
    // Tab order follows creation by default, which would put the new button last instead of right
    // after Cancel.
    QWidget::setTabOrder(cancel, widget);
    return TRUE;
}

BOOL CFileDialog::ShowFolder(const std::string& folder) {
    if (!m_frame || !QFileInfo(Q(folder)).isDir())
        return FALSE;
    auto* name = m_frame->findChild<QLineEdit*>("fileNameEdit");
    // Read before the move and put back after it, so that whatever the change of folder does to
    // the line is undone.
    const QString typed = name ? name->text() : QString();
    m_frame->setDirectory(Q(folder));
    if (name)
        name->setText(typed);
    return TRUE;
}

std::string CFileDialog::GetPathName() const {
    return m_paths.empty() ? std::string() : m_paths[0];
}

std::string CFileDialog::GetFileName() const {
    const std::string path = GetPathName();
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CFileDialog::GetFileExt() const {
    return ExtensionOf(GetPathName());
}

// Folders only; the last step checks the typed name.
class FolderDialogWidget : public QFileDialog {
public:
    FolderDialogWidget(CFolderDialog& owner, QWidget* parent)
        : QFileDialog(parent), m_owner(owner) {}

    void accept() override {
        const QStringList files = selectedFiles();
        const QString typed = findChild<QLineEdit*>("fileNameEdit")
                                  ? findChild<QLineEdit*>("fileNameEdit")->text()
                                  : QString();
        // Only an existing folder gets through. Otherwise the hook is given the typed text, or the
        // selected path when nothing was typed; TRUE returns to the open dialog, FALSE closes it
        // as cancelled.
        if (files.isEmpty() || !QFileInfo(files.first()).isDir()) {
            if (m_owner.OnBrowserValidateFailed(
                    U(typed.isEmpty() && !files.isEmpty() ? files.first() : typed)))
                return;
            reject();
            return;
        }
        QFileDialog::accept();
    }

private:
    CFolderDialog& m_owner;
};

CFolderDialog::CFolderDialog(const char* title, CWnd* parent) : CCommonDialog(parent) {
    if (title)
        m_title = title;
}

INT_PTR CFolderDialog::DoModal() {
    m_path.clear();
    FolderDialogWidget dialog(*this, OwnerWidget());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!m_title.empty())
        dialog.setWindowTitle(Q(m_title));
    // Hidden rather than removed: accept still looks the line edit up by name.
    if (!m_editBox) {
        for (const char* name : {"fileNameEdit", "fileNameLabel"})
            if (QWidget* w = dialog.findChild<QWidget*>(name))
                w->hide();
    }
    // Declared after dialog so that it is destroyed first and detaches itself; in the other order
    // the dialog would delete a child that lives on the stack.
    QLabel status;
    if (m_statusLine) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            status.setParent(&dialog);
            status.setTextInteractionFlags(Qt::TextSelectableByMouse);
            grid->addWidget(&status, grid->rowCount(), 0, 1, -1);
        }
    }
    // Both pointers are set before OnBrowserInitialized, so that an override can already call
    // SelectFolder and SetStatusText.
    m_dialog = &dialog;
    m_status = m_statusLine ? &status : nullptr;
    // A file, or a path that does not exist, is reported as an empty selection.
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [this](const QString& path) {
        OnBrowserSelChanged(QFileInfo(path).isDir() ? U(path) : std::string());
    });
    OnBrowserInitialized();
    const int result = dialog.exec();
    // Both pointed to locals of this call; from here SelectFolder and SetStatusText do nothing
    // again.
    m_dialog = nullptr;
    m_status = nullptr;
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return -1;
    m_path = U(dialog.selectedFiles().first());
    return IDOK;
}

void CFolderDialog::SelectFolder(const std::string& path) {
    if (!m_dialog)
        return;
    // A relative path is taken from the process's current directory. Anything that is not an
    // existing folder leaves the dialog where it is.
    const QFileInfo info(Q(path));
    if (info.isDir())
        m_dialog->setDirectory(info.absoluteFilePath());
}

void CFolderDialog::SetStatusText(const std::string& text) {
    if (m_status)
        m_status->setText(Q(text));
}

std::string CFolderDialog::GetStatusText() const {
    return m_status ? U(m_status->text()) : std::string();
}
