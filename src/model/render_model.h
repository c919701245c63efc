#pragma once
// The preview render, the redecode, the full-size base and zoom render, zoom and view toggles, and where overlays find the picture.
// Owned by the window's model (ModelState::renderModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <QImage>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/model_part.h"
#include "model/model_types.h"
#include "platform/tasks.h"

namespace k58 {

struct Cubes;
struct CubeKey;  // model/cube_key.h
class ModelState;
class PicturePool;
struct ScreenConversion;

class RenderModel {
public:
    K58_MODEL_PART(RenderModel)

    // ---- view toggles, zoom entry and playback stepping (view_toggles.cpp) ----
    double fitZoomScale() const;
    bool zoomedIn() const;
    void toggleZoomHere();
    void toggleZoom(std::optional<Point> at = std::nullopt);
    void enterZoom(Point at, Size offset, double scale);
    void toggleCrop();
    void toggleClipping();
    // The backing scale of the main screen (2 without one); the window sets it.
    void setBackingScale(double scale) { backingScale_ = scale; }

    // ---- where overlays find the picture (overlay_geometry.cpp) ----
    // The displayed picture inside an overlay view of this size: the letterboxed crop's
    // rectangle, else the whole view.
    Rect pictureFrame(Size view) const;
    // The picture point (0 … 1 of the displayed picture) a source point is shown at; none
    // without source facts.
    std::optional<Point> viewPointFromSource(Point source) const;

    // ---- what the render side and the neighbouring features provide (render_requests.cpp) ----
    // Each entry counts itself in requests(); the features that own them fill them in.
    // `stopRunning` false lets a render under way finish first (what it shows is not changed).
    void requestRender(bool stopRunning = true);
    void refreshDisplay();

    // ---- the colour volume: its picture, gamut wall, lasso and reference match (colour_volume.cpp) ----
    // The printer profile chosen in soft proofing; none when there is none.
    std::optional<std::filesystem::path> proofProfilePath() const;

    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    // Whether the shown preview is the current edit alone: no crop frame, clipping marks,
    // overlays, hover preview, bypass or solo.
    bool displayShowsEdit() const;

    // ---- redecode (redecoder.cpp), full-size base and zoom render (full_size.cpp) ----
    // Decodes the raw proxy again with the edit's decode options, 180 ms after the last
    // change and not while a slider is held (then 60 ms after its release).
    void scheduleRedecode();
    static constexpr Millis redecodeDelay{180};
    static constexpr Millis redecodeRest{60};
    // Makes sure the full-size decode matches the edit's decode options, then runs `then`:
    // at once with any base there is, and again when a decode this started arrives.
    void ensureFullBase(std::function<void()> then);
    // The full-size base rendered with the edit without its look, for the Lab.
    void labFullImage(std::function<void(std::optional<Image>)> completion);
    // Keeps the viewport inside the cropped frame.
    void clampZoomCenter();
    // A pinch: the new scale, the frame point under `keeping` (view points) stays there.
    void zoomTo(double scale, Point keeping, Size viewSize);
    // A drag or scroll by device pixels; positive widths move the picture right.
    void pan(Size by);
    void requestZoomRender();
    // The whole-pixel rectangle of an output of `output` pixels that a zoom render shows.
    static Rect zoomRect(Size output, Size viewport, Point centre);
    // The cropped frame in whole pixels.
    Size croppedFrameSize() const;

    // ---- the preview render (preview_render.cpp) ----
    // The edit the preview shows: the hover preview's or the photo's, film switched off when
    // the edit has it off, a soloed pin alone, bypassed sections left out, a hovered look.
    EditSettings renderSettings() const;
    // Whether the shown picture is the current edit with nothing pending that changes it.
    bool displayIsCurrent() const;
    // Whether a preview render is running.
    bool rendering() const;
    // Whether the window, idle on a settled frame, is making the grain a drag's first live frame
    // will need (at the background's priority).
    bool makingAhead() const;
    // Whether the shown picture is a settled render: false for a drag's live frame and for a
    // click's quick frame that a whole one follows.
    bool displaySettled() const { return displaySettled_; }
    // Proxy pixels to displayed pixels for an edit: 1, or a multiple of 1/64 below it.
    double displayScale(const EditSettings& settings, Size proxySize) const;
    // Drops the display base and raises baseGeneration, so a base made before is not used.
    void dropDisplayBase();
    // The colour cubes of the last published preview.
    Cubes cubes() const;
    // Called once after the next published preview that leaves no render owed.
    void setOnRendered(std::function<void()> callback) { onRendered_ = std::move(callback); }
    // How the window shows the previews: the screen's colours and where it fits the photo. Each
    // render copies it as it starts and makes the preview's screen picture with it on its worker,
    // as its last step (a drag's live frame draws it from the finished rows), so the window draws
    // it without a conversion of its own. Without one, previews carry none.
    void setScreen(const ScreenConversion& screen);
    void clearScreen() { conversion_ = nullptr; }
    const ScreenConversion* screen() const { return conversion_.get(); }
    // Whether `screen` draws in the colours of the conversion set now.
    bool sameColours(const ScreenConversion& screen) const;
    // The pictures the screen pictures are written into (one frame after another of a drag
    // writes the same few), and the natural-size rows a drag's resampled frames are drawn into;
    // the window's own conversions of the previews share them.
    const std::shared_ptr<PicturePool>& picturePool() const { return pool_; }
    const std::shared_ptr<PicturePool>& drawnPool() const { return drawnPool_; }
    // The screen picture the render of `image` made while that image is display(); else null.
    const QImage& screenPictureOf(const ImageRef& image) const;
    // Called after each stage of every preview render, on the rendering worker.
    void watchPreviewStages(std::function<void(std::string_view stage)> watcher);
    // After a slider drag, the few renders that draw differently while dragging run once more.
    void onDragEnded();

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    friend class ColourModel;
    friend class PreviewRenderer;
    ModelState& m_;
    CubeKey cubeKeyFor(const EditSettings& settings) const;
    struct FullBaseDecode {
        LoadToken token;
        DecodeKey key;
        std::vector<std::function<void()>> waiters;
    };
    std::shared_ptr<FullBaseDecode> fullBaseDecode_;
    std::function<void()> onRendered_;
    std::shared_ptr<const ScreenConversion> conversion_;
    std::shared_ptr<PicturePool> pool_, drawnPool_;
    ImageRef screenOf_;  // the display image screen_ was made from
    QImage screen_;
    double backingScale_ = 2;
    bool displaySettled_ = true;
};

namespace core_calls {
// The core's RenderModel (ModelState::renderModel), for a view that holds only the core.
RenderModel& renderModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
