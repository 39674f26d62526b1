// Build tool: writes the resource library's menus and tool bars.
//
//   make_menu_resources <out folder> <icon theme folder> <file>...
//
// A "<n>.menu" file becomes the menu template MENU/<n> (the standard binary
// form). Its lines, as in a resource script:
//   POPUP "text"            opens a pop-up, ended by END
//   MENUITEM "text", id [, GRAYED] [, CHECKED]
//   MENUITEM SEPARATOR
// In texts \t is a tab and \\ a backslash.
//
// A "<n>.toolbar" file becomes the tool-bar resource TOOLBAR/<n> (version
// 1, width, height, count, the commands; 0 a separator) and its bitmap
// strip BITMAP/<n>, one image a button left to right, taken from the icon
// theme at the tool bar's size: a first line "SIZE w h", then one line a
// button, "<command> <icon name>" or "SEPARATOR". The strip is a 32-bit
// bitmap file with alpha; where the icon is clear it is silver (0xC0C0C0),
// the colour tool-bar bitmaps are masked with.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

namespace {

[[noreturn]] void Fail(const std::string& file, int line, const std::string& why) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, why.c_str());
    std::exit(1);
}

struct Node {
    bool popup = false;
    unsigned flags = 0;
    unsigned id = 0;
    std::u16string text;
    std::vector<Node> children;
};

void Put16(std::string& out, unsigned v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void Write(std::string& out, const std::vector<Node>& level) {
    for (std::size_t i = 0; i < level.size(); ++i) {
        const Node& n = level[i];
        const unsigned end = i + 1 == level.size() ? 0x80 : 0;
        Put16(out, n.flags | end | (n.popup ? 0x10 : 0));
        if (!n.popup)
            Put16(out, n.id);
        for (char16_t c : n.text)
            Put16(out, c);
        Put16(out, 0);
        if (n.popup)
            Write(out, n.children);
    }
}

// The quoted text at the start of rest; rest moves past it.
std::u16string Quoted(std::string& rest, const std::string& file, int line) {
    const std::size_t a = rest.find('"');
    if (a == std::string::npos)
        Fail(file, line, "a quoted text is missing");
    std::string text;
    std::size_t i = a + 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) {
            ++i;
            text.push_back(rest[i] == 't' ? '\t' : rest[i]);
        } else {
            text.push_back(rest[i]);
        }
    }
    if (i >= rest.size())
        Fail(file, line, "the text's closing quote is missing");
    rest = rest.substr(i + 1);
    return QString::fromStdString(text).toStdU16String();
}

// Calls take for each line of file that has a word and is no comment, with
// its number, the line, its first word and the words after it; answers the
// number of the last line.
int ForEachLine(
    const std::string& file,
    const std::function<void(int number, const std::string& line, const std::string& word,
                             std::istringstream& words)>& take) {
    std::ifstream in(file);
    if (!in)
        Fail(file, 0, "cannot be read");
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string word;
        if ((words >> word) && word[0] != '#')
            take(number, line, word, words);
    }
    return number;
}

std::string Menu(const std::string& file) {
    std::vector<Node> root;
    std::vector<std::vector<Node>*> stack{&root};
    const int lines = ForEachLine(file, [&](int number, const std::string& line,
                                            const std::string& word, std::istringstream&) {
        if (word == "END") {
            if (stack.size() == 1)
                Fail(file, number, "END without POPUP");
            if (stack.back()->empty())
                Fail(file, number, "an empty pop-up");
            stack.pop_back();
            return;
        }
        std::string rest = line.substr(line.find(word) + word.size());
        Node node;
        if (word == "POPUP") {
            node.popup = true;
            node.text = Quoted(rest, file, number);
            stack.back()->push_back(node);
            stack.push_back(&stack.back()->back().children);
            return;
        }
        if (word != "MENUITEM")
            Fail(file, number, "unknown word " + word);
        if (rest.find("SEPARATOR") != std::string::npos) {
            stack.back()->push_back(node);
            return;
        }
        node.text = Quoted(rest, file, number);
        std::istringstream fields(rest);
        std::string field;
        std::vector<std::string> parts;
        while (std::getline(fields, field, ',')) {
            const auto b = field.find_first_not_of(" \t"), e = field.find_last_not_of(" \t");
            if (b != std::string::npos)
                parts.push_back(field.substr(b, e - b + 1));
        }
        if (parts.empty())
            Fail(file, number, "a command id is missing");
        node.id = unsigned(std::stoul(parts[0]));
        if (node.id == 0 || node.id > 0xFFFF)
            Fail(file, number, "a command id must be 1..65535");
        for (std::size_t k = 1; k < parts.size(); ++k)
            if (parts[k] == "GRAYED")
                node.flags |= 0x1;
            else if (parts[k] == "CHECKED")
                node.flags |= 0x8;
            else
                Fail(file, number, "unknown option " + parts[k]);
        stack.back()->push_back(node);
    });
    if (stack.size() != 1)
        Fail(file, lines, "a POPUP is not ended");
    if (root.empty())
        Fail(file, lines, "an empty menu");
    std::string out;
    Put16(out, 0);
    Put16(out, 0);
    Write(out, root);
    return out;
}

QImage Icon(const QString& theme, const QString& name, int w, int h) {
    const QString size = QString("%1x%2").arg(w).arg(h);
    QStringList places{theme + "/" + size + "/legacy/" + name + ".png"};
    for (const QString& dir : QDir(theme + "/" + size).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        places << theme + "/" + size + "/" + dir + "/" + name + ".png";
    for (const QString& path : places)
        if (QFileInfo::exists(path)) {
            QImage image(path);
            if (!image.isNull())
                return image.convertToFormat(QImage::Format_ARGB32).scaled(w, h);
        }
    return QImage();
}

void Toolbar(const std::string& file, const QString& theme, std::string& resource,
             std::string& bitmap) {
    int w = 0, h = 0;
    std::vector<unsigned> commands;
    std::vector<QImage> images;
    const int lines = ForEachLine(file, [&](int number, const std::string&, const std::string& word,
                                            std::istringstream& words) {
        if (word == "SIZE") {
            words >> w >> h;
            if (w <= 0 || h <= 0 || w > 64 || h > 64)
                Fail(file, number, "a size of 1..64 pixels is wanted");
            return;
        }
        if (w == 0)
            Fail(file, number, "SIZE must come first");
        if (word == "SEPARATOR") {
            commands.push_back(0);
            return;
        }
        std::string name;
        words >> name;
        const unsigned id = unsigned(std::stoul(word));
        const QImage icon = Icon(theme, QString::fromStdString(name), w, h);
        if (icon.isNull())
            Fail(file, number, "icon " + name + " is not in the theme at that size");
        commands.push_back(id);
        images.push_back(icon);
    });
    if (images.empty())
        Fail(file, lines, "a tool bar without buttons");
    resource.clear();
    Put16(resource, 1);
    Put16(resource, unsigned(w));
    Put16(resource, unsigned(h));
    Put16(resource, unsigned(commands.size()));
    for (unsigned c : commands)
        Put16(resource, c);

    const int width = w * int(images.size());
    const std::uint32_t stride = std::uint32_t(width) * 4, size = stride * std::uint32_t(h);
    bitmap.clear();
    bitmap += "BM";
    Put32(bitmap, 54 + size);
    Put32(bitmap, 0);
    Put32(bitmap, 54);
    Put32(bitmap, 40);
    Put32(bitmap, std::uint32_t(width));
    Put32(bitmap, std::uint32_t(h));
    Put16(bitmap, 1);
    Put16(bitmap, 32);
    Put32(bitmap, 0);
    Put32(bitmap, size);
    Put32(bitmap, 2835);
    Put32(bitmap, 2835);
    Put32(bitmap, 0);
    Put32(bitmap, 0);
    for (int y = h - 1; y >= 0; --y)
        for (std::size_t k = 0; k < images.size(); ++k) {
            const auto* row = reinterpret_cast<const QRgb*>(images[k].constScanLine(y));
            for (int x = 0; x < w; ++x) {
                const QRgb p = row[x];
                const bool clear = qAlpha(p) == 0;
                bitmap.push_back(char(clear ? 0xC0 : qBlue(p)));
                bitmap.push_back(char(clear ? 0xC0 : qGreen(p)));
                bitmap.push_back(char(clear ? 0xC0 : qRed(p)));
                bitmap.push_back(char(qAlpha(p)));
            }
        }
}

void Save(const QString& path, const std::string& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        Fail(path.toStdString(), 0, "cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <out folder> <icon theme folder> <file>...\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const std::string file = argv[i];
        const QFileInfo info(QString::fromStdString(file));
        const QString stem = info.completeBaseName();
        if (info.suffix() == "menu") {
            Save(out + "/MENU/" + stem, Menu(file));
        } else if (info.suffix() == "toolbar") {
            std::string resource, bitmap;
            Toolbar(file, theme, resource, bitmap);
            Save(out + "/TOOLBAR/" + stem, resource);
            Save(out + "/BITMAP/" + stem, bitmap);
        } else {
            Fail(file, 0, "neither a .menu nor a .toolbar file");
        }
    }
    return 0;
}
