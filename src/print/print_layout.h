#pragma once
// How photos are placed on a printed page: a grid of cells with a margin and a gap in
// millimetres, fitted or filled, with or without captions, in Display P3 or converted with
// the soft-proof printer profile. Page geometry is in points (1/72 inch), origin at the
// page's top left, y down. Remembered between print jobs under "print.layout".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "edit/sub_records.h"

namespace k58 {

class DefaultsStore;

inline constexpr double pointsPerMillimetre = 72 / 25.4;

struct PrintLayout {
    enum class Grid { one, two, four, nine, contact };
    static constexpr Grid grids[] = {Grid::one, Grid::two, Grid::four, Grid::nine, Grid::contact};

    Grid grid = Grid::one;
    double margin = 12;  // millimetres on all four sides
    double gap = 6;      // millimetres between neighbouring cells
    bool captions = false;
    bool fill = false;   // cover the cell (cropping) instead of fitting inside it
    bool useProofProfile = false;

    friend bool operator==(const PrintLayout&, const PrintLayout&) = default;

    // "one", "two", "four", "nine", "contact"; none for any other text.
    static std::string_view rawValue(Grid grid);
    static std::optional<Grid> gridNamed(std::string_view raw);
    // "One per page" … "Contact sheet (20)".
    static std::string_view title(Grid grid);
    // (columns, rows) on a portrait page.
    static std::pair<int, int> cells(Grid grid);

    // The cells of one page of `page` points, row by row from the top, left to right. A page
    // wider than tall turns the two grids that are not square (two: 2 × 1, contact: 5 × 4);
    // a square page counts as portrait. Sizes are not clamped: margins larger than the page
    // give cells of negative size. `landscapePhotos` changes nothing.
    std::vector<Rect> cells(Size page, bool landscapePhotos = false) const;

    // The stored form: compact JSON of all six keys; empty when the margin or gap is not a
    // finite number (which cannot be written).
    std::string json() const;
    // Strict: all six keys, each of its own type, and a known grid; none otherwise.
    static std::optional<PrintLayout> decode(std::string_view json);

    // The layout under "print.layout", or the defaults when there is none or it does not read.
    static PrintLayout load(const DefaultsStore& defaults);
    // Stores it under "print.layout"; a layout that cannot be written removes the key.
    void save(DefaultsStore& defaults) const;
};

// ---- the page maths of printing ----

// The pixels photos render at: 300 per inch of the first cell's long side, at most 7000, at
// least 1 (also for cells of no or negative size).
int printPixels(const PrintLayout& layout, Size page);

// The caption strip under a photo: min(12 % of the cell height, 14) points while captions
// are on, else 0; and the caption's font size, max(0.62 × strip, 6) points.
double captionStrip(const PrintLayout& layout, double cellHeight);
double captionFontSize(double strip);

// Where a photo of `aspect` (width / height) lands in `box`: fitted inside it, or filling it
// (and cropped by the box), centred on the axis that does not match.
Rect photoPlacement(const Rect& box, double aspect, bool fill);

// ---- the print sheet ----

// "Print 1 photo", "Print 3 photos".
std::string printSheetTitle(int count);

// The print sheet's small page: the paper (whole sheet, points) scaled to fit `available`
// and centred in it, and one box for each of the first min(cells, count) cells (at least
// one), 88 % of the cell's height while captions are on; in the preview's own units. The
// cells are those of the printable area (`printable`, in points on the paper; the whole
// paper when empty), where printing lays them out; `area` is that area in the preview's
// units and `scale` its units a point.
struct PagePreview {
    Rect paper;
    std::vector<Rect> boxes;
    Rect area;
    double scale = 0;
};
PagePreview pagePreview(const PrintLayout& layout, Size paper, int count, Size available, Rect printable = {});

// Items a page (at least 1) and pages for `items` (at least 1, so nothing prints one blank page).
int cellsPerPage(const PrintLayout& layout, Size page);
int pageCount(int items, int perPage);

}  // namespace k58
