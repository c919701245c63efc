#include "app/debug_image.h"

#include "app/cli.h"

#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace k58::cli {

void writePNG(const QImage& image, const std::string& path) {
    QImage picture = image;
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        if (!flat.isNull()) {
            flat.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
            flat.fill(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f));
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
            painter.end();
            picture = flat;
        }
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fail("can't write " + path);
    QImageWriter writer(&file, "png");
    // Failures after the file exists go unnoticed, as with any debug picture.
    writer.write(picture);
}

}  // namespace k58::cli
