#pragma once
// The Lab's model: the layered look being built with its own undo history and variants, the
// variations around it, the selection and what the stage shows, the user's saved ingredients
// and proof sets. It lives on the main thread; what it needs of the application (the open
// photo's look, the look list, toasts, pictures) comes through a LookBuilderHost.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QRectF>
#include <QSizeF>

#include "colour/look.h"
#include "looks/ingredient.h"
#include "looks/lab_pictures.h"
#include "looks/lab_store.h"
#include "looks/look_checks.h"
#include "looks/look_stack.h"
#include "platform/split_mix.h"
#include "platform/tasks.h"
#include "platform/uuid.h"

namespace k58 {

class DefaultsStore;

// Renders a photo for the Lab off the main thread: without its look, long edge at most
// `maxPixel`, 8-bit sRGB; a null picture when it cannot be read. `open` asks for the open
// photo with its live edit, otherwise the photo's stored edit. Holds copies of what it needs.
using LabPhotoRenderer = std::function<QImage(const std::filesystem::path& photo, int maxPixel, bool open)>;
// The open photo at full size without its look: its size, and a function (safe on any
// thread) that renders a rectangle of it, in its pixels from the top left, as sRGB-encoded
// floats that keep colours beyond sRGB (a picture naming another colour space is converted from it; an untagged one is taken as sRGB).
struct LabFullImage {
    QSize size;
    std::function<QImage(const QRect&)> region;
};
// The film extras of a stack laid on a picture, sized for a picture of `longEdge` pixels
// (the whole photo's, when the picture is a part of it); safe on any thread.
using LabExtrasRenderer = std::function<QImage(const QImage& picture, const LookExtras& extras, double longEdge)>;

// What the Lab asks of the application around it. Every call is on the main thread.
class LookBuilderHost {
public:
    virtual ~LookBuilderHost() = default;
    // The look id of the open photo's edit; none without a photo or a look.
    virtual std::optional<std::string> photoLookID() const = 0;
    // The id of the first look of the look list.
    virtual std::optional<std::string> firstLookID() const = 0;
    // The look with that id, as the main window finds it.
    virtual std::optional<Look> look(const std::string& id) const = 0;
    virtual void showToast(const std::string& message) = 0;
    // The open photo's file; none without one.
    virtual std::optional<std::filesystem::path> currentPhoto() const { return std::nullopt; }
    // The main window's photos in strip order, the open one left out.
    virtual std::vector<std::filesystem::path> otherPhotos() const { return {}; }
    virtual LabPhotoRenderer photoRenderer() const { return {}; }
    // The same, giving up (a null picture) once `stop` is set: a newer load has made its
    // pictures of no use.
    virtual LabPhotoRenderer photoRenderer(std::stop_token) const { return photoRenderer(); }
    virtual LabExtrasRenderer extrasRenderer() const { return {}; }
    // A look just saved to My Looks: into the look list (in place of one with its id) and
    // its tile drawn at once.
    virtual void lookSaved(const Look&) {}
    // A control of the Lab is held in a drag (true) or let go: the window's background work
    // gives way meanwhile.
    virtual void sliderHeld(bool /*held*/) {}
    // Puts the look on the open photo, evened out first (automatic white balance and light)
    // when asked; whether the photo's own curve, grading and mixer are neutral. None without
    // a photo.
    virtual std::optional<bool> applyLook(const Look&, bool evenOut) { return std::nullopt; }
    // Opens the look-pack sheet with the look chosen.
    virtual void openPackSheet(const std::string& /*lookID*/) {}
    virtual bool hasPhoto() const { return false; }
    // A folder chosen by the user for an export; none when the panel is cancelled.
    virtual std::optional<std::filesystem::path> chooseFolder(const std::string& /*message*/) { return std::nullopt; }
    // Image files chosen by the user, several allowed; none when the panel is cancelled.
    virtual std::vector<std::filesystem::path> choosePhotos(const std::string& /*message*/, const std::string& /*button*/) {
        return {};
    }
    // Shows the files in the file manager.
    virtual void reveal(const std::vector<std::filesystem::path>& /*files*/) {}
    // Writes a look as 33-point video LUTs (one `.cube` per log input) into the folder with
    // the window's engine; the files written, none without a window. Throws the writer's error.
    virtual std::vector<std::filesystem::path> writeVideoLUTs(const Look& /*look*/, const std::vector<LogProfile>& /*inputs*/,
                                                              const std::filesystem::path& /*folder*/) {
        return {};
    }
    // Loads the open photo at full size; `done` runs on the main thread with the picture, or
    // none when it cannot be had (an offline copy says why in a toast).
    virtual void loadFullImage(std::function<void(std::optional<LabFullImage>)> done) { done(std::nullopt); }
};

// The generator of the variations: the same seed gives the same draws.
using SeededRandom = SplitMix64;

class LookBuilder : public QObject {
    Q_OBJECT
public:
    enum class Mode { photo, proof, variations, arrows };
    enum class SidePane { layers, extras, history };
    struct NewLayerPick {
        friend bool operator==(NewLayerPick, NewLayerPick) { return true; }
    };
    // What a colour picked on the photo is for: the range of a layer, or a new layer.
    using PickTarget = std::variant<Uuid, NewLayerPick>;
    struct Step {
        std::string name;
        LookStack stack;
        friend bool operator==(const Step&, const Step&) = default;
    };
    struct ProofTile {
        std::string id;
        std::string name;
        QImage before;
        QImage after;
        std::optional<LookChecks::Clip> clip;
    };
    using History = std::pair<std::vector<Step>, std::vector<Step>>;
    using WallClock = std::chrono::system_clock;
    // The groups of fields a view can watch; each write of a field of a group notifies it.
    enum class Change { stack, history, view, pictures, variations, stores, checks, zoom };

    static constexpr int historyLimit = 200;
    static constexpr int variantLimit = 6;
    static constexpr double joinSeconds = 0.8;
    static constexpr int stageCubePoints = 25;
    static constexpr int savedCubePoints = 33;
    static constexpr int normaliserCubePoints = 17;

    // Reads the two stores in `supportFolder` and the chosen proof set from `prefs`.
    LookBuilder(LookBuilderHost* host, std::filesystem::path supportFolder, DefaultsStore& prefs,
                QObject* parent = nullptr);
    ~LookBuilder() override;

    static const char* title(Mode);
    static const char* title(SidePane);
    // "Extras •" while the stack has any grain, halation, bloom or vignette.
    std::string sidePaneLabel(SidePane) const;

    // ---- lifecycle ----
    // Replaces the work with `stack` (its alternatives become the variants) and remembers
    // the look it edits.
    void start(const LookStack& stack, const std::optional<Look>& editing);
    bool started() const { return !variants_.empty(); }

    // ---- history and variants ----
    // Every edit of the stack: applied to a tidied copy; ignored when nothing changed;
    // one step, or joined to the previous one of the same name within 0.8 s.
    void change(const std::string& name, const std::function<void(LookStack&)>& edit);
    // Puts `stack` in place without a step in the history (a rename the window makes as
    // it opens, say); the work counts as changed.
    void replaceStack(LookStack stack);
    void undo();
    void redo();
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    void goBack(int count);
    void addVariant(bool copy);
    void switchVariant(int index);
    void removeVariant(int index);
    std::vector<std::string> variantNames() const;

    // ---- stack operations ----
    void add(const Ingredient& ingredient);
    void add(LookLayer layer);
    void addLayer(LayerKind kind);
    void remove(const Uuid& id);
    void duplicate(const Uuid& id);
    void move(const Uuid& id, int by);
    void toggleEnabled(const Uuid& id);
    void toggleSolo(const Uuid& id);
    void group(const std::vector<Uuid>& ids);
    void ungroup(const Uuid& id);
    void addDial(const std::vector<Uuid>& layers);
    void link(const Uuid& layer, const Uuid& dial);
    void unlink(const Uuid& layer);
    std::optional<CustomDial> dial(const Uuid& layer) const;
    void updateLayer(const Uuid& id, const std::string& name, const std::function<void(LookLayer&)>& edit);
    void updateGroup(const Uuid& id, const std::string& name, const std::function<void(LayerGroup&)>& edit);
    // The colour (three encoded components) with its OKLab hue turned; other sizes unchanged.
    static std::vector<double> turn(const std::vector<double>& colour, double degrees);
    std::optional<LookLayer> selectedLayer() const;
    std::optional<LayerGroup> selectedGroup() const;

    // ---- mix and variations ----
    void makeVariations(bool shuffle);
    static LookStack vary(const LookStack& stack, double spread, SeededRandom& rng);
    void useVariation(int index);
    void makeMix();
    std::string cornerName(const LookStack& corner) const;

    // ---- save, apply and export ----
    enum class ExportKind { cubeFile, lightroomFolder, lookPack, logFootage };
    // The stack's name, or "Built Look" when it is blank.
    std::string exportName() const;
    // The stack as it is saved: solo cleared, the other variants as its alternatives and the
    // current one's place as its position.
    LookStack savedStack();
    // Saves to My Looks (a new version of an edited look of the user's own unless `asNew`);
    // the saved look, or none when it could not be written (the error is shown).
    std::optional<Look> save(bool asNew);
    void applyToPhoto();
    // Writes the look into `folder`; the files written. Throws the writer's error.
    // `logs` are the log inputs of a logFootage export.
    std::vector<std::filesystem::path> exportFiles(ExportKind kind, const std::filesystem::path& folder,
                                                   const std::vector<LogProfile>& logs = {});
    // The user-facing export: the look-pack sheet (saving first when the work has changed),
    // or a folder asked for, the files written and shown.
    void exportLook(ExportKind kind, const std::vector<LogProfile>& logs = {});
    // The film character of the extras; none when grain, halation, bloom and vignette are 0.
    static std::optional<FilmPreset> film(const LookExtras& extras);
    // A look's name made safe as a file name in a chosen folder.
    static std::string fileName(const std::string& name);

    // ---- 100 % view ----
    // Leaves the 100 % view, or enters it centred on `at` (fractions of the photo, y down;
    // none: the middle).
    void toggleZoom(std::optional<QPointF> at = std::nullopt);
    // Keeps the view inside the picture.
    void clampZoomCenter();
    // A drag of the view by device pixels: the picture follows it.
    void pan(QSizeF by);
    // Renders the visible part again; requests while one runs turn into one more.
    void requestZoomRender();
    // The full-size picture's pixel size; empty without one.
    QSize fullSize() const { return fullImage_ ? fullImage_->size : QSize(); }
    QPointF zoomCenter() const { return zoomCenter_; }
    QSizeF zoomViewport() const { return zoomViewport_; }
    void setZoomViewport(QSizeF deviceSize);
    const QImage& zoomImage() const { return zoomImage_; }
    QRect zoomImageRect() const { return zoomImageRect_; }
    bool zoomShowsBefore() const { return zoomShowsBefore_; }
    bool preparingZoom() const { return preparingZoom_; }

    // ---- colour pick ----
    // Starts a pick: side by side off, the photo on the stage.
    void beginPick(const PickTarget& target);
    // Ends the pick with the colour under `at` (unit picture coordinates, y down) of
    // `picture` (none: the stage's picture without the look): a new Colour Shift layer
    // for it, or the target layer's range set around it. The layer as the stack holds it;
    // none when nothing was picked.
    std::optional<LookLayer> pick(QPointF at, const QImage& picture = {});
    // The mean encoded colour of the (2r + 1)² square around `at`, cut to the picture; none
    // when nothing of it lies on the picture or the point is not finite.
    static std::optional<Vec3> averageColour(const QImage& picture, QPointF at, int radius);

    // ---- proof sets and saved ingredients ----
    std::optional<ProofSet> proofSet() const;
    void chooseProofSet(const std::optional<Uuid>& id);
    void saveProofSet(const std::string& name, const std::optional<std::vector<std::string>>& paths = std::nullopt);
    void addToProofSet(const std::vector<std::string>& paths);
    // Asks for test photos and adds those chosen; nothing when none are.
    void addPhotosToProofSet();
    void removeFromProofSet(const std::string& tileID);
    void setChartInProofSet(bool on);
    void renameProofSet(const Uuid& id, const std::string& name);
    void deleteProofSet(const Uuid& id);
    std::vector<std::string> proofPhotoPaths() const;
    void saveIngredient(const Uuid& id);
    void add(const SavedIngredient& ingredient);
    void renameIngredient(const Uuid& id, const std::string& name);
    void deleteIngredient(const Uuid& id);

    // ---- bases and rendering ----
    struct ProofBase {
        std::string id;  // the photo's path, or "chart"
        std::string name;
        QImage image;
    };
    using VariantCache = std::map<int, std::pair<LookStack, QImage>>;
    // Work runs on this scheduler; without one, nothing is loaded or rendered (requests
    // are only counted).
    void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }
    // (Re)loads the open photo and the proof pictures; without `force` only renders when
    // the bases were made for this photo already.
    void loadBase(bool force);
    // Cancels the running render and starts one after a 25 ms settle.
    void render();
    void updateHistogram();
    int renderRequests() const { return renderRequests_; }
    int baseLoads() const { return baseLoads_; }
    int histogramRequests() const { return histogramRequests_; }

    bool rendering() const { return rendering_; }
    const QImage& preview() const { return preview_; }
    // Drops the stage's picture, so a wait can tell the next render from the last one.
    void clearPreview();
    const QImage& before() const { return before_; }
    const QImage& rangeImage() const { return rangeImage_; }
    const std::vector<QImage>& variantImages() const { return variantImages_; }
    const std::optional<LookChecks::Clip>& photoClip() const { return photoClip_; }
    const std::optional<LabHistogram>& histogram() const { return histogram_; }
    // The stack's latest 25-point cube; none before the first bake.
    const std::shared_ptr<const std::vector<float>>& cube() const { return cube_; }
    const std::shared_ptr<const std::vector<float>>& baseNormaliser() const { return baseNormaliser_; }
    const std::shared_ptr<const std::vector<float>>& rangeCube() const { return rangeCube_; }
    const QImage& base() const { return base_; }
    const QImage& smallBase() const { return smallBase_; }
    const QImage& mediumBase() const { return mediumBase_; }
    const std::vector<ProofBase>& proofBases() const { return proofBases_; }
    const VariantCache& variantCache() const { return variantCache_; }
    // Sets the decoded pictures directly (as a finished load would) and rebuilds; a load
    // still running publishes nothing.
    void setRawBases(QImage base, std::vector<ProofBase> proof);

    // ---- fields ----
    const LookStack& stack() const { return stack_; }
    const std::optional<Uuid>& selection() const { return selection_; }
    void setSelection(const std::optional<Uuid>& id);
    const std::optional<Look>& editing() const { return editing_; }
    void setEditing(const std::optional<Look>& look);
    Mode mode() const { return mode_; }
    void setMode(Mode mode);
    bool showBefore() const { return showBefore_; }
    void setShowBefore(bool on);
    bool dirty() const { return dirty_; }
    void setDirty(bool on);
    bool isKey() const { return isKey_; }
    void setIsKey(bool on);
    const std::vector<Step>& undoStack() const { return undoStack_; }
    const std::vector<Step>& redoStack() const { return redoStack_; }
    const std::vector<LookStack>& variants() const { return variants_; }
    int variant() const { return variant_; }
    bool normalise() const { return normalise_; }
    void setNormalise(bool on);
    SidePane sidePane() const { return sidePane_; }
    void setSidePane(SidePane pane);
    bool arrowsFromAbove() const { return arrowsFromAbove_; }
    void setArrowsFromAbove(bool on);
    const std::optional<PickTarget>& picking() const { return picking_; }
    void setPicking(const std::optional<PickTarget>& target);
    bool showRange() const { return showRange_; }
    void setShowRange(bool on);
    bool sideBySide() const { return sideBySide_; }
    void setSideBySide(bool on);
    bool showClipping() const { return showClipping_; }
    void setShowClipping(bool on);
    bool zoomed() const { return zoomed_; }
    void setZoomed(bool on);
    const std::vector<ProofSet>& proofSets() const { return proofSets_; }
    const std::optional<Uuid>& proofSetID() const { return proofSetID_; }
    const std::vector<SavedIngredient>& myIngredients() const { return myIngredients_; }
    const std::vector<LookStack>& variations() const { return variations_; }
    const std::vector<QImage>& variationImages() const { return variationImages_; }
    void setVariationImage(int index, QImage image);
    double variationSpread() const { return variationSpread_; }
    void setVariationSpread(double percent);
    std::uint64_t variationSeed() const { return variationSeed_; }
    const std::vector<ProofTile>& proof() const { return proof_; }
    void setProof(std::vector<ProofTile> tiles);
    const std::vector<ProofCheck>& checks() const { return checks_; }
    void setChecks(std::vector<ProofCheck> checks);
    int missingProofPhotos() const { return missingProofPhotos_; }
    void setMissingProofPhotos(int count);

    LookBuilderHost* host() const { return host_; }
    // A control is held in a drag or let go: the host is told.
    void setSliderHeld(bool held) {
        if (host_) host_->sliderHeld(held);
    }
    // The wall clock of the history's join window; tests drive it by hand.
    void setWallClock(std::function<WallClock::time_point()> clock) { wallClock_ = std::move(clock); }

Q_SIGNALS:
    void changed(LookBuilder::Change group);

private:
    void notify(Change group) { Q_EMIT changed(group); }
    void storeCurrentVariant();
    void moveStep(std::vector<Step>& from, std::vector<Step>& to);
    void ensureStarted();
    void selectTop();
    void saveProofSets();
    void rebuildBases();
    void renderVariations();
    void renderVariationAt(const std::vector<LookStack>& snapshot, const QImage& small, std::size_t i);
    QImage prepared(const QImage& picture, bool chart, bool main);
    struct RenderJob;
    struct RenderResult;
    void startRender(const TaskHandle& task);
    void publishRender(const TaskHandle& task, RenderResult result);
    void analyseProof(const TaskHandle& task, const LookStack& stack);
    void saveIngredients();

    LookBuilderHost* host_;
    std::filesystem::path supportFolder_;
    DefaultsStore& prefs_;
    std::function<WallClock::time_point()> wallClock_;

    LookStack stack_{"New Look"};
    std::optional<Uuid> selection_;
    std::optional<Look> editing_;
    Mode mode_ = Mode::photo;
    bool showBefore_ = false;
    bool dirty_ = false;
    bool isKey_ = false;
    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    std::optional<std::pair<std::string, WallClock::time_point>> lastChange_;
    std::vector<LookStack> variants_;
    int variant_ = 0;
    std::map<int, History> variantHistory_;
    bool normalise_ = false;
    SidePane sidePane_ = SidePane::layers;
    bool arrowsFromAbove_ = false;
    std::optional<PickTarget> picking_;
    bool showRange_ = false;
    bool sideBySide_ = false;
    bool showClipping_ = false;
    bool zoomed_ = false;
    std::vector<ProofTile> proof_;
    std::vector<ProofCheck> checks_;
    int missingProofPhotos_ = 0;
    std::vector<ProofSet> proofSets_;
    std::optional<Uuid> proofSetID_;
    std::vector<SavedIngredient> myIngredients_;
    std::vector<LookStack> variations_;
    std::vector<QImage> variationImages_;
    double variationSpread_ = 50;
    std::uint64_t variationSeed_ = 1;

    Scheduler* scheduler_ = nullptr;
    int renderRequests_ = 0;
    int baseLoads_ = 0;
    int histogramRequests_ = 0;
    QPointF zoomCenter_{0.5, 0.5};
    QSizeF zoomViewport_{1600, 1000};
    QImage zoomImage_;
    QRect zoomImageRect_;
    bool zoomShowsBefore_ = false;
    bool preparingZoom_ = false;
    std::optional<LabFullImage> fullImage_;
    std::optional<std::optional<std::filesystem::path>> fullImageFor_;
    bool zoomRendering_ = false;
    bool zoomAgain_ = false;
    void ensureFullImage(std::function<void()> done);

    bool rendering_ = false;
    TaskHandle renderTask_;
    TaskHandle histogramTask_;
    std::shared_ptr<const std::vector<float>> cube_;
    QImage preview_;
    QImage before_;
    std::optional<LookChecks::Clip> photoClip_;
    std::optional<LabHistogram> histogram_;
    QImage rangeImage_;
    std::shared_ptr<const std::vector<float>> rangeCube_;
    std::vector<QImage> variantImages_;
    VariantCache variantCache_;
    std::optional<std::filesystem::path> baseFor_;
    bool baseLoaded_ = false;
    std::uint64_t loadGeneration_ = 0;
    Generation loadsAsked_;  // raised by each base load; a load it outdates stops between pictures
    std::stop_source loadStop_;  // set by the next base load: the running one stops within a picture
    std::uint64_t variationsGeneration_ = 0;
    QImage rawBase_;
    std::vector<ProofBase> rawProofBases_;
    QImage base_;
    QImage smallBase_;
    QImage mediumBase_;
    std::vector<ProofBase> proofBases_;
    std::shared_ptr<const std::vector<float>> baseNormaliser_;
};

}  // namespace k58
