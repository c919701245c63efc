#pragma once
// The writers of client proofs: the contact-sheet PDF and the web gallery folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "print/client_proof.h"

namespace k58 {

class Engine;

namespace Proofing {

// ---- contact sheet ----

// The page geometry of a contact sheet, in points (origin at the page's bottom left).
struct SheetGeometry {
    double width = 595, height = 842;  // A4, or US Letter 612 × 792
    int columns = 4;                   // at least 1
    double cell = 0;                   // cell width
    double image = 0;                  // image height: 3/4 of the cell width
    double caption = 0;                // the caption band: 16 with names or ratings, else 0
    double pitch = 0;                  // caption + image + 10
    int rows = 1;                      // rows a page, at least 1
    int perPage() const { return rows * columns; }
    int pages(int items) const;
};
SheetGeometry sheetGeometry(const ProofOptions& options);

// The caption under a photo: its file name with the extension (names on), " (N + 1)" for
// virtual copy N, then two spaces and a star per rating (ratings on, rating above 0).
std::string sheetCaption(const ProofItem& item, const ProofOptions& options);

// Writes the contact sheet at `to`: a title and "N photos · page p of P" on every page and
// the photos' edited thumbnails (at most 900 pixels, fitted to their cells) with captions
// and the watermark, each thumbnail marked as the sRGB it is (an ICC-based picture) and the
// document titled with the options' title. Thumbnails render several at once and are drawn in list order; a
// photo that does not render leaves its cell empty. The file is written under a temporary
// name and moved into place. Progress (i + 1) / N after each photo is drawn, from the
// calling thread. Throws QuillfernError("Couldn't write the PDF.") when the file cannot be
// made; a stopped sheet returns false and leaves nothing.
bool contactSheet(const std::vector<ProofItem>& items, const ProofOptions& options, const Engine& engine,
                  const std::filesystem::path& to, const std::function<void(double)>& progress,
                  std::stop_token stop = {});

// ---- web gallery ----

// The gallery's file of photo `index` (from 0): "%03d-", the base name with every character
// that is not a letter, mark, digit, "-" or "_" made "-", ".jpg".
std::string galleryFileName(std::size_t index, const QUrl& photo);

// The page: a grid of the thumbnails, a viewer of the full-size photos, hearts the client
// picks with (kept in the browser under "picks:" + the title) and "Copy my picks", which
// copies the picked photo names one a line. Loads nothing from outside its folder. The title
// is escaped for the page; the names are escaped for a script string, so they reach the
// copied list exactly as given. `entries` are (file name, photo name) pairs; an entry with no
// file name is a photo missing from the gallery, shown as a named gap the viewer passes over.
std::string html(const std::string& title, const std::vector<std::pair<std::string, std::string>>& entries);

// A photo a proof could not show: its place is kept, under its name.
struct ProofGap {
    QUrl url;
    std::string reason;  // the error's sentence
};

// Writes the gallery at `folder`: "photos/" (sRGB JPEG, 2048 px, quality 0.86, with the
// watermark bottom right), "thumbs/" (600 px, quality 0.8, no watermark) and "index.html".
// The folder is made whole beside its place and put there at the end (in place of an
// earlier one there: the caller decides it may go), so a gallery that fails or is stopped
// leaves nothing. Photos export several at once; progress (done / N) after each photo's pair
// of files, one call at a time, from the workers. A photo that cannot be exported becomes a
// gap of the page, under its name, and is returned with its reason; the gallery is finished
// without it. Throws QuillfernError when the folder cannot be made or no photo at all could
// be exported (the first one's reason). A stopped gallery returns none.
std::optional<std::vector<ProofGap>> webGallery(const std::vector<ProofItem>& items, const ProofOptions& options,
                                                const Engine& engine, const std::filesystem::path& folder,
                                                const std::function<void(double)>& progress,
                                                std::stop_token stop = {});

}  // namespace Proofing
}  // namespace k58
