/*
 * Finds icons, type names and special folders for paths, opens files through the desktop and
 * watches a folder. Lookups clean the path, treat folders apart, and send files to FileKind, which
 * caches one result per name ending. IconIndex loads each named icon once and adds it to the small
 * and large lists together, so one index serves both. These lists and caches are shared by the
 * whole process without a lock; calls belong on the GUI thread, which QPixmap needs anyway.
 * CShellWatch stands apart and turns Qt's directory signal into a posted window message.
 */
#include "platform/ui/ShellInfo.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>
#include <map>
#include <mutex>

#include "platform/win/Window.h"

namespace {

// The lists must grow in step, since byName stores a single index for both.
struct IconLists {
    HIMAGELIST small = ImageList_Create(16, 16, ILC_COLOR32, 0, 16);
    HIMAGELIST large = ImageList_Create(32, 32, ILC_COLOR32, 0, 16);
    std::map<std::string, int> byName;
};

IconLists& Lists() {
    static IconLists* lists = new IconLists;  // lives to the end of the process
    return *lists;
}

// A plain page or folder shape when the icon theme has no icon.
QImage DrawnIcon(bool folder, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 16-unit grid. At size 32, s is 2 and the page becomes 18 x 26 at
    // 7,3. The half-unit offsets let the one-unit pen cover whole pixels.
    const qreal s = size / 16.0;
    if (folder) {
        p.setPen(QPen(QColor(160, 120, 40), s));
        p.setBrush(QColor(240, 200, 100));
        p.drawRect(QRectF(1.5 * s, 4.5 * s, 13 * s, 9 * s));
        p.drawRect(QRectF(1.5 * s, 2.5 * s, 5 * s, 2 * s));
    } else {
        p.setPen(QPen(QColor(110, 110, 110), s));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5 * s, 1.5 * s, 9 * s, 13 * s));
    }
    return image;
}

QImage ThemeIcon(const QString& name, const QString& fallback, bool folder, int size) {
    // Runs once, before the first theme lookup. A theme the desktop has chosen is kept; Adwaita
    // replaces only an empty name or the bare hicolor theme, and otherwise serves as fallback.
    static const bool themed = [] {
        if (QDir("/usr/share/icons/Adwaita").exists()) {
            if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor")
                QIcon::setThemeName("Adwaita");
            QIcon::setFallbackThemeName("Adwaita");
        }
        return true;
    }();
    (void)themed;
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull() && !fallback.isEmpty())
        icon = QIcon::fromTheme(fallback);
    if (icon.isNull())
        return DrawnIcon(folder, size);
    QImage image = icon.pixmap(size, size).toImage();
    return image.isNull() ? DrawnIcon(folder, size) : image;
}

// The icon name alone is the key, so fallback and folder matter only on the first request for a
// name.
int IconIndex(const QString& name, const QString& fallback, bool folder) {
    IconLists& lists = Lists();
    const std::string key = name.toStdString();
    if (auto it = lists.byName.find(key); it != lists.byName.end())
        return it->second;
    const int index = ImageList_AddImage(lists.small, ThemeIcon(name, fallback, folder, 16));
    // Has to accompany the small image; skipping it would shift every later index in the large
    // list.
    ImageList_AddImage(lists.large, ThemeIcon(name, fallback, folder, 32));
    lists.byName[key] = index;
    return index;
}

// Drops a trailing slash and resolves "..", so paths can be compared as strings: "/data/Pictures/"
// becomes "/data/Pictures".
QString Clean(const std::string& path) {
    return QDir::cleanPath(QString::fromStdString(path));
}

std::string TypeName(const QMimeType& type) {
    QString comment = type.comment();
    if (!comment.isEmpty())
        comment[0] = comment[0].toUpper();
    return comment.toStdString();
}

// A file's icon and type name go by its name's ending: looked up once per
// ending, as a folder of thousands of pictures asks the same one each time.
struct Kind {
    int icon = 0;
    std::string type;
};
// "Photo.JPG" is looked up as ".jpg". A name without a dot, or with its only dot in front such as
// ".profile", is its own key. The first file with a given ending settles the result for later
// ones. The returned reference stays valid, because std::map does not move its entries on
// insertion.
const Kind& FileKind(const QFileInfo& info) {
    static std::map<QString, Kind> kinds;
    const QString name = info.fileName().toLower();
    const int dot = name.lastIndexOf('.');
    const QString key = dot > 0 ? name.mid(dot) : name;
    if (auto it = kinds.find(key); it != kinds.end())
        return it->second;
    static const QMimeDatabase mimes;
    // MatchExtension goes by the name and does not read the file's content, which keeps large
    // folders quick.
    const QMimeType type = mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    Kind kind{IconIndex(type.iconName(), type.genericIconName(), false), TypeName(type)};
    return kinds.emplace(key, std::move(kind)).first->second;
}

std::function<BOOL(const std::string&)>& OpenSeam() {
    static std::function<BOOL(const std::string&)> seam;
    return seam;
}

}  // namespace

HIMAGELIST GetSysImageList(BOOL large) {
    IconLists& lists = Lists();
    if (lists.byName.empty()) {
        // The first two are always there: a file and a folder.
        IconIndex("text-x-generic", {}, false);
        IconIndex("folder", {}, true);
    }
    return large ? lists.large : lists.small;
}

int GetSysIconIndex(const std::string& path, BOOL open) {
    GetSysImageList(FALSE);
    const QString clean = Clean(path);
    const QFileInfo info(clean);
    // isDir also accepts a link to a folder. A path that does not exist falls through to the
    // lookup by name.
    if (info.isDir()) {
        if (clean == "/")
            return IconIndex("drive-harddisk", "folder", true);
        // Tested before the special folders, because a user folder may be set to the home folder
        // itself, which should keep the home icon.
        if (clean == QDir::homePath())
            return IconIndex("user-home", "folder", true);
        const std::pair<QStandardPaths::StandardLocation, const char*> specials[] = {
            {QStandardPaths::PicturesLocation, "folder-pictures"},
            {QStandardPaths::MusicLocation, "folder-music"},
            {QStandardPaths::MoviesLocation, "folder-videos"},
            {QStandardPaths::DocumentsLocation, "folder-documents"}};
        for (const auto& [location, name] : specials)
            if (QDir::cleanPath(QStandardPaths::writableLocation(location)) == clean)
                return IconIndex(name, "folder", true);
        // open affects only plain folders; the root, home and special folders have returned by
        // now.
        return open ? IconIndex("folder-open", "folder", true) : IconIndex("folder", {}, true);
    }
    return FileKind(info).icon;
}

std::string GetShellTypeName(const std::string& path) {
    const QFileInfo info(Clean(path));
    if (info.isDir()) {
        // Looked up once, as it is the same for every folder.
        static const std::string folder =
            TypeName(QMimeDatabase().mimeTypeForName("inode/directory"));
        return folder;
    }
    return FileKind(info).type;
}

BOOL ShellOpenFile(const std::string& path) {
    if (OpenSeam())
        return OpenSeam()(path);
    // QDesktopServices needs a GUI application. With none, or only a console one, the cast gives
    // null and the call fails cleanly.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return FALSE;
    // fromLocalFile keeps characters such as '#' and '%' as part of the path instead of reading
    // them as URL syntax. TRUE means the request was handed over; the application may still fail
    // to open the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path))) ? TRUE
                                                                                        : FALSE;
}

void SetShellOpenSeam(std::function<BOOL(const std::string&)> seam) {
    OpenSeam() = std::move(seam);
}

std::string GetHomeFolder() {
    return QDir::homePath().toStdString();
}

std::vector<SpecialFolder> GetSpecialFolders() {
    std::vector<SpecialFolder> folders;
    for (auto location : {QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation,
                          QStandardPaths::MoviesLocation, QStandardPaths::DocumentsLocation}) {
        const QString path = QDir::cleanPath(QStandardPaths::writableLocation(location));
        if (path.isEmpty() || path == QDir::homePath() || !QFileInfo(path).isDir())
            continue;
        // The name is the last part of the path, so a folder set up in another language shows its
        // own name, such as "Bilder" for "/data/Bilder".
        folders.push_back({path.toStdString(), QFileInfo(path).fileName().toStdString()});
    }
    return folders;
}

// Both are defined here because unique_ptr needs the complete QFileSystemWatcher type to delete
// it, and the header only declares it.
CShellWatch::CShellWatch() = default;
CShellWatch::~CShellWatch() = default;

// Repeating the same request keeps the watcher and its pending state. Otherwise the old watcher
// goes before the members change, so it cannot post to the new target, and clearing m_pending lets
// the new folder's first change through.
void CShellWatch::Watch(HWND target, UINT msg, const std::string& folder) {
    if (folder == m_folder && target == m_target && msg == m_msg)
        return;
    m_watcher.reset();
    m_folder = folder;
    m_target = target;
    m_msg = msg;
    m_pending = false;
    if (folder.empty() || !target)
        return;
    m_watcher = std::make_unique<QFileSystemWatcher>();
    m_watcher->addPath(QString::fromStdString(folder));
    // The watcher is also the connection's context, so the handler ends with it. m_pending is set
    // only after a successful post; if posting fails, the next change tries again. Ten changes
    // before Taken make one message.
    QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                     [this](const QString&) {
                         if (!m_pending && ::PostMessage(m_target, m_msg, 0, 0))
                             m_pending = true;
                     });
}
