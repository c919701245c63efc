#pragma once
// Printing: the chosen photos rendered one after another at print resolution, in Display P3
// or converted with an RGB printer profile, and laid out page by page with the print layout
// on a printer (CUPS through Qt Print Support) or into a PDF file.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QImage>
#include <QPageLayout>
#include <QUrl>

#include "edit/sub_records.h"
#include "print/pdf_colour.h"
#include "print/print_layout.h"

class QPainter;
class QPrinter;

namespace k58 {

class Engine;
struct EditSettings;
struct Look;
struct ProofSettings;

// The one font family every printed text is set in (fonts-dejavu-core).
inline constexpr const char* printFontFamily = "DejaVu Sans";

// One rendered photo of a print job: 8-bit RGBA already in its output colour space (no
// colour space attached, so the pixels reach the page as they are; the page's PDF names
// the profile they are in), and its caption.
struct PrintItem {
    QImage image;
    std::string caption;
};

// The caption of a photo: its file name without the extension, then " · " and the look's
// name when it has a look.
std::string printCaption(const QUrl& photo, const Look* look);

// The job's title: the one target's file name without its extension, else "N photos".
std::string printJobTitle(const std::vector<QUrl>& targets);

// The bytes of the printer profile the photos are converted into: the proof settings'
// profile while `useProofProfile` is on, when it reads and is an RGB profile; none in every
// other case, when they are printed in Display P3.
std::optional<std::vector<std::uint8_t>> printProfile(const PrintLayout& layout, const ProofSettings& proof);

// What rendering a job gave: the photos that rendered, in target order, the ones that could
// not be rendered (left out, the others move up), and the colour they are in: the printer
// profile (the page's output intent too) or Display P3.
struct PrintRender {
    std::vector<PrintItem> items;
    std::vector<QUrl> failed;
    bool stopped = false;
    PdfColour colour = pdfColourOf(true);
};

using PrintSettingsOf = std::function<EditSettings(const QUrl&)>;
using PrintLookOf = std::function<std::optional<Look>(const std::optional<std::string>&)>;

// Renders the targets one after another with Engine::processed at printPixels of the page,
// into the colour space printProfile chooses (relative colorimetric with black-point
// compensation into a printer profile). Progress (i + 1) / N after each photo that rendered.
// Runs on the caller's thread (a worker); stops between photos.
PrintRender renderForPrint(const std::vector<QUrl>& targets, const PrintLayout& layout, Size page,
                           const ProofSettings& proof, const PrintSettingsOf& settingsOf, const PrintLookOf& lookOf,
                           const Engine& engine, const std::function<void(double)>& progress,
                           std::stop_token stop = {});

// Where one item lands: its page (from 0), its cell, the box above the caption strip, the
// photo's rectangle (clipped to the box when filling) and the caption strip's height; all in
// points from the printable area's top left.
struct PrintPlacement {
    int page = 0;
    Rect cell, box, photo;
    double caption = 0;
};

// The printable document of one job: the items laid out on pages of the printable area, and
// the colour they are in.
class PrintDocument {
public:
    PrintDocument(std::vector<PrintItem> items, PrintLayout layout, Size page, PdfColour colour = pdfColourOf(true));

    int perPage() const { return perPage_; }
    int pageCount() const;  // at least 1: a job with nothing prints one blank page
    Size page() const { return page_; }
    const std::vector<PrintItem>& items() const { return items_; }
    const PdfColour& colour() const { return colour_; }
    std::vector<PrintPlacement> placements() const;

    // Draws page `index` (from 0) with the painter's units in points from the printable
    // area's top left.
    void drawPage(QPainter& painter, int index) const;

private:
    std::vector<PrintItem> items_;
    PrintLayout layout_;
    Size page_;
    int perPage_ = 1;
    PdfColour colour_;
};

// The printer's margins set to its unprintable edges; the printable area in points, the
// page size a layout is laid out on.
Size useImageableArea(QPrinter& printer);

// Where and how a job prints, as the printer (and its dialog) is set up: read on the
// window's thread, used on any.
struct PrintDestination {
    QPageLayout page;           // the paper, its orientation and the printable area's margins
    int resolution = 1200;      // the printer's dots per inch
    std::filesystem::path file; // a PDF file to save; empty for a queue
    std::string queue;          // the CUPS queue (without an instance's name)
    int copies = 1;
    bool collate = false;
    int duplex = 0;             // QPrinter::DuplexMode
    std::vector<std::pair<std::string, std::string>> options;  // the queue's own, from the dialog
};
PrintDestination printDestination(QPrinter& printer);

// The options a job goes to its queue with, as Qt's own CUPS printing sends them: the paper,
// copies and collation, the sides, landscape, then the dialog's options.
std::vector<std::pair<std::string, std::string>> queueOptions(const PrintDestination& to);

// Prints the document under the title: its pages drawn into a PDF of the destination's page
// and resolution, its pictures marked with the document's colour, then saved as the
// destination's file or sent to its queue. False, with the reason in `why`, when the pages
// cannot be made or sent.
bool printDocument(const PrintDestination& to, const PrintDocument& document, const std::string& title, std::string& why);
// The same with the printer's destination.
bool printDocument(QPrinter& printer, const PrintDocument& document, const std::string& title);

}  // namespace k58
