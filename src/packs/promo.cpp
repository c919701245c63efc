#include "packs/promo.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "engine/render_ops.h"
#include "packs/promo_drawing.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/filters.h"
#include "platform/icc.h"
#include "platform/image.h"

namespace fs = std::filesystem;

namespace k58::Promo {

namespace {

// The one family every promo picture is drawn in, loaded from the files the setup script
// installs so no other font on the machine can stand in for it.
QString family() {
    static const QString name = [] {
        for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"})
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        return QStringLiteral("DejaVu Sans");
    }();
    return name;
}

QFont fontFor(double size, Weight weight) {
    QFont font(family());
    font.setPointSizeF(std::max(size, 0.01));  // canvases are 72 dots an inch: a point is a pixel
    switch (weight) {
        case Weight::medium: font.setWeight(QFont::Medium); break;
        case Weight::semibold: font.setWeight(QFont::DemiBold); break;
        case Weight::bold: font.setWeight(QFont::Bold); break;
        case Weight::heavy: font.setWeight(QFont::Black); break;
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    // Letters the family lacks (a name in Japanese) come from another font rather than as boxes.
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setKerning(true);
    return font;
}

void setSeventyTwoDpi(QImage& image) {
    const int dotsPerMetre = int(std::lround(72.0 / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
}

// One pass of a Gaussian of standard deviation `sigma` over `v` (w × h), along rows when
// `rows`, else along columns; edges repeated.
void blurPass(std::vector<float>& v, int w, int h, double sigma, bool rows) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> weights(std::size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += weights[std::size_t(i + radius)] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& x : weights) x /= sum;
    std::vector<float> out(v.size());
    const int len = rows ? w : h, lines = rows ? h : w;
    for (int line = 0; line < lines; ++line)
        for (int i = 0; i < len; ++i) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int j = std::clamp(i + k, 0, len - 1);
                acc += weights[std::size_t(k + radius)] * (rows ? v[std::size_t(line) * w + j] : v[std::size_t(j) * w + line]);
            }
            (rows ? out[std::size_t(line) * w + i] : out[std::size_t(i) * w + line]) = acc;
        }
    v.swap(out);
}

}  // namespace

Layer textLayer(const std::string& s, double size, Weight weight, QPointF baseline, Align align, QColor colour,
                double tracking) {
    const QString text = QString::fromStdString(s);
    QFont font = fontFor(size, weight);
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    double x = baseline.x();
    if (align == Align::right) x -= width;
    else if (align == Align::centre) x -= width * 0.5;
    const double sigma = std::max(size * 0.5 * 0.5, 0.3);  // a shadow blur of size × 0.5
    const double pad = std::ceil(3 * sigma) + 2;
    const QRectF ink = metrics.boundingRect(text).translated(x, baseline.y());
    const QRect box = ink.adjusted(-pad, -pad, pad, pad).toAlignedRect();
    Layer layer;
    if (box.isEmpty() || text.isEmpty()) return layer;
    layer.at = box.topLeft();
    // The letters' coverage, blurred into the shadow.
    QImage mask(box.size(), QImage::Format_Alpha8);
    setSeventyTwoDpi(mask);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(QColor(0, 0, 0, 255));
        p.drawText(QPointF(x - box.left(), baseline.y() - box.top()), text);
    }
    const int w = box.width(), h = box.height();
    std::vector<float> a(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int i = 0; i < w; ++i) a[std::size_t(y) * w + i] = row[i] / 255.0f;
    }
    blurPass(a, w, h, sigma, true);
    blurPass(a, w, h, sigma, false);
    layer.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    setSeventyTwoDpi(layer.image);
    const float shadow = float(0.45 * colour.alphaF());
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(layer.image.scanLine(y));
        for (int i = 0; i < w; ++i) row[i] = qRgba(0, 0, 0, int(std::lround(std::clamp(a[std::size_t(y) * w + i] * shadow, 0.0f, 1.0f) * 255)));
    }
    QPainter p(&layer.image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QPointF(x - box.left(), baseline.y() - box.top()), text);
    return layer;
}

void draw(QImage& canvas, const Layer& layer) {
    if (layer.image.isNull()) return;
    QPainter p(&canvas);
    p.drawImage(layer.at, layer.image);
}

Image fill(const Image& image, QSize size) {
    const double W = image.width(), H = image.height(), w = size.width(), h = size.height();
    if (image.empty() || size.isEmpty()) return Image();
    const double s = std::max(w / W, h / H);
    // The part of the source that covers the target, centred, then scaled to it.
    const int cw = std::clamp(int(std::lround(w / s)), 1, image.width());
    const int ch = std::clamp(int(std::lround(h / s)), 1, image.height());
    const Image cut = crop(image, {(image.width() - cw) / 2, (image.height() - ch) / 2, cw, ch});
    if (cut.width() == size.width() && cut.height() == size.height()) return cut;
    return resampleLanczos(cut, {size.width(), size.height()});
}

std::optional<QImage> bitmap(const Image& image) {
    if (image.empty()) return std::nullopt;
    QImage out(image.width(), image.height(), QImage::Format_RGB32);
    if (out.isNull()) return std::nullopt;
    Offscreen::displayBytes(image, out.bits(), image.width(), image.height(), std::size_t(out.bytesPerLine()),
                            /*bgra*/ true, nullptr, PixelSpace::sRGB);
    setSeventyTwoDpi(out);
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return out;
}

std::optional<QImage> picture(const Image& image, QSize size) { return bitmap(fill(image, size)); }

std::optional<QImage> canvas(QSizeF size) {
    if (!(size.width() >= 1) || !(size.height() >= 1) || size.width() > 32768 || size.height() > 32768)
        return std::nullopt;
    QImage c(int(size.width()), int(size.height()), QImage::Format_RGB32);
    if (c.isNull()) return std::nullopt;
    c.fill(Qt::black);
    setSeventyTwoDpi(c);
    c.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return c;
}

double textWidth(const std::string& s, double size, Weight weight, double tracking) {
    QFont font = fontFor(size, weight);
    if (tracking != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(s));
}

void text(QImage& c, const std::string& s, double size, Weight weight, QPointF at, Align align, QColor colour,
          double tracking) {
    draw(c, textLayer(s, size, weight, QPointF(at.x(), c.height() - at.y()), align, colour, tracking));
}

std::optional<Layer> brandLayer(QSize size, const std::optional<std::string>& brand) {
    if (!brand || brand->empty()) return std::nullopt;
    const double w = size.width(), b = w / 48;
    return textLayer(*brand, b, Weight::semibold, QPointF(w - 1.6 * b, size.height() - 1.6 * b), Align::right,
                     QColor::fromRgbF(1, 1, 1, 0.85f), 0.05 * b);
}

BeforeAfterLayers beforeAfterLayers(QSize size, bool labels, const std::optional<std::string>& brand) {
    BeforeAfterLayers l;
    const double w = size.width();
    if (labels) {
        const double t = w / 36, m = w / 30;
        l.before = textLayer("BEFORE", t, Weight::heavy, QPointF(m, m + t), Align::left, Qt::white, 0.12 * t);
        l.after = textLayer("AFTER", t, Weight::heavy, QPointF(w - m, m + t), Align::right, Qt::white, 0.12 * t);
    }
    l.labels = labels;
    l.brand = brandLayer(size, brand);
    return l;
}

void composeBeforeAfter(QImage& frame, const QImage& before, const QImage& after, double split,
                        const BeforeAfterLayers& layers) {
    const int w = frame.width(), h = frame.height();
    const bool direct = before.size() == frame.size() && after.size() == frame.size() &&
                        before.format() == QImage::Format_RGB32 && after.format() == QImage::Format_RGB32;
    const QImage b = direct ? before : before.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage a = direct ? after : after.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    // The after picture shows from the split on; the column the split falls in is shared.
    const double edge = std::clamp(w * split, 0.0, double(w));
    const int full = std::min(w, int(std::ceil(edge)));
    const int partial = int(std::floor(edge));
    const double share = full > partial ? full - edge : 0;  // of the after picture in that column
    for (int y = 0; y < h; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
        const QRgb* br = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        const QRgb* ar = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        std::copy(br, br + partial, out);
        std::copy(ar + full, ar + w, out + full);
        if (full > partial) {
            const QRgb p = br[partial], q = ar[partial];
            const auto mix = [&](int x, int z) { return int(std::lround(x + (z - x) * share)); };
            out[partial] = qRgb(mix(qRed(p), qRed(q)), mix(qGreen(p), qGreen(q)), mix(qBlue(p), qBlue(q)));
        }
    }
    // The divider: white, at least 2 pixels wide, over a soft shadow (blur 8, black at 0.5).
    const double d = std::max(w / 400.0, 2.0);
    const double left = edge - d * 0.5, right = left + d;
    const double sigma = 4;
    const int x0 = std::max(0, int(std::floor(left - 3 * sigma)) - 1), x1 = std::min(w, int(std::ceil(right + 3 * sigma)) + 1);
    std::vector<float> shade(std::size_t(std::max(0, x1 - x0))), cover(shade.size());
    for (int x = x0; x < x1; ++x) {
        const double c = x + 0.5;
        const double phi1 = 0.5 * std::erfc(-(c - left) / (sigma * std::sqrt(2.0)));
        const double phi2 = 0.5 * std::erfc(-(c - right) / (sigma * std::sqrt(2.0)));
        shade[std::size_t(x - x0)] = float(0.5 * (phi1 - phi2));
        cover[std::size_t(x - x0)] = float(std::clamp(std::min(x + 1.0, right) - std::max(double(x), left), 0.0, 1.0));
    }
    for (int y = 0; y < h; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = x0; x < x1; ++x) {
            const float s = 1 - shade[std::size_t(x - x0)], c = cover[std::size_t(x - x0)];
            const auto px = [&](int v) { return int(std::lround((v * s) * (1 - c) + 255 * c)); };
            const QRgb p = out[x];
            out[x] = qRgb(px(qRed(p)), px(qGreen(p)), px(qBlue(p)));
        }
    }
    if (layers.labels) {
        QPainter p(&frame);
        if (split > 0.12 && !layers.before.image.isNull()) p.drawImage(layers.before.at, layers.before.image);
        if (split < 0.88 && !layers.after.image.isNull()) p.drawImage(layers.after.at, layers.after.image);
        if (layers.brand && !layers.brand->image.isNull()) p.drawImage(layers.brand->at, layers.brand->image);
    } else if (layers.brand && !layers.brand->image.isNull()) {
        draw(frame, *layers.brand);
    }
}

std::optional<QImage> beforeAfter(const QImage& before, const QImage& after, QSize size, double split, bool labels,
                                  const std::optional<std::string>& brand) {
    auto c = canvas(size);
    if (!c || before.isNull() || after.isNull()) return std::nullopt;
    composeBeforeAfter(*c, before, after, split, beforeAfterLayers(c->size(), labels, brand));
    return c;
}

std::optional<QImage> titleCard(const QImage& image, const std::string& title, const std::string& subtitle,
                                QSize size, const std::optional<std::string>& brand) {
    auto c = canvas(size);
    if (!c || image.isNull()) return std::nullopt;
    const double w = c->width(), h = c->height();
    {
        QPainter p(&*c);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, w, h), image);
        // Darkest at the bottom edge, gone above 42 % of the height.
        QLinearGradient shade(QPointF(0, h), QPointF(0, h - 0.42 * h));
        shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.65f));
        shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
        p.fillRect(QRectF(0, h - 0.42 * h, w, 0.42 * h), shade);
    }
    text(*c, title, w / 11, Weight::heavy, QPointF(w / 14, w / 14 + w / 18), Align::left, Qt::white, 0);
    text(*c, subtitle, w / 30, Weight::medium, QPointF(w / 14 + 4, w / 14), Align::left, QColor::fromRgbF(1, 1, 1, 0.85f), 0);
    if (auto b = brandLayer(c->size(), brand)) draw(*c, *b);
    return c;
}

GridLayout gridLayout(int n, QSizeF size, double aspect, bool title, bool brand) {
    GridLayout g;
    if (n <= 0) return g;
    const double w = size.width(), h = size.height();
    g.titleBand = title ? w / 7 : 0;
    g.bottom = brand ? w / 22 : w / 50;
    g.gap = w / 50;
    g.columns = n == 1 ? 1 : (n <= 4 ? 2 : 3);
    g.rows = (n + g.columns - 1) / g.columns;
    const double a = aspect > 0 && std::isfinite(aspect) ? aspect : 1;
    g.cellWidth = (w - g.gap * (g.columns + 1)) / g.columns;
    g.cellHeight = g.cellWidth / a;
    const double available = (h - g.titleBand) - g.bottom - g.gap * g.rows;
    if (available < g.cellHeight * g.rows) {
        g.cellHeight = available / g.rows;
        g.cellWidth = g.cellHeight * a;
    }
    const double block = g.gap * (g.rows - 1) + g.cellHeight * g.rows;
    const double top = (h - g.titleBand) - ((h - g.titleBand) - g.bottom - block) * 0.5;
    g.labelSize = std::min(w / 22, g.cellWidth / 13);
    for (int i = 0; i < n; ++i) {
        const int row = i / g.columns, column = i % g.columns;
        const int inRow = std::min(n - g.columns * row, g.columns);
        const double x = (w - (g.cellWidth * inRow + g.gap * (inRow - 1))) * 0.5 + (g.gap + g.cellWidth) * column;
        const double y = top - g.cellHeight * (row + 1) - g.gap * row;
        g.cells.emplace_back(x, y, g.cellWidth, g.cellHeight);
    }
    return g;
}

std::optional<QImage> grid(const std::vector<std::pair<std::string, QImage>>& items, QSizeF size,
                           const std::optional<std::string>& title, const std::optional<std::string>& brand) {
    if (items.empty()) return std::nullopt;
    auto c = canvas(size);
    if (!c) return std::nullopt;
    const double w = c->width(), h = c->height();
    const QImage& first = items.front().second;
    const double aspect = double(first.width()) / double(std::max(first.height(), 1));
    // The layout of the canvas actually made (its size truncated to whole pixels).
    const GridLayout g = gridLayout(int(items.size()), QSizeF(w, h), aspect, title.has_value(), brand.has_value());
    c->fill(QColor::fromRgbF(0.07f, 0.07f, 0.07f));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QRectF cell = g.cells[i];
        const QRectF shown(cell.x(), h - cell.y() - cell.height(), cell.width(), cell.height());
        {
            QPainter p(&*c);
            p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            QPainterPath clip;
            clip.setFillRule(Qt::WindingFill);
            clip.addRoundedRect(shown, g.gap * 0.6, g.gap * 0.6);
            p.setClipPath(clip);
            p.drawImage(shown, items[i].second);
        }
        text(*c, items[i].first, g.labelSize, Weight::bold, QPointF(cell.x() + cell.width() / 18, cell.y() + cell.width() / 18),
             Align::left, Qt::white, 0);
    }
    if (title) text(*c, *title, g.titleBand * 0.38, Weight::heavy, QPointF(w * 0.5, h - g.titleBand * 0.68), Align::centre, Qt::white, 0);
    if (auto b = brandLayer(c->size(), brand)) draw(*c, *b);
    return c;
}

double coverHeight(int tiles) {
    if (tiles <= 0) return 0;
    const int columns = tiles == 1 ? 1 : (tiles > 4 ? 3 : 2);
    const int rows = (tiles + columns - 1) / columns;
    const double tile = (2400.0 - 48 * (columns + 1)) / columns;
    return std::min(rows * (tile * 1.25 + 48) + 2400.0 / 7 + 2400.0 / 22, 3600.0);
}

void writeJPEG(const QImage& image, const fs::path& file, double quality) {
    const std::string name = file.filename().string();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    if (!writer.canWrite()) throw QuillfernError("Can't write " + name + ".");
    writer.setQuality(std::clamp(int(std::lround(quality * 100)), 0, 100));
    QImage rgb = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // The pictures are drawn in sRGB: the file says so with the profile every export carries.
    const std::vector<std::uint8_t>& srgb = iccProfile(ColourSpace::sRGB);
    rgb.setColorSpace(QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(srgb.data()), qsizetype(srgb.size()))));
    if (!writer.write(rgb)) throw QuillfernError("Saving " + name + " failed.");
    try {
        writeFileAtomically(file, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const QuillfernError&) {
        throw QuillfernError("Can't write " + name + ".");
    }
}

double sliderSplit(int frame, int frames) {
    const double t = frames > 0 ? double(frame) / double(frames) : 0;
    double p;
    if (t < 0.12) p = 0;
    else if (t < 0.45) p = (t - 0.12) / 0.33;
    else if (t < 0.62) p = 1;
    else if (t < 0.95) p = 1 - (t - 0.62) / 0.33;
    else p = 0;
    return 0.97 - 0.94 * (1 - std::cos(M_PI * p)) / 2;
}

}  // namespace k58::Promo
