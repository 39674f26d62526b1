#include "core/model/PictureSize.h"

#include <QImageReader>
#include <QString>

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

}  // namespace pixvane::model
