#pragma once
// The colour volume's pointer input and texts as plain functions over the model: one drag
// that moves a pin, turns the view (or moves the slice) or draws a lasso; a click that pins
// the colour under it; zoom; hover; and the status line's texts.
#include <optional>
#include <string>
#include <vector>

#include "colour/color_cloud.h"
#include "colour/volume_projection.h"
#include "edit/color_edit.h"

namespace k58 {

class ModelState;

namespace VolumeGestures {

constexpr double pitchLow = -1.45;
constexpr double pitchHigh = VolumeProjection::topPitch;

// The cloud point under a view point (5-point box, nearest the viewer); scans without
// allocating.
std::optional<int> hitSample(const ColorCloud* cloud, Point at, const VolumeProjection& projection);
// The colours placed in the volume once per cloud, so that a hover's hit test costs no
// root or power per colour; a damaged colour is placed nowhere (not a number).
std::vector<VolumePoint> volumePoints(const std::vector<Vec3>& labs);
std::optional<int> hitSample(const std::vector<VolumePoint>& points, Point at, const VolumeProjection& projection);
// The pin whose moved colour or centre lies within 14 points, the nearest first.
std::optional<ColorPin> hitPin(const std::vector<ColorPin>& pins, Point at, const VolumeProjection& projection);
// The camera of an orbit drag of (tx, ty) points from the camera at the press.
VolumeCamera orbit(const VolumeCamera& start, double tx, double ty);
// The camera zoomed by a factor from `base`, held within 0.5 … 3.5.
VolumeCamera zoomed(const VolumeCamera& camera, double base, double factor);
// The pin as the tool's drag of (tx, ty) points (y downwards) leaves it, from the pin at
// the press; only the fields the tool moves are written into `pin`.
void movePin(ColorPin& pin, const ColorPin& atPress, PinTool tool, double tx, double ty,
             const VolumeProjection& projection);

}  // namespace VolumeGestures

// The drag under way in one view.
class VolumeDrag {
public:
    enum class Kind { pending, pin, lasso, orbit };

    explicit VolumeDrag(ModelState& model) : model_(model) {}
    // A change of the drag from `start` to `now` (view points), with the frame's projection.
    void change(Point start, Point now, const VolumeProjection& projection);
    void end(const VolumeProjection& projection);
    std::optional<Kind> kind() const { return kind_; }
    const std::vector<Point>& lassoPath() const { return lassoPath_; }

private:
    ModelState& model_;
    std::optional<Kind> kind_;
    Point press;
    Uuid pinID;
    ColorPin pinAtPress;
    std::vector<Point> points_;
    std::vector<Point> lassoPath_;
    VolumeCamera startCamera_;
};

// The status line's hint, the lasso bar's share and the gamut share.
std::string volumeHint(const ModelState& model);
std::string volumeChosenText(const ModelState& model);
std::optional<std::string> volumeOutsideText(const ModelState& model);
// "Colour space: the photo's colours in 3-D, N pins".
std::string volumeAccessibleName(const ModelState& model);

}  // namespace k58
