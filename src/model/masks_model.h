#pragma once
// Masks on demand, mask layers and brush input, retouch spots and object removal.
// Owned by the window's model (ModelState::masksModel()); it keeps the masks' and tools' state
// in its own table below and announces writes with `changed`, so views of masks, brushes and
// retouching include this and the core (model_state.h) and nothing of the other features.
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/color_space.h"
#include "engine/mask_layers.h"
#include "model/brush_scroll.h"
#include "model/feature_rows.h"
#include "model/model_types.h"

namespace k58 {

class ModelState;

// The masks' and tools' state: X(name, setter, type, initial, kind, handler), as
// feature_rows.h reads it.
#define K58_MASKS_ROWS(X)                                                                            \
    X(subjectMask, setSubjectMask, ImageRef, nullptr, obs, no)                                       \
    X(maskLoading, setMaskLoading, bool, false, obs, no)                                             \
    X(maskFailed, setMaskFailed, bool, false, plain, no)                                             \
    X(skyMask, setSkyMask, ImageRef, nullptr, obs, no)                                               \
    X(skyLoading, setSkyLoading, bool, false, obs, no)                                               \
    X(skyFailed, setSkyFailed, bool, false, plain, no)                                               \
    X(subjectInstances, setSubjectInstances, std::vector<ImageRef>, {}, obs, no)                     \
    X(peopleMask, setPeopleMask, ImageRef, nullptr, obs, no)                                         \
    X(peopleLoading, setPeopleLoading, bool, false, obs, no)                                         \
    X(peopleFailed, setPeopleFailed, bool, false, plain, no)                                         \
    X(depthMask, setDepthMask, ImageRef, nullptr, obs, no)                                           \
    X(depthChecked, setDepthChecked, bool, false, plain, no)                                         \
    X(selectedMaskID, setSelectedMaskID, std::optional<Uuid>, std::nullopt, obs, old)                \
    X(selectedPartID, setSelectedPartID, std::optional<Uuid>, std::nullopt, obs, no)                 \
    X(showMaskOverlay, setShowMaskOverlay, bool, true, obs, old)                                     \
    X(maskPainting, setMaskPainting, bool, false, obs, no)                                           \
    X(maskErase, setMaskErase, bool, false, obs, no)                                                 \
    X(maskBrushSize, setMaskBrushSize, double, 5, obs, no)                                           \
    X(brushMode, setBrushMode, bool, false, obs, old)                                                \
    X(brushErase, setBrushErase, bool, false, obs, no)                                               \
    X(brushSize, setBrushSize, double, 6, obs, no)                                                   \
    X(retouchMode, setRetouchMode, bool, false, obs, old)                                            \
    X(retouchHeal, setRetouchHeal, bool, true, obs, no)                                              \
    X(retouchSoften, setRetouchSoften, bool, false, obs, no)                                         \
    X(retouchRemove, setRetouchRemove, bool, false, obs, no)                                         \
    X(retouchSize, setRetouchSize, double, 1.5, obs, no)                                             \
    X(retouchFeather, setRetouchFeather, double, 50, obs, no)                                        \
    X(selectedSpot, setSelectedSpot, std::optional<Uuid>, std::nullopt, obs, no)                     \
    X(selectedRemoval, setSelectedRemoval, std::optional<Uuid>, std::nullopt, obs, no)               \
    X(faceShapes, setFaceShapes, std::optional<std::vector<FaceShape>>, std::nullopt, obs, no)       \
    X(findingFaces, setFindingFaces, bool, false, plain, no)                                         \
    X(pickingWhite, setPickingWhite, bool, false, obs, no)                                           \
    X(pickingFilmBase, setPickingFilmBase, bool, false, obs, no)                                     \
    X(looksNegative, setLooksNegative, bool, false, obs, no)                                         \
    X(looksLog, setLooksLog, bool, false, obs, no)                                                  

K58_FEATURE_STATE(MasksProp, MasksState, K58_MASKS_ROWS)

class MasksModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Masks, K58_MASKS_ROWS)

    // ---- subject and sky masks on demand (masks.cpp) ----
    void ensureMask();
    void ensureSky();
    // The people and depth masks and the faces the edit needs, once per opened photo, in the
    // background (mask_upkeep.cpp).
    void ensurePeople();
    void ensureDepth();
    // Whether the file carries depth: computes the depth mask when it does, else marks the
    // photo looked at.
    void checkDepth();
    void ensureFaces();
    // The found masks a render hands the engine besides the subject and the sky.
    AuxMasks auxMasks() const;

    // ---- retouch spots (retouch.cpp): each change of the spots is one undo step ----
    // Turns the heal and clone tool on (ending cropping, brushing, mask painting and compare,
    // opening the Edit tab's Retouch section) or off (clearing the selections and the dust view).
    void toggleRetouch();
    // A spot at a source point with the new-spot settings, selected; without a source one is
    // found on the preview with the earlier spots drawn. Nothing happens without a proxy.
    void addSpot(Point at, std::optional<Point> source = std::nullopt);
    // Grows the selected spot by the factor (radius within 0.002…0.2), or else the size of new
    // spots (within 0.2…20 percent).
    void resizeSpot(double factor);
    void removeSpot(Uuid id);
    // A freshly found source, searched on the preview as the spot sees it (earlier spots drawn).
    void refindSource(Uuid id);
    // The spot named by selectedSpot, when the edit holds it.
    std::optional<RetouchSpot> selectedSpotValue() const;
    // A spot radius (a fraction of the long edge) in points, for the picture drawn viewWidth
    // points wide; 10 without photo facts.
    double spotRadius(double radius, double viewWidth) const;

    // ---- mask layers (mask_ops.cpp) ----
    // A new layer of one part of `kind`, selected, on the Masks tab; one undo step.
    void addMask(MaskPart::Kind kind);
    // A part added to the selected layer (a new layer when none is selected); one undo step.
    void addPart(MaskPart::Kind kind, MaskPart::Mode mode);
    // The change run on the layer (part) with the id in a copy of the edit, written back once;
    // bracketed by commits when `commitNow`. An unknown id does nothing. Ids are taken by value:
    // a caller may pass one that lives in the edit being changed.
    void updateMask(Uuid id, bool commitNow, const std::function<void(MaskLayer&)>& change);
    void updatePart(Uuid id, bool commitNow, const std::function<void(MaskPart&)>& change);
    void removeMask(Uuid id);
    void removePart(Uuid id);
    void duplicateMask(Uuid id);
    void moveMask(Uuid id, int by);
    void invertMask(Uuid id);
    // The B key: a new brush layer, or painting on and off on a selected brush part.
    void brushKey();
    // A brush point (source point) on the selected brush part; no commit.
    void maskPaint(Point at, bool newStroke);
    // The mask brush's radius in points for a picture shown `viewWidth` points wide.
    double maskBrushRadius(double viewWidth) const;
    // The OKLab colour the preview shows round a picture point (a 5 × 5 average).
    std::optional<Vec3> displayLab(Point picture) const;
    void pickMaskColour(Point picture);
    // The subject instance under a picture point: the strongest above 0.4.
    std::optional<int> subjectInstance(Point picture) const;
    void toggleInstance(Point picture);

    // ---- brush input (brush.cpp) ----
    static constexpr double brushMin = 0.1;
    static constexpr double brushMax = 30;
    void brushPaint(Point at, bool newStroke);
    bool scrollBrushSize(const BrushScroll& event);
    bool brushPainting() const;
    // The mask part selected in the Masks tab, if any.
    std::optional<MaskPart> selectedPart() const;
    bool photoToolTakesDrags() const;
    double brushRadius(double viewWidth) const;
    std::optional<Point> sourcePoint(Point view) const;

    // ---- object removal (removal.cpp): each region added or deleted is one undo step ----
    // Turns the retouch tool to painting removals (turning the tool on first), with a brush
    // of at least 3 percent; nothing without a photo.
    void startRemoving();
    // A region of one stroke through the points (source fractions), radius a fraction of the
    // long edge, selected; nothing for no points.
    void addRemoval(const std::vector<Point>& points, double radius);
    void deleteRemoval(Uuid id);
    // Set by the window: scrolls the inspector to a section.
    std::function<void(const std::string& section)> scrollInspectorTo;

    // ---- what the render side and the neighbouring features provide (render_requests.cpp) ----
    void ensureLayerMasks();

Q_SIGNALS:
    // Every write of an observed row, after its handler.
    void changed(MasksProp prop);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    friend class PreviewRenderer;
    friend class RenderModel;
    ModelState& m_;
    MasksState state_;
    // The row handlers of the table, which keep the render in step.
    K58_MASKS_ROWS(K58_ROW_HANDLER)
    // The mask layer tinted over the picture: the selected one on the Masks tab with the
    // overlay on, and none while a slider is dragged.
    std::optional<Uuid> maskOverlayID() const;
};

namespace core_calls {
// The core's MasksModel (ModelState::masksModel), for a view that holds only the core.
MasksModel& masksModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
