/*
 * Writes the developer modes' pictures as PNG files and joins several pictures into one strip. The
 * output file is opened before the picture is encoded in memory, so a path that can't be created
 * ends the run early, while later errors are swallowed.
 */
#include "app/debug_image.h"

#include "app/cli.h"
#include "platform/error.h"
#include "platform/files.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <optional>

namespace k58::cli {

void writePNG(const QImage& image, const std::string& path) {
    QImage picture = image;
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        // A null image, from an empty size or a failed allocation, can't be painted on; the
        // picture is then encoded as it came.
        if (!flat.isNull()) {
            flat.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
            flat.fill(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1.0f));
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
            painter.end();
            picture = flat;
        }
    }
    std::optional<OutputFile> file;
    try {
        file.emplace(path);
    } catch (const QuillfernError&) {
        fail("can't write " + path);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Failures after the file exists go unnoticed, as with any debug picture.
    writer.write(picture);
    try {
        file->write(std::string_view(bytes.constData(), size_t(bytes.size())));
        file->commit();
    } catch (const QuillfernError&) {
    }
}

Image sideBySide(const std::vector<Image>& pictures) {
    constexpr int kGap = 8;
    int width = 0, height = 0;
    for (const Image& p : pictures) {
        if (p.empty()) continue;
        // The gap is added only between pictures that aren't empty: widths 100 and 50 make 100 + 8
        // + 50 = 158.
        width += (width ? kGap : 0) + p.width();
        height = std::max(height, p.height());
    }
    Image strip = Image::blank({width, height});
    if (strip.empty()) return strip;
    float* out = strip.mutableData();
    int left = 0;
    for (const Image& p : pictures) {
        if (p.empty()) continue;
        const Image flat = p.flattened();
        // Shorter pictures start lower: beside one 60 high, a picture 40 high begins at row 20.
        // Rows are copied singly because the strip's rows are longer than the picture's.
        const int top = height - p.height();
        for (int y = 0; y < p.height(); ++y)
            std::memcpy(out + (std::size_t(top + y) * std::size_t(width) + std::size_t(left)) * 4,
                        flat.data() + std::size_t(y) * std::size_t(p.width()) * 4, std::size_t(p.width()) * 4 * sizeof(float));
        left += p.width() + kGap;
    }
    return strip;
}

}  // namespace k58::cli
