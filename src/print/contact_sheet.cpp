#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <QColorSpace>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <tbb/task_group.h>
#include <tbb/task_arena.h>

#include "edit/photo_url.h"
#include "library/photo_library.h"
#include "platform/error.h"
#include "platform/files.h"
#include "print/pdf_colour.h"
#include "print/printing.h"
#include "print/proofing.h"

namespace k58::Proofing {

namespace {

// Thumbnails rendered ahead of the drawing: enough to keep the cores busy, few enough that
// the sources decoded at once stay small.
int renderedAtOnce() { return std::clamp(2 * tbb::this_task_arena::max_concurrency(), 2, 16); }

QFont sheetFont(double points, bool bold) {
    QFont f(printFontFamily);
    f.setPointSizeF(points);  // the writer works at 72 dots per inch: points are its units
    f.setBold(bold);
    return f;
}

// The watermark in the photo's bottom left corner: white at 55 %, as the text it is (a
// reader finds it), over a thin dark outline so that it shows on white photos too.
void drawWatermark(QPainter& painter, const QRectF& photo, const std::string& text) {
    const QFont font = sheetFont(std::max(0.07 * photo.width(), 7.0), true);
    const QPointF at(photo.left() + 4, photo.bottom() - 4);
    const QString words = QString::fromStdString(text);
    QPainterPath outline;
    outline.addText(at, font, words);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor dark(0, 0, 0);
    dark.setAlphaF(0.5f);
    painter.strokePath(outline, QPen(dark, std::max(0.08 * font.pointSizeF(), 0.6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QColor white(255, 255, 255);
    white.setAlphaF(0.55f);
    painter.setPen(white);
    painter.setFont(font);
    painter.drawText(at, words);
    painter.restore();
}

}  // namespace

int SheetGeometry::pages(int items) const {
    return std::max(1, (items + perPage() - 1) / perPage());
}

SheetGeometry sheetGeometry(const ProofOptions& o) {
    SheetGeometry g;
    if (o.letter) g.width = 612, g.height = 792;
    g.columns = std::max(o.columns, 1);
    g.cell = (g.width - 72 - (g.columns - 1) * 10.0) / g.columns;
    g.image = 0.75 * g.cell;
    g.caption = o.names || o.ratings ? 16 : 0;
    g.pitch = g.caption + g.image + 10;
    g.rows = std::max(int((g.height - 72 - 40 + 10) / g.pitch), 1);
    return g;
}

std::string sheetCaption(const ProofItem& item, const ProofOptions& o) {
    std::string caption;
    if (o.names) caption = std::filesystem::path(fileOnly(item.url).toLocalFile().toStdString()).filename().string();
    if (const long long copy = copyNumber(item.url); copy > 0) caption += " (" + std::to_string(copy + 1) + ")";
    if (o.ratings && item.rating > 0) {
        if (!caption.empty()) caption += "  ";
        for (int i = 0; i < item.rating && i < 100; ++i) caption += "\u2605";
    }
    return caption;
}

bool contactSheet(const std::vector<ProofItem>& items, const ProofOptions& options, const Engine& engine,
                  const std::filesystem::path& to, const std::function<void(double)>& progress,
                  std::stop_token stop) {
    const SheetGeometry g = sheetGeometry(options);
    const double W = g.width, H = g.height;
    std::optional<OutputFile> output;
    QFile file;
    try {
        output.emplace(to);
    } catch (const QuillfernError&) {
        throw QuillfernError("Couldn't write the PDF.");
    }
    if (!file.open(output->fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw QuillfernError("Couldn't write the PDF.");

    QPdfWriter writer(&file);
    writer.setResolution(72);
    writer.setCreator("K-58");
    writer.setTitle(QString::fromStdString(options.title));
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(W, H), QPageSize::Point), QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(&writer)) throw QuillfernError("Couldn't write the PDF.");

    const int total = int(items.size()), pages = g.pages(total);
    const QColor darkGrey(85, 85, 85);
    auto startPage = [&](int page) {
        painter.setPen(Qt::black);
        painter.setFont(sheetFont(15, true));
        painter.drawText(QPointF(36, 36 + 14), QString::fromStdString(options.title));
        painter.setPen(darkGrey);
        painter.setFont(sheetFont(9, false));
        painter.drawText(QPointF(W - 36 - 110, 36 + 12),
                         QString("%1 photos \u00b7 page %2 of %3").arg(total).arg(page).arg(pages));
    };

    // Thumbnails render ahead on the workers while this thread draws them in order, so the
    // drawing (and the PDF's compression of each picture) overlaps the rendering.
    const int ahead = renderedAtOnce();
    std::vector<std::optional<QImage>> thumbs(static_cast<std::size_t>(total));
    std::vector<char> ready(std::size_t(total), 0);
    std::mutex lock;
    std::condition_variable arrived;
    tbb::task_group workers;
    // With one thread in the arena no worker would ever take a queued render while this thread
    // waits for it, so each renders here instead.
    const bool alone = tbb::this_task_arena::max_concurrency() <= 1;
    auto renderOne = [&](int i) {
        std::optional<QImage> t;
        try {
            if (!stop.stop_requested()) {
                const ProofItem& item = items[std::size_t(i)];
                t = PhotoLibrary::editedThumbnail(item.url, item.settings, item.look ? &*item.look : nullptr, engine, 900);
                // The page marks its pictures as sRGB.
                if (t && !t->isNull()) {
                    if (!t->colorSpace().isValid()) t->setColorSpace(QColorSpace(QColorSpace::DisplayP3));
                    t->convertToColorSpace(QColorSpace(QColorSpace::SRgb));
                } else {
                    t.reset();
                }
            }
        } catch (...) {
            // A render that failed leaves its cell empty; the drawing thread waits for every cell.
            t.reset();
        }
        std::lock_guard held(lock);
        thumbs[std::size_t(i)] = std::move(t);
        ready[std::size_t(i)] = 1;
        arrived.notify_all();
    };
    auto render = [&](int i) {
        if (alone)
            renderOne(i);
        else
            workers.run([&renderOne, i] { renderOne(i); });
    };
    for (int i = 0; i < std::min(total, ahead); ++i) render(i);
    struct Joined {
        tbb::task_group& group;
        ~Joined() {
            try {
                group.wait();
            } catch (...) {
                // A render that failed left its cell empty already.
            }
        }
    } joined{workers};
    for (int i = 0; i < total; ++i) {
        std::optional<QImage> thumb;
        {
            std::unique_lock held(lock);
            arrived.wait(held, [&] { return ready[std::size_t(i)] != 0; });
            thumb = std::move(thumbs[std::size_t(i)]);
        }
        if (i + ahead < total) render(i + ahead);
        if (stop.stop_requested()) {
            workers.wait();
            painter.end();
            return false;
        }
        const int slot = i % g.perPage();
        if (slot == 0) {
            if (i > 0) writer.newPage();
            startPage(i / g.perPage() + 1);
        }
        const int row = slot / g.columns, column = slot % g.columns;
        const double x = 36 + column * (g.cell + 10);
        const double top = 36 + 40 + row * g.pitch;  // the cell's top, from the page's top
        if (thumb) {
            const double iw = thumb->width(), ih = thumb->height();
            const double s = std::min(g.cell / iw, g.image / ih);
            const QRectF drawn(x + (g.cell - s * iw) / 2, top + (g.image - s * ih) / 2, s * iw, s * ih);
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(drawn, *thumb);
            painter.restore();
            if (!options.watermark.empty()) drawWatermark(painter, drawn, options.watermark);
        }
        const std::string caption = sheetCaption(items[std::size_t(i)], options);
        if (!caption.empty()) {
            painter.setPen(darkGrey);
            painter.setFont(sheetFont(7.5, false));
            painter.drawText(QPointF(x, top + g.image + 11), QString::fromStdString(caption));
        }
        if (progress) progress(double(i + 1) / double(total));
    }
    if (!painter.end() || !file.flush() || file.error() != QFileDevice::NoError) throw QuillfernError("Couldn't write the PDF.");
    file.close();
    // Qt's pages, written again with each thumbnail marked as the sRGB it is.
    try {
        writeColouredPdf(output->writingPath(), pdfColourOf(false), to);
    } catch (const QuillfernError&) {
        throw QuillfernError("Couldn't write the PDF.");
    }
    return true;
}

}  // namespace k58::Proofing
