/*
 * Turns chosen photos into printed pages or a saved PDF. renderForPrint makes one 8-bit bitmap per
 * photo and records the colour the bitmaps are in; PrintDocument takes both and works out where
 * each lands. printDocument draws those pages into a first PDF, has writeColouredPdf write a
 * second one carrying the document's colour, then commits that to its place or hands it to CUPS.
 * The bitmaps and the recorded colour must stay in step, since the pixels carry no colour space of
 * their own. Call useImageableArea before printDestination, which copies the page layout it
 * changes.
 */
#include "print/printing.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <cups/cups.h>

#include <QColorSpace>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/icc.h"
#include "platform/lcms_handles.h"
#include "print/proof_settings.h"

namespace k58 {

namespace {

using CloseProfilePrinting = LcmsProfileCloser;
using DeleteTransformPrinting = LcmsTransformDeleter;

// Rows converted at a time, which bounds the float buffer: a photo 6000 pixels wide needs 6000 × 4
// × 64 floats, about 6 MB, whatever its height.
constexpr int kBandPrinting = 64;

// The rendered photo as 8-bit RGBA through the transform from encoded Display P3.
std::optional<QImage> convertedImage(const Image& image, void* transform) {
    // The transform's input side is the Display P3 profile, so the rows must be brought into that
    // encoding before it sees them. A photo 100 rows high goes through as rows 0 to 63, then 64 to
    // 99. None is returned for an empty extent or when the bitmap can't be allocated.
    const Extent size = image.extent();
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    QImage out(size.width, size.height, QImage::Format_RGBA8888);
    if (out.isNull()) return std::nullopt;
    const Image inP3 = Offscreen::inSpace(image, PixelSpace::displayP3);
    std::vector<float> rows(std::size_t(size.width) * 4 * kBandPrinting);
    for (int y0 = 0; y0 < size.height; y0 += kBandPrinting) {
        const int y1 = std::min(size.height, y0 + kBandPrinting);
        inP3.flattenRows(y0, y1, rows.data());
        // NaN and infinite values become 0 before the conversion to 8 bits, where they have no
        // meaningful result.
        for (float& v : rows)
            if (!std::isfinite(v)) v = 0;
        for (int y = y0; y < y1; ++y)
            cmsDoTransform(transform, rows.data() + std::size_t(y - y0) * std::size_t(size.width) * 4, out.scanLine(y),
                           cmsUInt32Number(size.width));
    }
    return out;
}

// The rendered photo as 8-bit Display P3.
std::optional<QImage> displayP3Image(const Image& image) {
    // The bytes arrive with colour multiplied by alpha and are turned into straight alpha at the
    // end, so both conversion paths hand over the same pixel format.
    const Extent size = image.extent();
    if (size.width <= 0 || size.height <= 0) return std::nullopt;
    QImage out(size.width, size.height, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return std::nullopt;
    Offscreen::displayBytes(image, out.bits(), size.width, size.height, std::size_t(out.bytesPerLine()), false, nullptr,
                            PixelSpace::displayP3);
    return out.convertToFormat(QImage::Format_RGBA8888);
}

// A font of `points` points in the painter's units, whatever the resolution of its device.
QFont printFont(QPainter& painter, double points, bool bold = false) {
    // Qt turns a point size into dots by dpi / 72, and drawPages scales the painter by the same
    // factor again, so one of them is divided out here. At 1200 dpi a 10 point font is set as 0.6,
    // which is 10 dots, and the painter's scale makes those 167 dots, or 10 points on paper.
    QFont f(printFontFamily);
    const int dpi = painter.device() ? painter.device()->logicalDpiY() : 72;
    f.setPointSizeF(points * 72.0 / std::max(dpi, 1));
    f.setBold(bold);
    return f;
}

QRectF rectF(const Rect& r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height); }

// A profile's own description, for the page's output condition; "Printer" when it has none.
std::string profileDescription(void* profile) {
    // The returned size counts the closing zero, so only a result above 1 means there is text.
    char text[256] = {};
    if (cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text) > 1 && text[0]) return text;
    return "Printer";
}

// The print engine's property that holds the CUPS options the print dialog set.
constexpr int kCupsOptionsKey = 0xfe00;

// The pages of the document drawn by Qt into a PDF at `writing`.
bool drawPages(const PrintDestination& to, const PrintDocument& document, const std::string& title,
               const std::filesystem::path& writing) {
    // The file, the writer and the painter are declared in the order they depend on one another,
    // so that they are destroyed in reverse: the painter never outlives the writer, nor the writer
    // its file.
    QFile file(QString::fromStdString(writing.string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QPdfWriter writer(&file);
    writer.setCreator("K-58");
    writer.setTitle(QString::fromStdString(title));
    // Resolution and page layout have to be set before the painter begins, as they fix the size of
    // the first page.
    writer.setResolution(to.resolution);
    if (!writer.setPageLayout(to.page)) return false;
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    // PrintDocument draws in points, so one unit becomes resolution / 72 dots: 16.67 at 1200 dpi.
    const double scale = to.resolution / 72.0;
    for (int p = 0; p < document.pageCount(); ++p) {
        // Beginning the painter already opened page 0, so a new page is asked for only from the
        // second on.
        if (p > 0 && !writer.newPage()) {
            painter.end();
            return false;
        }
        // Each page starts from the unscaled state; without the save and restore the scale would
        // multiply from page to page.
        painter.save();
        painter.scale(scale, scale);
        document.drawPage(painter, p);
        painter.restore();
    }
    // Ending the painter writes the rest of the PDF, so the flush and the error check come after
    // it; a full disk may show only here.
    return painter.end() && file.flush() && file.error() == QFileDevice::NoError;
}

// Why a queue took no job. Where the print system gave no reason of its own, the library's
// text is the last system error ("No such file or directory"), which says nothing of the
// printer: the server and the queue are then asked after.
// The reason goes into a sentence of its own ("Couldn't print: REASON."): the server's
// closing full stop goes.
std::string refusal(const std::string& queue) {
    // Copied before anything else, because the connection and the lookup below replace the
    // library's last error.
    std::string said = cupsLastErrorString() ? cupsLastErrorString() : "";
    while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.pop_back();
    // An internal error status marks a failure on the library's side; with any other status the
    // text is taken as the reason.
    if (cupsLastError() != IPP_STATUS_ERROR_INTERNAL && !said.empty()) return said;
    // Waits at most 5000 ms for the server to answer, so a dead one doesn't hold up the job's
    // failure for long.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http) return "the print system isn't answering";
    // The destination found is a copy owned here, so it can be checked after the connection is
    // closed and is then freed.
    cups_dest_t* dest = cupsGetNamedDest(http, queue.c_str(), nullptr);
    httpClose(http);
    if (!dest) return "the printer \u201c" + queue + "\u201d couldn't be found";
    cupsFreeDests(1, dest);
    return said.empty() ? "the print system refused the job" : said;
}

}  // namespace

// Only the last extension goes: "beach.final.jpg" gives "beach.final".
std::string printCaption(const QUrl& photo, const Look* look) {
    std::string caption = std::filesystem::path(fileOnly(photo).toLocalFile().toStdString()).stem().string();
    if (look) caption += " \u00b7 " + look->name;
    return caption;
}

// An empty list gives "0 photos".
std::string printJobTitle(const std::vector<QUrl>& targets) {
    if (targets.size() == 1)
        return std::filesystem::path(fileOnly(targets.front()).toLocalFile().toStdString()).stem().string();
    return std::to_string(targets.size()) + " photos";
}

std::optional<std::vector<std::uint8_t>> printProfile(const PrintLayout& layout, const ProofSettings& proof) {
    if (!layout.useProofProfile || !proof.profilePath) return std::nullopt;
    // The limit is 64 × 1,048,576 bytes; a larger file counts as unreadable and the job falls back
    // to Display P3.
    const FileRead read = readFile(*proof.profilePath, 64ull << 20);
    if (!read) return std::nullopt;
    std::unique_ptr<void, CloseProfilePrinting> h(cmsOpenProfileFromMem(read->data(), cmsUInt32Number(read->size())));
    // The colour space is read from the opened profile, so a CMYK profile chosen for proofing is
    // turned down here: the bitmaps have room for three colours and alpha only.
    if (!h || cmsGetColorSpace(h.get()) != cmsSigRgbData) return std::nullopt;
    return std::vector<std::uint8_t>(read->begin(), read->end());
}

PrintRender renderForPrint(const std::vector<QUrl>& targets, const PrintLayout& layout, Size page,
                           const ProofSettings& proof, const PrintSettingsOf& settingsOf, const PrintLookOf& lookOf,
                           const Engine& engine, const std::function<void(double)>& progress, std::stop_token stop) {
    PrintRender out;
    const int px = printPixels(layout, page);
    // The profile is read once a job; an unusable one gives Display P3.
    std::unique_ptr<void, CloseProfilePrinting> display, printer;
    std::unique_ptr<void, DeleteTransformPrinting> transform;
    if (const auto bytes = printProfile(layout, proof)) {
        const auto& p3 = iccProfile(ColourSpace::displayP3);
        display.reset(cmsOpenProfileFromMem(p3.data(), cmsUInt32Number(p3.size())));
        printer.reset(cmsOpenProfileFromMem(bytes->data(), cmsUInt32Number(bytes->size())));
        if (display && printer)
            transform.reset(cmsCreateTransform(display.get(), TYPE_RGBA_FLT, printer.get(), TYPE_RGBA_8,
                                               INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE));
        // The recorded colour changes only once the transform exists. If either profile fails to
        // open or the transform can't be made, the default Display P3 colour stays, matching what
        // displayP3Image produces.
        if (transform) {
            // The page names the printer's profile for its photos and as what it is made for.
            out.colour.imageProfile.assign(bytes->begin(), bytes->end());
            out.colour.outputIntent = out.colour.imageProfile;
            out.colour.outputName = profileDescription(printer.get());
        }
    }
    const std::size_t n = targets.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Photos already rendered stay in the result when a stop comes, so callers must look at
        // `stopped` before printing the items.
        if (stop.stop_requested()) {
            out.stopped = true;
            return out;
        }
        const QUrl& url = targets[i];
        const EditSettings settings = settingsOf(url);
        const std::optional<Look> look = lookOf(settings.lookID);
        std::optional<Image> image;
        try {
            image = engine.processed(url, settings, look ? &*look : nullptr, double(px), stop);
        } catch (const std::exception&) {
            // A photo that throws is skipped along with its progress step: with four targets and
            // the second failing here, progress reads 0.25, 0.75, 1.
            out.failed.push_back(url);
            continue;
        }
        // No image without an exception is taken as a stop, not as a failed photo, and ends the
        // whole job.
        if (!image) {
            out.stopped = true;
            return out;
        }
        std::optional<QImage> bitmap;
        try {
            if (transform) bitmap = convertedImage(*image, transform.get());
            else bitmap = displayP3Image(*image);
        } catch (const std::exception&) {
            bitmap.reset();
        }
        if (bitmap && !bitmap->isNull()) {
            // Any colour space tag is removed so that Qt has nothing to convert from when it draws
            // the pixels.
            bitmap->setColorSpace(QColorSpace());
            out.items.push_back({std::move(*bitmap), printCaption(url, look ? &*look : nullptr)});
        } else {
            out.failed.push_back(url);
        }
        if (progress) progress(double(i + 1) / double(n));
    }
    return out;
}

PrintDocument::PrintDocument(std::vector<PrintItem> items, PrintLayout layout, Size page, PdfColour colour)
    : items_(std::move(items)), layout_(layout), page_(page), perPage_(cellsPerPage(layout, page)),
      colour_(std::move(colour)) {}

// The qualified name is needed: inside the class, plain pageCount would find this method and not
// the layout's function.
int PrintDocument::pageCount() const { return k58::pageCount(int(items_.size()), perPage_); }

// Placements follow the items one for one, so the same index serves both lists in drawPage. When
// the layout yields no cells the list is empty and pages are drawn blank.
std::vector<PrintPlacement> PrintDocument::placements() const {
    const auto cells = layout_.cells(page_);
    std::vector<PrintPlacement> out;
    for (std::size_t k = 0; k < items_.size() && !cells.empty(); ++k) {
        PrintPlacement p;
        // With 4 cells to a page, item 5 lands on page 5 / 4 = 1, in cell 5 % 4 = 1.
        p.page = int(k / std::size_t(perPage_));
        p.cell = cells[k % std::size_t(perPage_)];
        p.caption = captionStrip(layout_, p.cell.size.height);
        p.box = Rect{p.cell.origin, {p.cell.size.width, p.cell.size.height - p.caption}};
        const QImage& image = items_[k].image;
        // An image without height is divided by 1, not 0.
        const double aspect = double(image.width()) / double(std::max(image.height(), 1));
        p.photo = photoPlacement(p.box, aspect, layout_.fill);
        out.push_back(p);
    }
    return out;
}

void PrintDocument::drawPage(QPainter& painter, int index) const {
    const auto placed = placements();
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const PrintPlacement& p = placed[k];
        if (p.page != index) continue;
        // The clip cuts off what a filling photo has beyond its box. It is undone before the
        // caption is drawn, which lies outside the box and would otherwise vanish.
        painter.save();
        painter.setClipRect(rectF(p.box));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The photo reaches the page as its pixels are, not recompressed as JPEG.
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        painter.drawImage(rectF(p.photo), items_[k].image);
        painter.restore();
        if (p.caption > 0) {
            painter.save();
            painter.setFont(printFont(painter, captionFontSize(p.caption)));
            painter.setPen(QColor(85, 85, 85));
            // The text starts a little below the photo's box: 3 points down for a strip of 20.
            const QRectF strip(p.box.origin.x, p.box.origin.y + p.box.size.height + 0.15 * p.caption, p.box.size.width,
                               p.caption);
            painter.drawText(strip, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(items_[k].caption));
            painter.restore();
        }
    }
}

Size useImageableArea(QPrinter& printer) {
    QPageLayout layout = printer.pageLayout();
    // Units are switched to points first, so that the margins and the area returned are in the
    // unit the layout works in.
    layout.setUnits(QPageLayout::Point);
    layout.setMargins(layout.minimumMargins());
    printer.setPageLayout(layout);
    // The area is read back from the printer, not from the local copy, so it reflects the layout
    // the printer really took.
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    return {area.width(), area.height()};
}

PrintDestination printDestination(QPrinter& printer) {
    PrintDestination to;
    to.page = printer.pageLayout();
    to.resolution = printer.resolution();
    to.file = printer.outputFileName().toStdString();
    // An instance follows the queue's name after a slash: "Office/draft" gives "Office".
    to.queue = printer.printerName().section(u'/', 0, 0).toStdString();
    to.copies = printer.copyCount();
    to.collate = printer.collateCopies();
    to.duplex = int(printer.duplex());
    if (QPrintEngine* engine = printer.printEngine()) {
        const QStringList pairs = engine->property(QPrintEngine::PrintEnginePropertyKey(kCupsOptionsKey)).toStringList();
        // The list holds names and values in turn; an odd one at the end has no value and is
        // dropped.
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            to.options.emplace_back(pairs[i].toStdString(), pairs[i + 1].toStdString());
    }
    return to;
}

std::vector<std::pair<std::string, std::string>> queueOptions(const PrintDestination& to) {
    std::vector<std::pair<std::string, std::string>> o;
    o.emplace_back("media", to.page.pageSize().key().toStdString());
    if (to.copies > 1) o.emplace_back("copies", std::to_string(to.copies));
    if (to.copies > 1 && to.collate) o.emplace_back("Collate", "True");
    const bool portrait = to.page.orientation() == QPageLayout::Portrait;
    switch (QPrinter::DuplexMode(to.duplex)) {
        case QPrinter::DuplexNone: o.emplace_back("sides", "one-sided"); break;
        // Automatic duplex turns over the long edge for portrait pages and the short edge for
        // landscape ones.
        case QPrinter::DuplexAuto: o.emplace_back("sides", portrait ? "two-sided-long-edge" : "two-sided-short-edge"); break;
        case QPrinter::DuplexLongSide: o.emplace_back("sides", "two-sided-long-edge"); break;
        case QPrinter::DuplexShortSide: o.emplace_back("sides", "two-sided-short-edge"); break;
    }
    if (!portrait) o.emplace_back("landscape", "");
    // The dialog's options go last on purpose: cupsAddOption replaces an option of the same name,
    // so a "sides" set in the dialog wins over the one above.
    o.insert(o.end(), to.options.begin(), to.options.end());
    return o;
}

bool printDocument(const PrintDestination& to, const PrintDocument& document, const std::string& title, std::string& why) {
    if (to.file.empty() && to.queue.empty()) {
        why = "no printer is chosen";
        return false;
    }
    try {
        // Qt draws the pages; they are then written again with their pictures' colour. Both
        // files are unnamed until the saved one is put in place: a queue's are never named.
        const std::filesystem::path place = to.file.empty() ? std::filesystem::temp_directory_path() / "k58-print.pdf" : to.file;
        // Both output files must live until the end of the block: the first is read while the
        // second is written, and the second while CUPS sends it.
        OutputFile pages(place);
        if (!drawPages(to, document, title, pages.writingPath())) {
            why = "the pages couldn't be drawn";
            return false;
        }
        OutputFile coloured(place);
        writeColouredPdf(pages.writingPath(), document.colour(), coloured);
        if (!to.file.empty()) {
            coloured.commit();
            return true;
        }
        cups_option_t* options = nullptr;
        int count = 0;
        for (const auto& [name, value] : queueOptions(to)) count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
        const int job = cupsPrintFile(to.queue.c_str(), coloured.writingPath().c_str(), title.c_str(), count, options);
        cupsFreeOptions(count, options);
        // CUPS numbers jobs from 1, and 0 means none was created. The reason is asked for at once,
        // on the same thread, since the library keeps its last error per thread.
        if (job == 0) {
            why = refusal(to.queue);
            return false;
        }
        return true;
    } catch (const QuillfernError& e) {
        why = e.message();
        return false;
    }
}

bool printDocument(QPrinter& printer, const PrintDocument& document, const std::string& title) {
    std::string why;
    // The reason for a failure is dropped here; callers that want to show it use the other
    // overload.
    return printDocument(printDestination(printer), document, title, why);
}

}  // namespace k58
