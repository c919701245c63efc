/*
 * Derives what the main window shows from the model's current state. Most functions only read the
 * model and return a value, so callers can compare results and rebuild only on a change. The grid,
 * survey and crop modes recur as conditions, and where several states hold at once the order of
 * the tests decides which one wins. requestExport() is the one that writes to the model, and
 * watchModel() ties a refresh function to model rows.
 */
#include "ui/controls/window_rules.h"
#include "model/edit_model.h"
#include "model/colour_calls.h"
#include "model/snapshots_calls.h"
#include "engine/source_info.h"
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/studio_calls.h"
#include "model/export_calls.h"
#include "model/library_model_calls.h"

#include "ui/controls/binding.h"
#include "ui/controls/vocabularies.h"
#include "ui/controls/photo_geometry.h"
#include "ui/controls/theme.h"

#include <QFileInfo>

#include <cmath>
#include <memory>

namespace k58 {

std::optional<Workspace> sidePanelMode(const ModelState& model) {
    // The grid hides the shoot and output panels even while the panel mode still names one of
    // them.
    if (library_model_calls::gridMode(model)) return std::nullopt;
    Workspace w = core_calls::panelMode(model);
    if (w == Workspace::shoot || w == Workspace::output) return w;
    return std::nullopt;
}

PaneLayout paneLayout(const ModelState& m) {
    PaneLayout p;
    p.header = core_calls::showUI(m);
    p.lab = core_calls::showUI(m) && !library_model_calls::gridMode(m) && core_calls::panelMode(m) == Workspace::looks;
    // The Lab takes the whole area below the header, so the sidebar, columns and spread keep their
    // defaults.
    if (p.lab) return p;
    p.sidebar = core_calls::showUI(m) && core_calls::showSidebar(m);
    const bool columns = core_calls::showUI(m) && !core_calls::photos(m).empty();
    const auto side = sidePanelMode(m);
    const bool compact = core_calls::layout(m) == WindowLayout::compact;
    // Set before the test for columns, so spread can be true even with no photos. A shoot or
    // output panel switches it off, which also returns the right panel to its single width.
    p.spread = core_calls::layout(m) == WindowLayout::spread && !side;
    if (!columns) return p;
    if (compact) {
        p.left = LeftPane::compact;
        p.leftWidth = core_calls::panelWidth(m);
        p.leftLo = 300, p.leftHi = 520;
    } else if (core_calls::showLookColumn(m)) {
        p.left = LeftPane::looks;
        p.leftWidth = core_calls::lookWidth(m);
        p.leftLo = 240, p.leftHi = 400;
    }
    // The compact layout puts its panel on the left and has a right pane only for shoot or output.
    if (!compact || side) {
        p.right = !side ? RightPane::inspector : *side == Workspace::shoot ? RightPane::shoot : RightPane::output;
        // The stored width is for a single panel. In spread, a stored 320 becomes 640, within
        // limits of 600 to 1040; panelWidthFromRight() halves a dragged width again before it is
        // stored.
        p.rightWidth = p.spread ? core_calls::panelWidth(m) * 2 : core_calls::panelWidth(m);
        p.rightLo = p.spread ? 600 : 300;
        p.rightHi = p.spread ? 1040 : 520;
        p.inspectorEnabled = core_calls::hasPhoto(m);
    }
    return p;
}

double panelWidthFromRight(double width, bool spread) { return spread ? width * 0.5 : width; }

std::string rowIdentity(bool largeText, Surround surround, bool dark) {
    return std::string(largeText ? "true" : "false") + "-" + std::string(rawValue(surround)) + "-" + (dark ? "true" : "false");
}

// True for 1 to 2 or 0 to 5, but not for 2 to 3, so adding to a set that already had two photos
// does not bring the strip up again.
bool stripComesUp(std::size_t oldCount, std::size_t newCount) { return newCount > 1 && oldCount < 2; }

DropSplit splitDrop(const std::vector<QUrl>& urls) {
    DropSplit out;
    for (const QUrl& u : urls) {
        // Only the part after the last dot is compared, so "look.v2.CUBE" counts as a cube.
        bool cube = QFileInfo(u.path()).suffix().compare(QStringLiteral("cube"), Qt::CaseInsensitive) == 0;
        (cube ? out.cubes : out.others).push_back(u);
    }
    return out;
}

// The first match wins: no photos, then the grid, then a survey. Crop mode skips both the
// reference and the volume views, so the photo being cropped has the centre to itself.
MainContent mainContent(const ModelState& m) {
    if (core_calls::photos(m).empty()) return MainContent::welcome;
    if (library_model_calls::gridMode(m)) return MainContent::grid;
    if (!core_calls::surveyURLs(m).empty()) return MainContent::survey;
    if (core_calls::referencePhoto(m) && !core_calls::cropMode(m)) return MainContent::referenceAndPhoto;
    if (colour_calls::volumeExpanded(m) && core_calls::tab(m) == PanelTab::colour && !core_calls::cropMode(m)) return MainContent::photoAndVolume;
    return MainContent::photo;
}

// The flag is true only when photos exist and the grid is closed, that is, when the surround
// applies.
QColor centreGround(const ModelState& m) { return surroundColour(core_calls::surround(m), !library_model_calls::gridMode(m) && !core_calls::photos(m).empty()); }

bool dialBankShown(const ModelState& m) {
    return core_calls::showUI(m) && core_calls::layout(m) == WindowLayout::dials && core_calls::hasPhoto(m) && !library_model_calls::gridMode(m) &&
           core_calls::surveyURLs(m).empty() && !core_calls::cropMode(m) && !sidePanelMode(m);
}

bool barRowShown(const ModelState& m) {
    return core_calls::showUI(m) && !library_model_calls::gridMode(m) && core_calls::surveyURLs(m).empty() && !core_calls::photos(m).empty();
}

// Crop comes before proof, and proof before match. Each returns at once, so a lead bar never
// appears together with the timeline, selection bar, strip or Photos button.
CentreBars centreBars(const ModelState& m) {
    CentreBars b;
    if (!barRowShown(m)) return b;
    if (core_calls::cropMode(m)) {
        b.lead = CentreBars::Lead::crop;
        return b;
    }
    if (studio_calls::proofing(m)) {
        b.lead = CentreBars::Lead::proof;
        return b;
    }
    if (snapshots_calls::matchSessionOpen(m)) {
        b.lead = CentreBars::Lead::match;
        return b;
    }
    b.timeline = core_calls::info(m) && core_calls::info(m)->isVideo;
    // Needs two selected photos and a visible strip; hiding the strip hides this bar as well.
    b.selectionBar = core_calls::selection(m).size() >= 2 && core_calls::showStrip(m);
    b.strip = core_calls::showStrip(m);
    b.photosButton = !core_calls::showStrip(m);
    return b;
}

QString zoomSegmentLabel(ZoomMode zoom, double zoomScale, bool labTakesZoom) {
    if (labTakesZoom || zoom != ZoomMode::actual) return QStringLiteral("100%");
    return QString::number(static_cast<long long>(std::round(zoomScale * 100))) + QLatin1Char('%');
}

QString exportLabel(std::size_t selected) {
    return selected < 2 ? QStringLiteral("Export") : QStringLiteral("Export %1").arg(selected);
}

QString exportsHelp(std::optional<double> videoFraction) {
    if (!videoFraction) return QStringLiteral("Exports");
    // Cuts off rather than rounds, so 0.999 reads 99% and 100% appears only at the full amount.
    // The finite check must come before the cast, as converting NaN or infinity to an integer is
    // undefined.
    double pc = std::trunc(*videoFraction * 100);
    if (!std::isfinite(pc)) pc = 0;
    return QStringLiteral("Exporting video %1%").arg(static_cast<long long>(pc));
}

bool overlayMenuShown(const ModelState& m, bool overlayOn) {
    // The grid counts as the library whatever the panel mode is, so a shoot mode left underneath
    // does not bring up the menu.
    Workspace w = library_model_calls::gridMode(m) ? Workspace::library : core_calls::panelMode(m);
    return w == Workspace::shoot || overlayOn;
}

void requestExport(ModelState& m, bool selectedOnly) {
    auto current = core_calls::currentURL(m);
    if (!current) return;
    // Pending edits are committed before the request is set, so whatever reacts to the request
    // finds them in the model.
    core_calls::editModel(m).commit();
    ExportRequest r;
    if (selectedOnly && core_calls::selection(m).size() >= 2) {
        // Walks the photos rather than the selection, which gives the URLs in the order of the
        // photo list.
        for (const PhotoItem& p : core_calls::photos(m))
            if (core_calls::selection(m).count(p.url)) r.urls.push_back(p.url);
    } else {
        r.urls.push_back(*current);
    }
    export_calls::setExportRequest(m, std::move(r));
}

QString fileTitle(const std::optional<QUrl>& url) {
    if (!url) return {};
    return url->fileName();
}

std::string fileDetails(const std::optional<SourceInfo>& info, Size frame, const Rect& crop) {
    std::vector<std::string> parts;
    if (info && !info->camera.empty()) parts.push_back(cameraLabel(info->camera));
    // The crop is a fraction of the frame: 6000 × 4000 with a crop of 0.5 by 1 gives "3000 ×
    // 4000".
    long long w = std::llround(frame.width * crop.size.width);
    long long h = std::llround(frame.height * crop.size.height);
    // A clip's facts name its own size already; only a cropped one says what it is cut to.
    const bool clipWhole = info && info->isVideo && !info->camera.empty() && w == std::llround(frame.width) &&
                           h == std::llround(frame.height);
    if (w > 0 && !clipWhole) parts.push_back(std::to_string(w) + " \u00d7 " + std::to_string(h));
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += " \u00b7 ";
        out += p;
    }
    return out;
}

std::string fileDetails(const ModelState& m) { return fileDetails(core_calls::info(m), core_calls::frameSize(m), core_calls::setting::crop(m).rect); }

// Only for the first photo to load: once a photo is open, loading another does not bring up the
// card.
bool loadingCardShown(const ModelState& m) { return core_calls::isLoading(m) && !core_calls::hasPhoto(m) && !core_calls::photos(m).empty(); }

QString importText(const Progress& p) { return QStringLiteral("Importing %1 of %2").arg(p.done).arg(p.total); }

double importFraction(const Progress& p) {
    if (p.total < 1) return 0;
    // The clamp keeps the bar within its ends if the done count passes the total.
    return std::clamp(double(p.done) / p.total, 0.0, 1.0);
}

void watchModel(ModelState& model, QObject* owner, std::initializer_list<ModelRow> props,
                std::function<void()> refresh) {
    // Each row's callback shares this one function and flag, which live as long as a callback
    // still holds them.
    auto shared = std::make_shared<std::function<void()>>(std::move(refresh));
    auto started = std::make_shared<bool>(false);
    for (ModelRow p : props)
        ModelBinder::of(model).watch(owner, p, [shared, started] {
            // Calls made while the rows are still being registered are dropped. The flag is then
            // set and refresh runs once, so the owner starts with a single refresh however many
            // rows it watches.
            if (*started) (*shared)();
        });
    *started = true;
    (*shared)();
}

}  // namespace k58
