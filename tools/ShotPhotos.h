#pragma once

// Photographs for the screenshot tools, made from the desktop's wallpapers,
// and saving a picture with a line saying so.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QString>

#include "tests/support/Wallpapers.h"

// One landscape picture of each wallpaper set, in the package's order.
inline std::vector<std::filesystem::path> LandscapeWallpapers() {
    std::vector<std::filesystem::path> sources;
    std::vector<std::string> taken;
    for (const auto& path : pixvane::test::Wallpapers()) {
        const std::string set = path.parent_path().parent_path().parent_path().filename().string();
        const QSize size = QImageReader(QString::fromStdString(path.string())).size();
        if (path.parent_path().filename() != "images" || size.width() <= size.height() ||
            std::find(taken.begin(), taken.end(), set) != taken.end())
            continue;
        taken.push_back(set);
        sources.push_back(path);
    }
    return sources;
}

// count photographs "photo NN.jpg" of at most 480 x 320: each wallpaper
// once, then quarters of them, so that no two look the same.
inline std::vector<std::string> MakeShotPhotos(const QString& folder, int count) {
    const std::vector<std::filesystem::path> sources = LandscapeWallpapers();
    std::vector<std::string> paths;
    int n = 0;
    for (int i = 0; !sources.empty() && i < count; ++i) {
        const int kinds = static_cast<int>(sources.size());
        const int round = i / kinds;
        QImageReader reader(QString::fromStdString(sources[std::size_t(i % kinds)].string()));
        const QSize size = reader.size();
        QSize part = size;
        if (round > 0) {
            part = size / 2;
            const int corner = (round - 1) % 4;
            reader.setClipRect(
                QRect(QPoint(corner % 2 * part.width(), corner / 2 * part.height()), part));
        }
        reader.setScaledSize(part.scaled(480, 320, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        const QString name = folder + QString("/photo %1.jpg").arg(++n, 2, 10, QChar('0'));
        if (!image.isNull() && image.save(name, "JPEG", 85))
            paths.push_back(name.toStdString());
    }
    return paths;
}

inline bool SavePicture(const QImage& shot, const QString& path) {
    const bool saved = !shot.isNull() && shot.save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toStdString().c_str());
    return saved;
}
