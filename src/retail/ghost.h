#pragma once
// Ghost mannequin pictures: a garment shot on a mannequin from the front, the mannequin's
// neck cut away so a shot of the inside of the neck shows through the opening, on white.
// Found from both shots' own pixels; the picture is rebuilt from the two shots and eight
// parameters as often as they change. Coordinates have their origin at the top left.
#include <optional>
#include <vector>

#include <QUrl>

#include "platform/image.h"
#include "retail/retail_render.h"

namespace k58 {

struct GhostParams {
    double cx = 0.5;    // the opening's centre across, a share of the front shot's width
    double cy = 0.17;   // and down, a share of its height from the top
    double rx = 0.11;   // half-width of the opening, a share of the width
    double ry = 0.05;   // half-height, a share of the height
    double dx = 0;      // the inside shot moved right, a share of the width
    double dy = 0;      // and down, a share of the height
    double scale = 1;   // the inside shot's extra size
    double shade = 0.25;  // the inside shot darkened: its colour times 1 − shade
    friend bool operator==(const GhostParams&, const GhostParams&) = default;
};

namespace Ghost {

struct Prepared {
    Image front, frontMask;    // the front shot and its garment (grey, 1 on the garment)
    Image inside, insideMask;  // the inside-neck shot and its garment
    ProductBox insideBox;      // the inside garment's box
};

// Finds the garment in both shots (each already rendered with its edit). Throws
// QuillfernError "K-58 couldn't find the garment in the front shot." (or "… inside shot.").
Prepared prepare(const Image& front, const Image& inside);
// The same with the masks given (none: nothing found).
Prepared prepare(const Image& front, std::optional<Image> frontMask, const Image& inside, std::optional<Image> insideMask);

// A first opening over the front garment: centred across its box, 32 % of its width wide,
// its height 0.45 of its width in pixels, its centre 1.1 half-heights below the box's top.
GhostParams guess(const Prepared& shots);

// The picture, at the front shot's size: the front garment outside the opening, the inside
// shot (placed 1.08 times as wide as the opening, its box's top 0.9 half-heights above the
// opening's centre, then moved and sized by the parameters, and shaded) where it shows
// through the opening, and white everywhere else.
Image composite(const Prepared& shots, const GhostParams& params);
// The preview: the picture with a red ring just outside the opening's edge.
Image withGuide(const Image& picture, const GhostParams& params);

// 1 inside the ellipse shrunk by `feather` (a share of its radii), 0 at and beyond it, a
// smooth fall between; radii below a pixel count as one. (x, y) is a pixel's centre.
float ellipse(double x, double y, double cx, double cy, double rx, double ry, double feather);

// The sheet's first choice of shots: front the first selected photo (else the open one),
// inside the second selected (else the first candidate that is not the front).
struct ShotChoice {
    std::optional<QUrl> front, inside;
};
ShotChoice firstShots(const std::vector<QUrl>& photos, const std::vector<QUrl>& selection,
                      const std::optional<QUrl>& open, const std::vector<QUrl>& candidates);
// "shirt-ghost.tif" for "shirt.jpg"; the caption and keywords of the picture.
std::string ghostFileName(const QUrl& front);
std::string ghostCaption(const QUrl& front, const QUrl& inside);
std::vector<std::string> ghostKeywords();

}  // namespace Ghost

}  // namespace k58
