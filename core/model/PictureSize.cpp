#include "core/model/PictureSize.h"

#include <QImageReader>
#include <QString>
#include <map>
#include <mutex>
#include <utility>

#include "platform/media/VideoFileReader.h"
#include "util/MD5.h"

namespace pixvane::model {

bool GetPictureFileSize(const std::string& path, int& width, int& height) {
    QImageReader reader(QString::fromStdString(path));
    QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return false;
    width = size.width();
    height = size.height();
    return true;
}

bool GetVideoFileInfo(const std::string& path, double& duration, int& frames) {
    duration = 0;
    frames = 0;
    std::string key;
    if (path.empty() || !MakeFileKey(path.c_str(), key))
        return false;
    static std::mutex lock;
    static std::map<std::string, std::pair<double, int>> known;
    {
        std::lock_guard<std::mutex> guard(lock);
        auto it = known.find(key);
        if (it != known.end()) {
            duration = it->second.first;
            frames = it->second.second;
            return frames > 0;
        }
    }
    pixvane::media::VideoFileReader reader;
    if (reader.Open(path) && reader.HasVideo()) {
        duration = reader.Duration();
        frames = reader.FrameCount();
    }
    std::lock_guard<std::mutex> guard(lock);
    // A small bound keeps a long session from growing the table forever.
    if (known.size() >= 500)
        known.clear();
    known[key] = {duration, frames};
    return frames > 0;
}

}  // namespace pixvane::model
