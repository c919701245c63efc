#include "ui/controls/window_rules.h"
#include "model/edit_model.h"
#include "model/colour_calls.h"
#include "model/snapshots_calls.h"
#include "model/model_state.h"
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
    if (library_model_calls::gridMode(model)) return std::nullopt;
    Workspace w = model.panelMode();
    if (w == Workspace::shoot || w == Workspace::output) return w;
    return std::nullopt;
}

PaneLayout paneLayout(const ModelState& m) {
    PaneLayout p;
    p.header = m.showUI();
    p.lab = m.showUI() && !library_model_calls::gridMode(m) && m.panelMode() == Workspace::looks;
    if (p.lab) return p;
    p.sidebar = m.showUI() && m.showSidebar();
    const bool columns = m.showUI() && !m.photos().empty();
    const auto side = sidePanelMode(m);
    const bool compact = m.layout() == WindowLayout::compact;
    p.spread = m.layout() == WindowLayout::spread && !side;
    if (!columns) return p;
    if (compact) {
        p.left = LeftPane::compact;
        p.leftWidth = m.panelWidth();
        p.leftLo = 300, p.leftHi = 520;
    } else if (m.showLookColumn()) {
        p.left = LeftPane::looks;
        p.leftWidth = m.lookWidth();
        p.leftLo = 240, p.leftHi = 400;
    }
    if (!compact || side) {
        p.right = !side ? RightPane::inspector : *side == Workspace::shoot ? RightPane::shoot : RightPane::output;
        p.rightWidth = p.spread ? m.panelWidth() * 2 : m.panelWidth();
        p.rightLo = p.spread ? 600 : 300;
        p.rightHi = p.spread ? 1040 : 520;
        p.inspectorEnabled = m.hasPhoto();
    }
    return p;
}

double panelWidthFromRight(double width, bool spread) { return spread ? width * 0.5 : width; }

std::string rowIdentity(bool largeText, Surround surround, bool dark) {
    return std::string(largeText ? "true" : "false") + "-" + std::string(rawValue(surround)) + "-" + (dark ? "true" : "false");
}

bool stripComesUp(std::size_t oldCount, std::size_t newCount) { return newCount > 1 && oldCount < 2; }

DropSplit splitDrop(const std::vector<QUrl>& urls) {
    DropSplit out;
    for (const QUrl& u : urls) {
        bool cube = QFileInfo(u.path()).suffix().compare(QStringLiteral("cube"), Qt::CaseInsensitive) == 0;
        (cube ? out.cubes : out.others).push_back(u);
    }
    return out;
}

MainContent mainContent(const ModelState& m) {
    if (m.photos().empty()) return MainContent::welcome;
    if (library_model_calls::gridMode(m)) return MainContent::grid;
    if (!m.surveyURLs().empty()) return MainContent::survey;
    if (m.referencePhoto() && !m.cropMode()) return MainContent::referenceAndPhoto;
    if (colour_calls::volumeExpanded(m) && m.tab() == PanelTab::colour && !m.cropMode()) return MainContent::photoAndVolume;
    return MainContent::photo;
}

QColor centreGround(const ModelState& m) { return surroundColour(m.surround(), !library_model_calls::gridMode(m) && !m.photos().empty()); }

bool dialBankShown(const ModelState& m) {
    return m.showUI() && m.layout() == WindowLayout::dials && m.hasPhoto() && !library_model_calls::gridMode(m) &&
           m.surveyURLs().empty() && !m.cropMode() && !sidePanelMode(m);
}

bool barRowShown(const ModelState& m) {
    return m.showUI() && !library_model_calls::gridMode(m) && m.surveyURLs().empty() && !m.photos().empty();
}

CentreBars centreBars(const ModelState& m) {
    CentreBars b;
    if (!barRowShown(m)) return b;
    if (m.cropMode()) {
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
    b.timeline = m.info() && m.info()->isVideo;
    b.selectionBar = m.selection().size() >= 2 && m.showStrip();
    b.strip = m.showStrip();
    b.photosButton = !m.showStrip();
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
    double pc = std::trunc(*videoFraction * 100);
    if (!std::isfinite(pc)) pc = 0;
    return QStringLiteral("Exporting video %1%").arg(static_cast<long long>(pc));
}

bool overlayMenuShown(const ModelState& m, bool overlayOn) {
    Workspace w = library_model_calls::gridMode(m) ? Workspace::library : m.panelMode();
    return w == Workspace::shoot || overlayOn;
}

void requestExport(ModelState& m, bool selectedOnly) {
    auto current = m.currentURL();
    if (!current) return;
    m.editModel().commit();
    ExportRequest r;
    if (selectedOnly && m.selection().size() >= 2) {
        for (const PhotoItem& p : m.photos())
            if (m.selection().count(p.url)) r.urls.push_back(p.url);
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

std::string fileDetails(const ModelState& m) { return fileDetails(m.info(), m.frameSize(), m.settings().crop.rect); }

bool loadingCardShown(const ModelState& m) { return m.isLoading() && !m.hasPhoto() && !m.photos().empty(); }

QString importText(const Progress& p) { return QStringLiteral("Importing %1 of %2").arg(p.done).arg(p.total); }

double importFraction(const Progress& p) {
    if (p.total < 1) return 0;
    return std::clamp(double(p.done) / p.total, 0.0, 1.0);
}

void watchModel(ModelState& model, QObject* owner, std::initializer_list<ModelRow> props,
                std::function<void()> refresh) {
    auto shared = std::make_shared<std::function<void()>>(std::move(refresh));
    auto started = std::make_shared<bool>(false);
    for (ModelRow p : props)
        ModelBinder::of(model).watch(owner, p, [shared, started] {
            if (*started) (*shared)();
        });
    *started = true;
    (*shared)();
}

}  // namespace k58
