#pragma once
// The Colour tab: its target, pins, hue curves, harmony, the colour cloud and palette, and the colour volume.
// Owned by the window's model (ModelState::colourModel()); it keeps the tab's state in its own
// table below and announces writes with `changed`, so views of the Colour tab include this and
// the core (model_state.h) and nothing of the other features.
#include <QImage>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "colour/color_cloud.h"
#include "colour/gamut_hull.h"
#include "colour/palette_extractor.h"
#include "colour/reference_match.h"
#include "colour/volume_projection.h"
#include "model/feature_rows.h"
#include "model/model_types.h"

namespace k58 {

class ModelState;
struct Cubes;
struct CubeKey;  // model/cube_key.h
struct CloudAfterSide;
struct CloudChanges;
struct KeptVolumeDrawing;

using Colour3 = std::array<double, 3>;

// The Colour tab's state: X(name, setter, type, initial, kind, handler), as feature_rows.h
// reads it. The volume's size and gamut wall are stored through storeVolumeSize and
// storeGamutWall; setVolumeSize and setGamutWall below are the operations that also redraw.
#define K58_COLOUR_ROWS(X)                                                                           \
    X(pinTool, setPinTool, PinTool, PinTool::move, obs, no)                                          \
    X(colourTarget, setColourTarget, std::optional<Uuid>, std::nullopt, obs, old)                    \
    X(soloPinID, setSoloPinID, std::optional<Uuid>, std::nullopt, obs, old)                          \
    X(selectedPinID, setSelectedPinID, std::optional<Uuid>, std::nullopt, obs, old)                  \
    X(showRange, setShowRange, bool, false, obs, old)                                                \
    X(hueCurveKind, setHueCurveKind, HueCurveKind, HueCurveKind::hueHue, obs, no)                    \
    X(curveHistograms, setCurveHistograms, std::vector<std::vector<double>>, (std::vector<std::vector<double>>(3)), obs, no) \
    X(cloudProgress, setCloudProgress, std::optional<double>, std::nullopt, obs, no)                 \
    X(cloudVersion, setCloudVersion, int, 0, obs, no)                                                \
    X(cloudWorking, setCloudWorking, bool, false, plain, no)                                         \
    X(cloudAgain, setCloudAgain, bool, false, plain, no)                                             \
    X(cloudInputKey, setCloudInputKey, std::optional<EditSettings>, std::nullopt, plain, no)         \
    X(cloudPreKey, setCloudPreKey, std::optional<ColorKey>, std::nullopt, plain, no)                 \
    X(cloudPreCube, setCloudPreCube, std::optional<std::vector<float>>, std::nullopt, plain, no)     \
    X(colorPalette, setColorPalette, std::vector<PaletteColor>, {}, obs, no)                         \
    X(paletteNow, setPaletteNow, std::vector<Colour3>, {}, obs, no)                                  \
    X(showReference, setShowReference, bool, true, obs, now)                                         \
    X(volumeExpanded, setVolumeExpanded, bool, false, obs, no)                                       \
    X(volumeCamera, setVolumeCamera, VolumeCamera, {}, obs, old)                                     \
    X(volumeSize, storeVolumeSize, Size, (Size{300, 300}), obs, no)                                  \
    X(volumeImage, setVolumeImage, QImage, {}, obs, no)                                              \
    X(volumeGPUActive, setVolumeGPUActive, bool, false, plain, no)                                   \
    X(volumeGPUFrames, setVolumeGPUFrames, int, 0, obs, no)                                          \
    X(volumeWorking, setVolumeWorking, bool, false, plain, no)                                       \
    X(volumeAgain, setVolumeAgain, bool, false, plain, no)                                           \
    X(showBeforeCloud, setShowBeforeCloud, bool, true, obs, old)                                     \
    X(gamutWall, storeGamutWall, GamutWall, GamutWall::none, obs, no)                                \
    X(gamutOutside, setGamutOutside, std::optional<double>, std::nullopt, obs, no)                   \
    X(lassoMode, setLassoMode, bool, false, obs, no)                                                 \
    X(lassoIndices, setLassoIndices, std::optional<std::vector<int>>, std::nullopt, obs, no)         \
    X(lassoRange, setLassoRange, std::optional<std::vector<float>>, std::nullopt, obs, no)           \
    X(hoverCloudIndex, setHoverCloudIndex, std::optional<int>, std::nullopt, obs, no)                \
    X(hoverSampleIndex, setHoverSampleIndex, std::optional<int>, std::nullopt, obs, no)              \
    X(cloud, setCloud, std::optional<ColorCloud>, std::nullopt, obs, now)                            \
    X(cloudInputImage, setCloudInputImage, std::optional<std::uintptr_t>, std::nullopt, plain, no)   \
    X(referenceCloud, setReferenceCloud, std::optional<ReferenceCloud>, std::nullopt, obs, now)      \
    X(gamutHull, setGamutHull, std::optional<GamutHull>, std::nullopt, obs, no)                      \
    X(gamutGeneration, setGamutGeneration, int, 0, plain, no)                                       

K58_FEATURE_STATE(ColourProp, ColourState, K58_COLOUR_ROWS)

class ColourModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Colour, K58_COLOUR_ROWS)

    // ---- the Colour tab: its target, reset, skin evening, scope and tab upkeep (colour_tab.cpp) ----
    // The position of the mask layer the Colour tab edits; none for the main grade or when no
    // layer of the open edit has that id.
    std::optional<int> colourTargetIndex() const;
    // The colour edit the Colour tab works on: the targeted layer's or the main grade's.
    const ColorEdit& targetColour() const;
    // Replaces exactly that colour edit and writes the edit once; no commit.
    void setTargetColour(ColorEdit colour);
    // The change to the target colour edit as one undo step of its own.
    void applyTarget(const std::function<void(ColorEdit&)>& change);
    void resetColour();
    // Going from 0 to on first estimates the skin colour from the photo's colours.
    void setSkinEven(double amount);
    void setScope(ScopeKind kind);
    void tabDidChange(PanelTab from);
    // Builds the colour cloud again (colour_cloud.cpp); only while the Colour tab is shown.
    // Its after side comes from the newest cubes known: the shown render's, or a render's
    // that handed them over before its picture (`cubesBaked`).
    void refreshCloud();
    // A preview render's cubes, baked before its picture is: the cloud starts from them at
    // once, beside the render, instead of after it.
    // `order` counts the renders started.
    void cubesBaked(const Cubes& cubes, const CubeKey& key, std::uint64_t order);
    // The render `order` is shown: cubes handed over by it or before it are the shown ones now.
    // True when a cloud run already started from the cubes it handed over, on the shown base
    // picture (a render that bakes no cubes, for a change of light, always has the cloud redone).
    bool renderShown(std::uint64_t order);
    // Clears the colours chosen with the lasso, if any.
    void clearLasso();
    // One hue curve of the target colour edit; no commit (the editor writes on every change).
    void setHueCurve(HueCurveKind kind, std::vector<Point> points);
    // Changes the main grade's harmony and recomputes its moves from the palette; on the step
    // from no scheme to one, the key hue comes from the palette.
    void updateHarmony(bool commit, const std::function<void(Harmony&)>& change);
    void addLayer(const std::string& lookID);
    void removeLayer(const Uuid& id);

    // ---- colour pins (pins.cpp) ----
    // The OKLab colour the target's pins act on, for a colour entering the grade (encoded P3).
    Vec3 pinLab(const Vec3& p3Encoded) const;
    // Selects the pin already on that colour, or adds one (one undo step) and selects it.
    Uuid addPin(const Vec3& lab, std::optional<Point> spot);
    std::optional<Uuid> addPinAtPicture(Point picture);
    std::optional<Uuid> addPinFromSample(int index);
    void addPinFromPalette(int index);
    // Every pin change passes here and is held within the pin's limits; no commit.
    void updatePin(const Uuid& id, const std::function<void(ColorPin&)>& change);
    // A drag step of (dx, dy) points (dy upwards) from the pin as it was at the press.
    void dragPin(const Uuid& id, const ColorPin& from, double dx, double dy);
    void nudgePin(int dx, int dy, bool big);
    // None removes the selected pin.
    void deletePin(const std::optional<Uuid>& id = std::nullopt);
    // The arrow keys: the crop box in crop mode, the selected pin in the Colour tab, else
    // photos sideways and looks up and down.
    void arrowKey(int dx, int dy, bool big);

    // ---- view toggles, zoom entry and playback stepping (view_toggles.cpp) ----
    // How the colour volume's Display P3 picture is put into the screen's colours, on the
    // worker that draws it; the window sets it (none: the picture stays Display P3).
    // It must convert pixel by pixel (each pixel's result from that pixel alone): the volume's
    // dots and the layers under them are converted apart.
    void setVolumeConversion(std::function<QImage(const QImage&)> convert) {
        volumeConversion_ = std::move(convert);
        ++volumeConversionKey_;
    }

    // ---- the colour volume: its picture, gamut wall, lasso and reference match (colour_volume.cpp) ----
    // What one drawing of the volume reads besides the cloud, taken on the main thread, and
    // its place in the order drawings began (colour_volume.cpp).
    struct VolumeFrame {
        std::shared_ptr<const ReferenceCloud> reference;
        std::optional<GamutHull> hull;
        VolumeCamera camera;
        bool ghost = true;
        int width = 0, height = 0;
        std::function<QImage(const QImage&)> convert;
        std::uint64_t convertKey = 0;
        std::uint64_t order = 0;
        // The drawing the last frames were made on, for the next to redraw only what changed.
        std::shared_ptr<KeptVolumeDrawing> kept;
    };
    // Draws the volume again on a worker; requests while one draws make one more drawing.
    void requestVolumeRender();
    // The view's size in points; sizes of 10 points or less on a side are ignored.
    void setVolumeSize(Size size);
    // Builds the wall's hull on a worker; the share of colours outside it follows.
    void setGamutWall(GamutWall wall);
    void updateGamutCount();
    // The colours whose projection lies inside the lasso become the choice.
    void lassoSelect(const std::vector<Point>& polygon, const VolumeProjection& projection);
    void pinLasso();
    void maskLasso();

    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    void resetColourState(const QUrl& url);

    // ---- look tiles, the hover preview and the palette (look_thumbs.cpp) ----
    // Measures the photo's hue families after `delaySeconds`, not while a slider is held.
    void refreshPalette(double delaySeconds);

Q_SIGNALS:
    // Every write of an observed row, after its handler.
    void changed(ColourProp prop);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    ColourState state_;
    // The row handlers of the table, which keep the render and the volume in step.
    K58_COLOUR_ROWS(K58_ROW_HANDLER)
    void measurePalette();
    // None when the volume cannot be drawn now.
    std::shared_ptr<const VolumeFrame> volumeFrame();
    // Draws on the calling worker; `since` tells what changed since the colours it starts from.
    static QImage drawVolume(const ColorCloud& cloud, const VolumeFrame& frame, const CloudChanges* since = nullptr);
    // Shows a finished drawing unless one begun later is shown already. A drawing that
    // `leadsNewColours` (the cloud's own) is drawn again when another began meanwhile, since
    // that one had the colours before.
    void volumeDrawn(QImage image, std::uint64_t order, bool leadsNewColours);
    std::uint64_t volumeOrder_ = 0, volumeShownOrder_ = 0;
    // The cloud and reference as the volume's drawings share them, made once per change.
    std::shared_ptr<const ColorCloud> volumeCloud_;
    std::shared_ptr<const ReferenceCloud> volumeReference_;
    std::function<QImage(const QImage&)> volumeConversion_;
    std::uint64_t volumeConversionKey_ = 0;
    std::shared_ptr<KeptVolumeDrawing> keptVolume_;
    // The cubes a render handed over before its picture, until a shown render has them.
    struct BakedCubes;
    std::shared_ptr<const BakedCubes> bakedCubes_;
    // The render whose handed-over cubes the newest cloud run started from, and its base picture.
    std::optional<std::pair<std::uint64_t, std::uintptr_t>> cloudFrom_;
    // The published cloud's colours after with the cube and input they came from (colour_cloud.cpp).
    std::shared_ptr<const CloudAfterSide> cloudAfter_;
};

namespace core_calls {
// The core's ColourModel (ModelState::colourModel), for a view that holds only the core.
ColourModel& colourModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
