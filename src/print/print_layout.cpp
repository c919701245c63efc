/*
 * Turns a stored layout choice into rectangles on a page, and provides the arithmetic that
 * printing and its preview share. One constant table describes the grids, and the name, title and
 * cell-count lookups all read it. PrintLayout::cells is the centre of the geometry: the render
 * size, the preview and the items per page are all derived from it. Settings go through json and
 * decode on their way to and from the DefaultsStore, and a stored value that fails to decode
 * yields the default layout.
 */
#include "print/print_layout.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/defaults_store.h"
#include "platform/json_text.h"

namespace k58 {

namespace {

constexpr const char* kKey = "print.layout";

// The column and row counts are for a portrait page; PrintLayout::cells swaps them where needed.
// The raw text is what gets saved, so changing it makes layouts stored under the old text load as
// the defaults.
struct GridFacts {
    PrintLayout::Grid grid;
    const char* raw;
    const char* title;
    int cols, rows;
};
constexpr GridFacts kGrids[] = {
    {PrintLayout::Grid::one, "one", "One per page", 1, 1},
    {PrintLayout::Grid::two, "two", "Two per page", 1, 2},
    {PrintLayout::Grid::four, "four", "Four per page", 2, 2},
    {PrintLayout::Grid::nine, "nine", "Nine per page", 3, 3},
    {PrintLayout::Grid::contact, "contact", "Contact sheet (20)", 4, 5},
};

const GridFacts& facts(PrintLayout::Grid g) {
    for (const auto& f : kGrids)
        if (f.grid == g) return f;
    // A value with no row in the table is treated as one per page, so the lookups always have a
    // row to return.
    return kGrids[0];
}

}  // namespace

std::string_view PrintLayout::rawValue(Grid grid) { return facts(grid).raw; }
std::string_view PrintLayout::title(Grid grid) { return facts(grid).title; }
std::pair<int, int> PrintLayout::cells(Grid grid) { return {facts(grid).cols, facts(grid).rows}; }

std::optional<PrintLayout::Grid> PrintLayout::gridNamed(std::string_view raw) {
    for (const auto& f : kGrids)
        if (raw == f.raw) return f.grid;
    return std::nullopt;
}

std::vector<Rect> PrintLayout::cells(Size page, bool) const {
    auto [cols, rows] = cells(grid);
    if (page.height < page.width && (grid == Grid::two || grid == Grid::contact)) std::swap(cols, rows);
    const double m = margin * pointsPerMillimetre, g = gap * pointsPerMillimetre;
    // What is left after two margins and the gaps between cells is shared equally. For "four" on
    // 595 × 842 points, 12 mm is 34.02 and 6 mm is 17.01, so w = (595 − 68.03 − 17.01) / 2 =
    // 254.98, and the second column starts at 34.02 + 254.98 + 17.01 = 306.01.
    const double w = (page.width - 2 * m - g * (cols - 1)) / cols;
    const double h = (page.height - 2 * m - g * (rows - 1)) / rows;
    std::vector<Rect> out;
    out.reserve(std::size_t(cols * rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) out.push_back(Rect{{m + c * (w + g), m + r * (h + g)}, {w, h}});
    return out;
}

std::string PrintLayout::json() const {
    // nlohmann writes NaN and infinity as null, which decode would reject as not a number. The
    // empty string tells save to remove the key instead.
    if (!std::isfinite(margin) || !std::isfinite(gap)) return {};
    nlohmann::json j;
    j["grid"] = std::string(rawValue(grid));
    j["margin"] = margin;
    j["gap"] = gap;
    j["captions"] = captions;
    j["fill"] = fill;
    j["useProofProfile"] = useProofProfile;
    return j.dump();
}

std::optional<PrintLayout> PrintLayout::decode(std::string_view text) {
    const auto j = parseJsonTextOrDiscarded(text);
    if (!j.is_object()) return std::nullopt;
    // The contains test must come first, because operator[] on a const json object requires the
    // key to exist.
    auto has = [&](const char* key, auto test) { return j.contains(key) && test(j[key]); };
    const auto isBool = [](const nlohmann::json& v) { return v.is_boolean(); };
    // Whole numbers count too, so a margin of 12 reads as 12.0.
    const auto isNumber = [](const nlohmann::json& v) { return v.is_number(); };
    if (!has("grid", [](const nlohmann::json& v) { return v.is_string(); }) || !has("margin", isNumber) ||
        !has("gap", isNumber) || !has("captions", isBool) || !has("fill", isBool) || !has("useProofProfile", isBool))
        return std::nullopt;
    const auto grid = gridNamed(j["grid"].get<std::string>());
    if (!grid) return std::nullopt;
    PrintLayout l;
    l.grid = *grid;
    l.margin = j["margin"].get<double>();
    l.gap = j["gap"].get<double>();
    l.captions = j["captions"].get<bool>();
    l.fill = j["fill"].get<bool>();
    l.useProofProfile = j["useProofProfile"].get<bool>();
    return l;
}

PrintLayout PrintLayout::load(const DefaultsStore& defaults) {
    std::string text;
    // Binary data, the form save writes, wins over text. If data is present but doesn't decode,
    // the text form is not tried.
    if (auto data = defaults.data(kKey)) text.assign(data->begin(), data->end());
    else if (auto stored = defaults.text(kKey)) text = *stored;
    else return {};
    return decode(text).value_or(PrintLayout{});
}

void PrintLayout::save(DefaultsStore& defaults) const {
    const std::string text = json();
    if (text.empty()) {
        defaults.remove(kKey);
        return;
    }
    defaults.set(kKey, DefaultsData(text.begin(), text.end()));
}

// The cells of a page are all the same size, so the first one stands for the rest. One per page on
// 595 × 842 with the default margin has a long side of 773.97 points, which gives 773.97 / 72 ×
// 300 = 3224 pixels. The cap takes effect above 1680 points.
int printPixels(const PrintLayout& layout, Size page) {
    const auto cells = layout.cells(page);
    const Rect cell = cells.empty() ? Rect{} : cells.front();
    const double px = std::min(std::max(cell.size.width, cell.size.height) / 72 * 300, 7000.0);
    // A cell of no size (or a margin past the page) still renders a picture, never one of
    // a size that is not a number.
    if (!(px >= 1)) return 1;
    return int(px);
}

// A 100-point cell gets a strip of 12 points; from about 117 points upwards the strip stays at 14.
double captionStrip(const PrintLayout& layout, double cellHeight) {
    return layout.captions ? std::min(0.12 * cellHeight, 14.0) : 0;
}

// A 14-point strip gives 8.68. A strip of 0 still gives 6, so the size alone doesn't tell whether
// captions are on.
double captionFontSize(double strip) { return std::max(0.62 * strip, 6.0); }

// One side keeps the box's length and the other follows from the aspect, so the box height and the
// aspect must not be zero. In a 300 × 200 box at the origin, a square photo fits as 200 × 200 at x
// = 50, or fills as 300 × 300 at y = −50; the negative offset is the part that the caller has to
// clip.
Rect photoPlacement(const Rect& box, double aspect, bool fill) {
    const double b = box.size.width / box.size.height;
    Rect r = box;
    if (!fill) {
        if (aspect > b) {
            r.size.height = box.size.width / aspect;
            r.origin.y = box.origin.y + (box.size.height - r.size.height) / 2;
        } else {
            r.size.width = aspect * box.size.height;
            r.origin.x = box.origin.x + (box.size.width - r.size.width) / 2;
        }
    } else {
        if (aspect > b) {
            r.size.width = aspect * box.size.height;
            r.origin.x = box.origin.x - (r.size.width - box.size.width) / 2;
        } else {
            r.size.height = box.size.width / aspect;
            r.origin.y = box.origin.y - (r.size.height - box.size.height) / 2;
        }
    }
    return r;
}

std::string printSheetTitle(int count) {
    return "Print " + std::to_string(count) + " photo" + (count == 1 ? "" : "s");
}

PagePreview pagePreview(const PrintLayout& layout, Size paper, int count, Size available, Rect printable) {
    PagePreview out;
    // Written as a negated test so that NaN is turned away too; the result then has scale 0 and no
    // boxes.
    if (!(paper.width > 0) || !(paper.height > 0)) return out;
    if (!(printable.size.width > 0) || !(printable.size.height > 0)) printable = Rect{{0, 0}, paper};
    // The tighter direction decides. Paper of 600 × 800 in a space of 300 × 300 gives min(0.375,
    // 0.5) = 0.375, so it is drawn 225 × 300 with 37.5 free on each side.
    const double s = std::min(available.height / paper.height, available.width / paper.width);
    out.scale = s;
    out.paper.size = {paper.width * s, paper.height * s};
    out.paper.origin = {(available.width - out.paper.size.width) / 2, (available.height - out.paper.size.height) / 2};
    out.area = Rect{{out.paper.origin.x + printable.origin.x * s, out.paper.origin.y + printable.origin.y * s},
                    {printable.size.width * s, printable.size.height * s}};
    // The cells are laid out in points and scaled afterwards, so margins and gaps shrink along
    // with the paper.
    const auto cells = layout.cells(printable.size);
    if (cells.empty()) return out;
    const int shown = std::max(std::min(int(cells.size()), count), 1);
    for (int i = 0; i < shown; ++i) {
        const Rect& c = cells[std::size_t(std::min(i, int(cells.size()) - 1))];
        out.boxes.push_back(Rect{{out.area.origin.x + c.origin.x * s, out.area.origin.y + c.origin.y * s},
                                 {c.size.width * s, c.size.height * s * (layout.captions ? 0.88 : 1)}});
    }
    return out;
}

int cellsPerPage(const PrintLayout& layout, Size page) { return std::max(int(layout.cells(page).size()), 1); }

// 21 items at 20 a page is 1.05, rounded up to 2. A perPage below 1 counts as 1, which avoids
// dividing by zero.
int pageCount(int items, int perPage) {
    return std::max(1, int(std::ceil(double(items) / double(std::max(perPage, 1)))));
}

}  // namespace k58
