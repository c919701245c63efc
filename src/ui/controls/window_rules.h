#pragma once
// The main window's choices that need no widget: which panes exist and how wide, what the
// centre shows and which bars sit under it, the header's labels, the file details line,
// the overlays' texts, the photo count that brings the strip up and how a drop is split.
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58 {

struct SourceInfo;

// ---- the panes ----

// The workspace whose own panel replaces the inspector (shoot or output); none for the inspector.
std::optional<Workspace> sidePanelMode(const ModelState& model);

enum class LeftPane { none, compact, looks };
enum class RightPane { none, inspector, shoot, output };

struct PaneLayout {
    bool header = false;   // and its rule
    bool lab = false;      // the Lab fills everything below the header
    bool sidebar = false;  // 228 wide
    LeftPane left = LeftPane::none;
    double leftWidth = 0;  // as stored
    double leftLo = 0, leftHi = 0;
    RightPane right = RightPane::none;
    double rightWidth = 0;  // panelWidth, twice it in spread
    double rightLo = 0, rightHi = 0;
    bool spread = false;
    bool inspectorEnabled = false;
    friend bool operator==(const PaneLayout&, const PaneLayout&) = default;
};
PaneLayout paneLayout(const ModelState& model);

// The width stored in panelWidth for a right panel dragged to `width`: half of it in spread.
double panelWidthFromRight(double width, bool spread);

// "false-dark-true": large text, surround and whether the scheme is dark. The column row is
// built afresh whenever it changes.
std::string rowIdentity(bool largeText, Surround surround, bool dark);

// The photo count growing from below two to two or more brings the strip up.
bool stripComesUp(std::size_t oldCount, std::size_t newCount);

// Dropped files: colour tables (".cube" in any case) and the rest, each in drop order.
struct DropSplit {
    std::vector<QUrl> cubes;
    std::vector<QUrl> others;
};
DropSplit splitDrop(const std::vector<QUrl>& urls);

// ---- the centre ----

enum class MainContent { welcome, grid, survey, referenceAndPhoto, photoAndVolume, photo };
MainContent mainContent(const ModelState& model);

// The colour behind the centre: the window's ground in the grid and without photos, else the surround.
QColor centreGround(const ModelState& model);

bool dialBankShown(const ModelState& model);
bool barRowShown(const ModelState& model);

// The bars under the photo: one of crop, proof and match, or the group of timeline,
// selection bar and strip (or the Photos button in place of a hidden strip).
struct CentreBars {
    enum class Lead { none, crop, proof, match } lead = Lead::none;
    bool timeline = false;
    bool selectionBar = false;
    bool strip = false;
    bool photosButton = false;
    friend bool operator==(const CentreBars&, const CentreBars&) = default;
};
CentreBars centreBars(const ModelState& model);

// ---- the header ----

// The zoom control's second segment: the zoom in whole per cent while zoomed, else "100%".
QString zoomSegmentLabel(ZoomMode zoom, double zoomScale, bool labTakesZoom);
// "Export", or "Export 12" with two or more selected.
QString exportLabel(std::size_t selected);
// The exports indicator's help: "Exports", or "Exporting video 42%".
QString exportsHelp(std::optional<double> videoFraction);
// The overlay menu shows in the shoot workspace and wherever an overlay is on.
bool overlayMenuShown(const ModelState& model, bool overlayOn);
// With a photo open: commits the edit and asks for the export sheet, for the selected
// photos in strip order when two or more are selected and `selectedOnly`, else the open one.
void requestExport(ModelState& model, bool selectedOnly);

// ---- the file info line ----

// The file name shown: the last part of the photo's path.
QString fileTitle(const std::optional<QUrl>& url);
// The camera label and the cropped frame's "W × H" (left out while W rounds to 0), joined by " · ".
std::string fileDetails(const std::optional<SourceInfo>& info, Size frame, const Rect& crop);
std::string fileDetails(const ModelState& model);

// ---- the overlays ----

bool loadingCardShown(const ModelState& model);
// "Importing 10 of 40".
QString importText(const Progress& progress);
// The bar's filled share; 0 for a total below 1.
double importFraction(const Progress& progress);

// ---- watching the model ----

// Calls `refresh` once now and after every write to any of `props`, while `owner` exists.
void watchModel(ModelState& model, QObject* owner, std::initializer_list<ModelRow> props,
                std::function<void()> refresh);

}  // namespace k58
