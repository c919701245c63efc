#pragma once
// One render of the window's preview, asked of the engine as a request: the display base (the
// proxy scaled to the display and its found masks refined against it, unless the caller holds
// one still), the colour cubes (unless held), the colour range to keep (a lasso's cube, or a
// pin's range cube the engine makes and keeps), the edit processed, and the picture finished
// for the screen: the dust view, rendered once, the soft proof's cube applied last.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "edit/color_edit.h"
#include "edit/edit_keys.h"
#include "engine/cubes.h"
#include "engine/engine.h"
#include "engine/preview_base.h"
#include "engine/proof_cube.h"

namespace k58 {

using PreviewImage = std::shared_ptr<const Image>;

// The found masks of a photo, in the proxy's frame.
struct PreviewMasks {
    PreviewImage subject, sky, people, depth;
    std::vector<PreviewImage> instances;
};

// A finished picture: `picture` what is measured, `shown` what the screen shows (the same
// unless soft-proofed).
struct PreviewFrame {
    PreviewImage picture;
    PreviewImage shown;
};

struct PreviewRequest {
    PreviewImage proxy;
    double scale = 1;
    PreviewMasks masks;
    std::optional<PreviewBase> base;  // made before for this scale and these masks
    const EditSettings* settings = nullptr;
    const Look* look = nullptr;
    const Palette* palette = nullptr;
    std::optional<Cubes> cubes;  // baked before for this edit
    std::function<void(const Cubes&)> cubesBaked;  // the new cubes, before the picture is made
    std::shared_ptr<const ColourCube> lasso;       // a lasso's range, before any pin's
    std::optional<ColorPin> pin;                   // the pin whose range is shown
    SourceInfo info;
    std::optional<DecodeKey> decoded;
    // The render's options; the base's masks, the range and a quick frame are set by the engine.
    ProcessOptions options;
    std::optional<double> dustLevel;       // the dust view instead of the picture
    std::optional<ProofTransform> proof;   // soft proofing
    // False: the processed picture as the engine leaves it, its pending colour work run by
    // whoever reads it (a picture read once, as the compare view's before picture is), not
    // rendered into memory first; no dust view or proof then.
    bool finish = true;
    // Stops the processing of the edit besides the render's own stop (a click's film effects
    // after its quick frame); none: the render's own.
    std::optional<std::stop_token> processStop;
    // A click's quick frame, finished as the whole one is, handed over on the rendering thread
    // with the base, cubes and range of the render.
    std::function<void(const struct PreviewRender&)> quickFrame;
};

struct PreviewRender {
    PreviewBase base;
    Cubes cubes;
    std::shared_ptr<const ColourCube> range;
    bool rangeIsPin = false;
    std::optional<PreviewFrame> frame;  // none once stopped
    bool stopped = false;
};

// The engine's kept stages of the preview: the last pin's range cube and the last proof cube.
class PreviewStageCache {
public:
    std::shared_ptr<const ColourCube> range(const ColorPin& pin, const ColorKey& colour) const;
    void keepRange(const ColorPin& pin, const ColorKey& colour, std::shared_ptr<const ColourCube> cube);
    std::shared_ptr<const ColourCube> proof(const ProofTransform& transform, int n) const;
    void keepProof(const ProofTransform& transform, int n, std::shared_ptr<const ColourCube> cube);

private:
    mutable std::mutex lock_;
    std::optional<std::pair<ColorPin, ColorKey>> rangeKey_;
    std::shared_ptr<const ColourCube> range_;
    std::optional<std::pair<ProofTransform, int>> proofKey_;
    std::shared_ptr<const ColourCube> proof_;
};

}  // namespace k58
