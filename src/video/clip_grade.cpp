#include "video/clip_grade.h"

#include "engine/engine.h"
#include "engine/geometry.h"
#include "platform/filters.h"

#include <algorithm>
#include <cmath>

namespace k58 {

ClipGrade::ClipGrade(const Engine& engine, SourceInfo info, int orientation, Extent renderSize, EditSettings settings,
                     std::optional<Look> look)
    : engine_(engine), info_(std::move(info)), orientation_(orientation), renderSize_(renderSize),
      settings_(std::move(settings)), look_(std::move(look)) {}

Size ClipGrade::outputSize(const SourceInfo& info, const EditSettings& settings) {
    const CropSettings& crop = settings.crop;
    Size size = info.pixelSize;
    if (crop.quarterTurns % 2 != 0) std::swap(size.width, size.height);
    const Rect keystoned = Geometry::perspectiveFrame(size, crop.vertical, crop.horizontal);
    const Rect straight = Geometry::straightenedFrame(keystoned.size, crop.angle);
    // Outward to whole pixels.
    const double x0 = std::floor(straight.origin.x), y0 = std::floor(straight.origin.y);
    const double W = std::ceil(straight.origin.x + straight.size.width) - x0;
    const double H = std::ceil(straight.origin.y + straight.size.height) - y0;
    Size out{W * crop.rect.size.width, H * crop.rect.size.height};
    if (crop.letterbox && H > 0 && out.height > 0) {
        const double a = W / H;
        if (a < out.width / out.height) out.height = out.width / a;
        else out.width = a * out.height;
    }
    return out;
}

Extent ClipGrade::renderSize(const SourceInfo& info, const EditSettings& settings, std::optional<int> longEdge) {
    Size s = outputSize(info, settings);
    const double larger = std::max(s.width, s.height);
    if (longEdge && larger > *longEdge && larger > 0) {
        const double f = double(*longEdge) / larger;
        s = {s.width * f, s.height * f};
    }
    const auto even = [](double side) {
        const double v = std::isfinite(side) ? std::floor(side / 2) * 2 : 0;
        return int(std::clamp(v, 2.0, 65534.0));
    };
    return {even(s.width), even(s.height)};
}

void ClipGrade::setEdit(EditSettings settings, std::optional<Look> look) {
    std::lock_guard hold(lock_);
    settings_ = std::move(settings);
    look_ = std::move(look);
}

std::pair<EditSettings, std::shared_ptr<const Cubes>> ClipGrade::snapshot() const {
    EditSettings settings;
    std::optional<Look> look;
    ColorKey key;
    {
        std::lock_guard hold(lock_);
        settings = settings_;
        look = look_;
        key = settings.colorKey();
        if (cubes_ && cubeKey_ == key) return {std::move(settings), cubes_};
    }
    // Baked without the lock, so a long bake never holds up a change of the edit; two frames
    // that miss at once may both bake, and the later store wins with its own key.
    auto cubes = std::make_shared<const Cubes>(engine_.cubes(settings, look ? &*look : nullptr, nullptr));
    std::lock_guard hold(lock_);
    cubes_ = cubes;
    cubeKey_ = key;
    ++bakes_;
    return {std::move(settings), std::move(cubes)};
}

int ClipGrade::bakes() const {
    std::lock_guard hold(lock_);
    return bakes_;
}

Extent ClipGrade::workingExtent(Extent shown, const EditSettings& settings) const {
    const Size output = outputSize(info_, settings);
    // A frame the edit does not turn, straighten or crop ends the grade at its own size: graded
    // at the render size itself, no resample follows the grade (a size within a thousandth of
    // it, or an odd side made even, was graded a pixel off and resampled after).
    if (!shown.empty() && output.width == info_.pixelSize.width && output.height == info_.pixelSize.height)
        return renderSize_;
    const double toOutput = output.width > 0 ? renderSize_.width / output.width : 1;
    const double toClip = info_.pixelSize.width > 0 ? info_.pixelSize.width / std::max(shown.width, 1) : 1;
    const double s = toOutput * toClip;
    if (std::fabs(s - 1) <= 0.001 || shown.empty()) return shown;
    return {std::max(1, int(std::lround(shown.width * s))), std::max(1, int(std::lround(shown.height * s)))};
}

Extent ClipGrade::workingExtent(Extent shown) const {
    EditSettings settings;
    {
        std::lock_guard hold(lock_);
        settings = settings_;
    }
    return workingExtent(shown, settings);
}

Image ClipGrade::render(Image frame, double time, std::stop_token stop, bool overCodes) const {
    auto [settings, cubes] = snapshot();
    Image picture = std::move(frame);
    // The whole chain runs at the output's size: the frame is scaled before the render.
    if (const Extent scaled = workingExtent(picture.extent(), settings); scaled != picture.extent()) {
        picture = resampleLanczos(picture, scaled);
        overCodes = false;
    }
    const SourceInfo at = info_.at(time);
    ProcessOptions options;  // every stage, no masks, no overlays
    options.interactive = live_;
    options.tabledLogDecode = tabledLog_ && !live_;
    options.codesBeneath = overCodes && picture.pendingKernelCount() == 1;
    std::optional<Image> graded = engine_.process(std::move(picture), settings, *cubes, at, std::nullopt, options, stop);
    if (!graded || graded->empty()) return {};
    // Rounding of the geometry may leave the picture a pixel off the size every frame has.
    if (graded->extent() != renderSize_) return resampleLanczos(*graded, renderSize_);
    return std::move(*graded);
}

}  // namespace k58
