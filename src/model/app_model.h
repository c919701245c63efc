#pragma once
// The window's model: the one owner of a main window's state, confined to the main thread.
// Views read its properties, connect to the change group they show and write through its
// setters and operations; they keep no copy of what it holds.
//
// The stored state is the table of app_model_state.h: every row has a getter `name()` and
// a setter `setName(value)`. Writing an observed row notifies its change group, equal value
// or not; writing a plain row notifies nobody. Rows with a handler run it inside the write,
// after the new value is stored, and only then notify. Derived flags (canUndo, menuFlags,
// changedSections, ...) are written only when their value changes.
//
// Members are defined one file per feature: construction and preferences here
// (app_model.cpp, window_prefs.cpp), commit and undo (undo.cpp), the edit's change
// handling (settings_change.cpp), derived state and toasts (derived.cpp), whole-edit
// operations (edit_ops.cpp), automatic corrections (auto_adjust.cpp), copy, paste and sync
// (clipboard.cpp), presets (presets.cpp), view toggles (view_toggles.cpp), brush input
// (brush.cpp), the render side's entry points (render_requests.cpp).
#include <QObject>
#include <QPointer>

class QWindow;

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/export_metadata.h"
#include "engine/mask_layers.h"
#include "model/app_model_state.h"
#include "tools/color_checker.h"
#include "tools/history_steps.h"

namespace k58 {

class CatalogueEdit;
class ExportQueue;
struct ImportCopies;
struct ImportSettings;
struct RuleSources;
class CatalogueStore;
class ClipPlayer;
class DefaultsStore;
class Engine;
class LibraryHistory;
class LookBuilder;
class VisiblePhotos;
struct CatalogueChange;
struct KeyMove;
struct Cubes;
struct MarkOutcome;

// What a model is built on: the scheduler of its background work and delays, and the user
// defaults its window choices live in. The application passes its own; tests pass a
// hand-driven scheduler and a private defaults file.
struct ModelEnvironment {
    Scheduler* scheduler = nullptr;  // none: Scheduler::application()
    DefaultsStore* defaults = nullptr;  // none: Prefs::shared()
    // The wall clock the library's undo steps and the edit commits are timed by; none: the
    // system clock.
    std::function<WallTime()> wallClock;
};

// A scroll-wheel event as the brush sizing reads it (from QWheelEvent in the photo view).
struct BrushScroll {
    double dx = 0;  // horizontal scrolling delta
    double dy = 0;  // vertical scrolling delta
    bool precise = false;   // pixel deltas from a trackpad, not wheel notches
    bool momentum = false;  // the scroll continues after the fingers left the pad
    bool inverted = false;  // the direction is inverted from the device ("natural" scrolling)
};

// How often the model asked the render side and its neighbours for work, and with what.
// The entry points count themselves, so tests and the self-test can check what a change
// set off without rendering anything.
struct ModelRequests {
    int render = 0;
    int zoomRender = 0;
    int redecode = 0;
    int lookThumbs = 0;
    double lookThumbsDelay = -1;
    int palette = 0;
    double paletteDelay = -1;
    int layerMasks = 0;
    int volumeRender = 0;
    int stripThumbs = 0;
    int refreshDisplay = 0;
    int snapshotThumbs = 0;
    int fullBase = 0;
    int videoFrame = 0;
    int sessionSaves = 0;
    std::string lastAutoSnapshot;  // "Before " and the change's name
};

class AppModel : public QObject {
    Q_OBJECT

public:
    // Every row of the state, in table order.
    enum class Prop : std::uint16_t {
#define K58_MODEL_PROP(name, setter, type, init, kind, group, handler) name,
        K58_MODEL_ROWS(K58_MODEL_PROP)
#undef K58_MODEL_PROP
        count
    };
    static ChangeGroup groupOf(Prop prop);
    static std::string_view nameOf(Prop prop);
    static bool isObserved(Prop prop) { return groupOf(prop) != ChangeGroup::none; }

    explicit AppModel(ModelEnvironment environment = {}, QObject* parent = nullptr);
    ~AppModel() override;

    // The most recently constructed model that still exists; none in a command-line run.
    static AppModel* current();

    // ---- stored state (app_model_state.h) ----
#define K58_MODEL_ACCESSORS(name, setter, type, init, kind, group, handler) \
    const type& name() const { return state_.name; }                        \
    void setter(type value);
    K58_MODEL_ROWS(K58_MODEL_ACCESSORS)
#undef K58_MODEL_ACCESSORS

    const AppModelState& state() const { return state_; }
    Scheduler& scheduler() const { return *scheduler_; }
    DefaultsStore& defaults() const { return *defaults_; }
    const std::shared_ptr<Engine>& engine() const { return engine_; }
    // The identity of the current photo load.
    LoadToken loadToken() const { return loadToken_; }
    const LoadTokens& loadTokens() const { return loadTokens_; }
    const ModelRequests& requests() const { return requests_; }
    // A photo's stored edit; the default edit when it has none that reads.
    static EditSettings storedEdit(const QUrl& photo);

    // ---- the inspector's sections ----
    // The 18 section ids in inspector order; the last seven are the Film tab's.
    static const std::vector<std::string>& sectionKeys();
    // The eleven ids of the other tabs.
    static const std::set<std::string>& adjustSectionKeys();

    // ---- edit commit and undo (undo.cpp) ----
    // Closes the pending edit step: repairs values that cannot be stored, records the last
    // committed edit as an undo step (at most 300) and stores the edit.
    void commit();
    void undo();
    void redo();
    void refreshUndoFlags();
    // The debounced commit: 450 ms after the last call.
    void scheduleCommit();
    bool commitPending() const;
    // Stores the open photo's edit and keeps editedURLs.
    void persist();
    static constexpr std::size_t undoLimit = 300;
    static constexpr Millis commitDelay{450};

    // ---- derived state, menu flags and toasts (derived.cpp) ----
    std::optional<QUrl> currentURL() const;
    // The look of an id: the look being edited first, then the list.
    std::optional<Look> look(const std::optional<std::string>& id) const;
    std::optional<SourceInfo> frameInfo() const;
    std::optional<DecodeKey> proxyDecoded() const;
    Size frameSize() const;
    // The size in pixels of the photo as exported at full size: the frame after the crop,
    // in whole pixels as the render makes them; empty without a photo.
    Size croppedPixelSize() const;
    std::string temperatureLabel() const;
    bool lookIsShaped() const;
    void refreshMenuFlags();
    void openEditedSections();
    // Whether writing `file` would replace a photo of the library (one of `sources`, a strip
    // photo or one the catalogue knows).
    bool isLibraryPhoto(const std::filesystem::path& file, const std::vector<QUrl>& sources = {}) const;
    void showToast(const std::string& message);
    static constexpr Millis toastDuration{3500};

    // ---- whole-edit operations (edit_ops.cpp): each one undo step ----
    // Commits, runs the change on a copy of the edit, writes it back, commits again.
    void apply(const std::function<void(EditSettings&)>& change);
    void resetAll();
    void rotate(int turns);
    void flip();
    void swapCropOrientation();
    void setCropRatio(CropRatio ratio);
    void resetCrop();
    void toggleQuick(const std::string& key);

    // ---- automatic corrections (auto_adjust.cpp) ----
    void autoLight();
    void autoWhiteBalance();
    // Lateral chromatic aberration: turning it on measures the proxy (one undo step either way).
    void setRemoveCA(bool on);

    // ---- white-balance presets (white_balance.cpp) ----
    // As shot and Auto always; the six lights for raw photos only.
    std::vector<WhiteBalancePreset> whiteBalancePresets() const;
    // The temperature slider value of a light for this photo; none for As shot, Auto, or a
    // photo that is not raw or has no as-shot temperature.
    std::optional<double> presetTemp(WhiteBalancePreset preset) const;
    static double presetTint(WhiteBalancePreset preset);
    void setWhiteBalance(WhiteBalancePreset preset);
    // "As shot", the light that matches temperature and tint, or "Custom".
    std::string whiteBalanceName() const;
    // The picker: on ends cropping, brushing, the film-base pick, retouching and compare.
    void togglePickWhite();
    // Sets the white balance that makes the spot (a source point) neutral; ends the picker.
    // A raw photo is measured once more, decoded at the first estimate, on a worker.
    void pickWhiteBalance(Point at);
    void setPickedWhiteBalance(double temp, double tint);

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
    void refreshCloud();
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

    // ---- copy, paste and sync (clipboard.cpp) ----
    void copyEdit(const GroupSet& groups);
    void pasteEdit(const std::optional<std::vector<QUrl>>& targets = std::nullopt);
    void sync(const GroupSet& groups);
    // Called by commit(): forwards what this commit changed to the other selected photos.
    void autoSyncChange(const EditSettings& previous);

    // ---- presets (presets.cpp) ----
    void applyPreset(const EditPreset& preset);
    void savePreset(const std::string& name, const GroupSet& groups);
    void deletePreset(const EditPreset& preset);

    // ---- view toggles, zoom entry and playback stepping (view_toggles.cpp) ----
    double fitZoomScale() const;
    bool zoomedIn() const;
    void toggleZoomHere();
    void toggleZoom(std::optional<Point> at = std::nullopt);
    void enterZoom(Point at, Size offset, double scale);
    void toggleCrop();
    void toggleClipping();
    void togglePlay();
    void stepFrame(int frames);
    void seekVideo(double time);
    // The backing scale of the main screen (2 without one); the window sets it.
    void setBackingScale(double scale) { backingScale_ = scale; }
    // How the colour volume's Display P3 picture is put into the screen's colours, on the
    // worker that draws it; the window sets it (none: the picture stays Display P3).
    void setVolumeConversion(std::function<QImage(const QImage&)> convert) { volumeConversion_ = std::move(convert); }

    // ---- bringing photos into the window (library.cpp) ----
    // Whatever the user handed over: one folder shows its photos, one photo its folder with it
    // open, anything else is filtered down to photos, raw files and clips.
    void open(const std::vector<QUrl>& urls);
    // Installs a photo list for a library source and opens the start photo (or the first).
    void present(std::vector<PhotoItem> list, const std::optional<QUrl>& start, const LibrarySource& source);

    // ---- opening and selecting photos (photos.cpp) ----
    // Opens the photo at an index: leaves the previous one, saves its edit, reads this one's.
    void select(int index);
    // Shows a photo with a given edit: resets the per-photo state, installs the edit and the
    // photo's stored history, shows a placeholder and decodes the proxy in the background.
    void load(const QUrl& url, const EditSettings& edit);
    // The strip's and grid's click: command toggles membership, shift selects a range.
    void click(int index, bool command, bool shift);
    // Moves through the visible photos, clamped at both ends.
    void stepPhoto(int step);
    // Closes the open photo's pending step and stores its history and strip thumbnail.
    void saveCurrent();
    // The indices of the photos the library filter and search let through, in strip order.
    std::vector<int> visibleIndices() const;
    // The stamp the filtered list is memoised under; none while nothing was filtered.
    std::optional<VisibleStamp> visibleStamp() const;
    // The proxy's long edge: 0.85 of the largest screen's long edge, within 2400…4096.
    int proxyLongEdge() const;
    // The largest attached screen's long edge in pixels (0: none); the window sets it.
    void setLargestScreenEdge(double pixels) { largestScreenEdge_ = pixels; }
    static constexpr std::size_t proxyCacheSize = 4;

    // ---- film negatives (film_negative.cpp) ----
    // On: measures the film of the open photo afresh (a picked base kept) and converts it;
    // off: stops converting and keeps the measurement. Mono none keeps the current choice.
    void setNegative(bool on, std::optional<bool> mono = std::nullopt);
    // Measures the film base from the 9 × 9 pixels round a clicked spot of clear film
    // (photo-view unit coordinates, y down) and converts with it.
    void pickFilmBase(Point at);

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
    // ---- where overlays find the picture (overlay_geometry.cpp) ----
    // The displayed picture inside an overlay view of this size: the letterboxed crop's
    // rectangle, else the whole view.
    Rect pictureFrame(Size view) const;
    // The picture point (0 … 1 of the displayed picture) a source point is shown at; none
    // without source facts.
    std::optional<Point> viewPointFromSource(Point source) const;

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
    // Each entry counts itself in requests(); the features that own them fill them in.
    void requestRender();
    void ensureLayerMasks();
    void refreshStripThumbs(const std::vector<QUrl>& urls);
    void refreshDisplay();
    void refreshSnapshotThumbs();

    // ---- the colour volume: its picture, gamut wall, lasso and reference match (colour_volume.cpp) ----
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
    // Matches the open photo's colours to a reference photo with pins and a tone curve.
    void matchReference(const QUrl& url);
    // The match session: a reference's grade fitted onto the photo (see model/match_session.h).
    enum class MatchStrength { tone, colour, saturation };
    void startMatch(const QUrl& reference);
    void applyMatch(bool commitStep);
    void setMatchStrength(MatchStrength which, double value, bool commitStep);
    void cancelMatch();
    void finishMatch(bool asLook);
    void startMatchPoint();
    void matchPhotoClick(Point spot);
    void matchRefClick(Point spot);
    void removeMatchPoint(const Uuid& id);
    // The printer profile chosen in soft proofing; none when there is none.
    std::optional<std::filesystem::path> proofProfilePath() const;
    // ---- grade snapshots and mixing (snapshots.cpp) ----
    // Keeps the edit as it is as an automatic snapshot "Before " + `before`, before a change
    // that replaces much of it; `kind` is the key a family of changes shares ("look").
    // Commits whenever a photo is open and no mix runs.
    void autoSnapshot(const std::string& before, const std::optional<std::string>& kind = std::nullopt);
    void takeSnapshot();
    void deleteSnapshot(const GradeSnapshot& snapshot);
    void renameSnapshot(const GradeSnapshot& snapshot, const std::string& name);
    void hoverSnapshot(const std::optional<GradeSnapshot>& snapshot);
    // The snapshot's grade with the present crop, as one undo step; no automatic snapshot.
    void applySnapshot(const GradeSnapshot& snapshot);
    void startMix(const GradeSnapshot& snapshot);
    void setMix(double amount);
    void endMix();
    void cancelMix();
    // Compares with the snapshot, or stops comparing when it is the one compared already.
    void compare(const std::optional<GradeSnapshot>& with);
    void copySnapshot(const GradeSnapshot& snapshot);
    void applySnapshotToSelection(const GradeSnapshot& snapshot);
    // The snapshot's grade with the present crop, as one undo step.
    void goBack(const GradeSnapshot& snapshot);
    std::vector<EditGroup> snapshotDifferences(const GradeSnapshot& snapshot) const;
    void restore(const GroupSet& groups, const GradeSnapshot& snapshot);
    void toggleSnapshots();
    // The snapshot of an id among the open photo's.
    std::optional<GradeSnapshot> snapshot(const Uuid& id) const;
    static constexpr double snapshotThumbEdge = 112;

    // ---- the edit history as named steps (history.cpp) ----
    std::vector<HistoryStep> historySteps() const;
    // Makes the step at that position current through undo and redo of the edit alone.
    void jumpToHistory(int index);
    void pinHistory(int index);
    std::set<int> pinnedHistorySteps() const;

    // ---- compare, survey and reference (compare.cpp) ----
    void setCompareSnapshot(const std::optional<Uuid>& id);
    void startSurvey();
    void endSurvey();
    void setReference(const std::optional<QUrl>& url);
    static constexpr std::size_t surveyLimit = 6;
    static constexpr double surveyEdge = 1500;
    static constexpr double referenceEdge = 1800;

    // ---- clip frames and playback (video_playback.cpp) ----
    // Decodes the open clip's frame at videoTime as the proxy; one at a time, requests
    // during a decode folded into one more.
    void loadVideoFrame();
    // Plays the open clip graded with the edit from videoTime (or the trim start), frames
    // in playerFrame, stopping at the trim end or the clip's end.
    void play();
    // The pausing steps of a playing clip: pause, keep the time, stop, load that frame.
    void pausePlayback();
    void stopPlayback();
    void saveSession();
    void rememberFolder(const std::string& path);
    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    // A cell on screen asks for its photo's thumbnail; the newest 400 wishes are kept and
    // served newest first by at most 3 workers, each thumbnail published in stripThumbs
    // (at most 900, the open photo's never evicted) and announced by thumbnailChanged.
    void wantThumb(const QUrl& url);
    void pumpThumbs();
    void storeThumb(const QUrl& url, const QImage& image);
    // A photo whose file is there but does not decode: the reason it can't be read, shown
    // on its tile and its canvas until a thumbnail of it is stored. Blocking; for a worker.
    static std::optional<std::string> whyUnreadable(const QUrl& url);
    void markUnreadable(const QUrl& url, const std::string& reason);
    // Forgets every thumbnail and wish; workers of the old generation publish nothing.
    void resetThumbs();
    // Withdraws the queued wishes `keep` says no to (cells scrolled out of view); the
    // workers already running finish.
    void withdrawThumbWishes(const std::function<bool(const QUrl&)>& keep);
    // The first 40 photos of a new list are wished up front.
    void loadStripThumbnails(const std::vector<QUrl>& urls);
    // The pump at work: the queued wishes (newest last), the photos asked for, the stored
    // thumbnails oldest first, the workers running.
    const std::vector<QUrl>& thumbQueue() const;
    const UrlSet& thumbWanted() const;
    const std::vector<QUrl>& thumbOrder() const;
    int thumbWorkers() const;
    static constexpr std::size_t thumbWishLimit = 400;
    static constexpr std::size_t thumbKeepLimit = 900;
    static constexpr int thumbWorkerLimit = 3;
    void indexPhotos(const std::vector<QUrl>& urls);
    void stopWatching();
    void leaveLookEditing();
    void leaveMatch();
    void resetColourState(const QUrl& url);
    // A ready picture of the photo with this edit while its proxy decodes, if one is at hand.
    ImageRef instantStandIn(const QUrl& url, const EditSettings& edit) const;
    // Keeps a decoded proxy: one per photo, newest first, at most proxyCacheSize.
    void remember(ImageRef proxy, const QUrl& url, const DecodeKey& key);
    // Decodes (and, for edits without masks, renders) the photos beside the open one in the
    // direction of the last step, 120 ms after it opened, one at a time (prefetcher.cpp).
    void prefetchNeighbours();
    // The photos the next prefetch would take, in order (next, the one after, the one behind).
    std::vector<QUrl> prefetchCandidates() const;
    // Any 64-bit hash of the edit's pretty JSON; only compared within one run.
    static std::uint64_t editHash(const EditSettings& edit);
    static constexpr std::size_t previewCacheSize = 6;
    static constexpr Millis prefetchDelay{120};
    // Publishes the shown preview as the photo's strip thumbnail; false when it cannot.
    bool storeStripThumbFromDisplay(const QUrl& url);
    // After the open photo's edit was stored: its strip and grid thumbnail follow, from the
    // shown preview when that is the stored edit with nothing drawn over it, else through
    // the thumbnail pump.
    void refreshOpenThumb();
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

    // ---- the looks of the open photo (looks.cpp) ----
    // The creative part of the grade (the look and what shapes it) as a 33-point sRGB cube.
    std::vector<float> creativeCube(bool film) const;
    // Applies a look (none: no look) and its film preset as one undo step.
    void selectLook(const std::optional<std::string>& id);
    // The next or previous look, "no look" between the last and the first.
    void stepLook(int step);
    void turnFilmOn();
    // Saves the edit's creative grade as a new look of the user's own and applies it.
    void saveLook(const std::string& name);
    // Moves a look of the user's own to the Trash; built-in looks are left alone.
    void deleteLook(const Look& look);
    // Takes .cube files in as looks of the user's own; each failure is shown, the rest added.
    void importCubes(const std::vector<std::filesystem::path>& files);

    // ---- sorting the user's looks (looks.cpp): kept in each look's record ----
    // The folders the user's looks are in, sorted by plain string order.
    std::vector<std::string> lookShelves() const;
    // Puts one of the user's looks in front of another and numbers them all anew.
    void moveLook(const std::string& id, const std::string& before);
    void toggleFavourite(const Look& look);
    // An empty name takes the look out of its folder.
    void setLookShelf(const Look& look, const std::string& name);

    // ---- the look tools: inspecting a LUT, the stress test, variations and blends (look_tools.cpp) ----
    // Opens the LUT inspector on a look, or on a `.cube` file (which wins).
    void inspectLUT(const std::optional<std::string>& lookID, const std::optional<std::filesystem::path>& file);
    // Saves a smoothed copy of an inspected cube as a new look of the user's own, "<name>
    // (smoothed)", appends it and says so; the failure's sentence otherwise (nothing added).
    std::optional<std::string> saveSmoothedLook(const std::vector<float>& cube, int n, const std::string& name,
                                                double amount);
    // The look the stress test tries: the edit's look as it is, or one baked from the edit
    // ("stress-test") when there is none or the look controls shape it.
    std::optional<Look> lookUnderTest() const;
    // Tries the look under test on the photos one after another in the background, each result
    // and the progress published as it comes; refused while a run is under way.
    void runStressTest(const std::vector<QUrl>& urls);
    // Stops a run between two photos; the results so far stay.
    void stopStressTest();
    // The edit rendered with the look on the open photo's proxy, at most `longEdge` long, handed
    // to `done` on the main thread; none without a photo, or when the photo changed meanwhile.
    void previewRender(const EditSettings& settings, const std::optional<Look>& look, double longEdge,
                       std::function<void(std::optional<QImage>)> done);
    // The 33-point blend of two looks (0: all a, 1: all b).
    static std::vector<float> blendCube(const Look& a, const Look& b, double t);
    // The temporary look a blend is previewed with.
    static Look blendedLook(const Look& a, const Look& b, double t, const std::string& name);
    // Saves the blend as a new look of the user's own, applies it and says so.
    void saveBlend(const Look& a, const Look& b, double t, const std::string& name);

    // ---- editing a saved look (looks.cpp) ----
    // Reopens a look of the user's own on the open photo: its base cube as the photo's look
    // and its recipe in the look controls, as one undo step.
    void editLook(const Look& look);
    // Ends look editing: save writes the look as a new version of itself, otherwise the
    // photo's edit goes back to what it was before.
    void finishEditingLook(bool save);

    // ---- looks learned from other pictures, and matching a shoot (learned_looks.cpp) ----
    // Learns a look that carries the shoot's colour (the open photo and up to 7 more) to the
    // references', saves it in My Looks and applies it while the photo it was learned on is open.
    void learnStyle(const std::vector<QUrl>& refs);
    // The learned 33-point cube; none when the references or the shoot give no colours.
    static std::optional<std::vector<float>> styleCube(const std::vector<QUrl>& refs,
                                                       const std::vector<std::pair<QUrl, EditSettings>>& shoot,
                                                       const Engine& engine);
    // Fits a film look from a scan of the open photo's scene; saved and applied likewise.
    void calibrate(const QUrl& scan);
    // The exposure, temperature and tint automatic light and white balance give a neutral
    // rendering of a photo's file; none when it cannot be decoded.
    struct Baseline {
        double exposure = 0, temp = 0, tint = 0;
    };
    static std::optional<Baseline> autoBaseline(const QUrl& url, const Engine& engine);
    // The open photo's edit for a target: light and white balance evened out by the two
    // baselines (taken over as they are when either is missing), no brush, the target's crop.
    static EditSettings matchedEdit(const EditSettings& open, const std::optional<Baseline>& openBaseline,
                                    const EditSettings& target, const std::optional<Baseline>& targetBaseline);
    // Gives the selected photos (or all others) the open photo's edit, evened out, in the store.
    void matchShootToThis();

    // ---- the Lab (lab.cpp) ----
    // The Lab's model, made on first use and kept for the model's life.
    LookBuilder& builder();
    // The answer to "Save … first?": 0 saves, 1 does not, anything else cancels. The window
    // sets it; without one, unsaved work is kept (the request is cancelled).
    using BuilderQuestion = std::function<int(const std::string& message, const std::string& informative)>;
    void setBuilderQuestion(BuilderQuestion ask) { builderQuestion_ = std::move(ask); }
    // Set by the window: asks for the folder the Lab's export writes into (the message says
    // what for); none when cancelled. Without one the export writes nothing.
    std::function<std::optional<std::filesystem::path>(const std::string& message)> builderFolderPanel;
    // Set by the window: asks for image files for the Lab's proof board (the message and the
    // button's title given); none when cancelled.
    std::function<std::vector<std::filesystem::path>(const std::string& message, const std::string& button)>
        builderPhotosPanel;
    // True when the Lab's work may be replaced; asks first when it holds unsaved work.
    bool readyToReplaceBuilderWork();
    // Shows the Lab, starting an empty look when it holds nothing.
    void openLookBuilder();
    void newLookInBuilder();
    // A look built from the open photo's look and its shaping.
    void openLookBuilderFromPhoto();
    // A saved look in the Lab, with its saved layers and variants when it has them.
    void openLookBuilder(const Look& editing);
    // A snapshot added to the Lab's work as a snapshot layer.
    void openLookBuilder(const GradeSnapshot& adding);
    // The Lab made ready for its place in the main window.
    void prepareLookBuilder();
    // Brings the Lab's window forward.
    void presentLookBuilder();
    // Moves the Lab into its own window.
    void popOutLookBuilder();
    // Closes the Lab's own window and shows the Lab in the main window's Lab workspace.
    void dockLookBuilder();
    // The Lab's own window while it is open: the first visible window whose name holds
    // "look-builder"; none otherwise.
    static QWindow* lookBuilderWindow();
    // The zoom commands go to the Lab's stage: the Lab fills the looks workspace and shows
    // the photo.
    bool labTakesZoom() const;

    // ---- look tiles, the hover preview and the palette (look_thumbs.cpp) ----
    // Renders every look on the open photo after `delaySeconds`, not while a slider is held.
    void refreshLookThumbs(double delaySeconds);
    // A look tile's pointer report: the look now under the pointer (none: it left `from`).
    void hoverLook(const std::optional<std::string>& id, const std::string& from);
    // Measures the photo's hue families after `delaySeconds`, not while a slider is held.
    void refreshPalette(double delaySeconds);
    // The rest after a slider's release before the tiles and the palette render.
    static constexpr Millis backgroundRest{80};
    static constexpr Millis hoverShowDelay{110};
    static constexpr Millis hoverClearDelay{60};
    static constexpr double lookThumbEdge = 240;

    // ---- the preview render (preview_render.cpp) ----
    // The edit the preview shows: the hover preview's or the photo's, film switched off when
    // the edit has it off, a soloed pin alone, bypassed sections left out, a hovered look.
    EditSettings renderSettings() const;
    // Whether the shown picture is the current edit with nothing pending that changes it.
    bool displayIsCurrent() const;
    // Whether a preview render is running.
    bool rendering() const;
    // Proxy pixels to displayed pixels for an edit: 1, or a multiple of 1/64 below it.
    double displayScale(const EditSettings& settings, Size proxySize) const;
    // Drops the display base and raises baseGeneration, so a base made before is not used.
    void dropDisplayBase();
    // The colour cubes of the last published preview.
    Cubes cubes() const;
    // Called once after the next published preview that leaves no render owed.
    void setOnRendered(std::function<void()> callback) { onRendered_ = std::move(callback); }
    // The screen's picture of a preview, made on the render's worker as its last step so the
    // window draws it without a conversion of its own after the render. The window's maker is
    // asked on the main thread as each render starts (it knows the size the picture is drawn
    // at then); what it returns runs on the worker. Without one, previews carry none.
    using ScreenPicture = std::function<QImage(const Image&)>;
    void setScreenPictures(std::function<ScreenPicture()> maker) { screenPictures_ = std::move(maker); }
    // The screen picture the render of `image` made while that image is display(); else null.
    const QImage& screenPictureOf(const ImageRef& image) const;
    // Called after each stage of every preview render, on the rendering worker.
    void watchPreviewStages(std::function<void(std::string_view stage)> watcher);

    // ---- the library catalogue, its sources and session (catalogue.cpp, session.cpp) ----
    // The catalogue, read from "Library.json" in the support folder when the model is made.
    CatalogueStore& catalogue() const { return *catalogue_; }
    // A photo's marks; the defaults when it has none.
    PhotoMeta meta(const QUrl& photo) const;
    // Writes the catalogue's pending changes now. The window calls it when quitting, after
    // saveCurrent().
    void flush();
    // Builds the photo list of a source and presents it (a disconnected folder from its
    // offline copies, with a toast); an empty list keeps what is shown, with a toast.
    void openSource(const LibrarySource& source);
    // At launch: forgets the old test chart, reopens the stored source and photo when the
    // source still has photos, else the fallback source; nothing when there is none.
    void restoreSession();
    static constexpr Millis whatsNewDelay{1500};

    // ---- marks, collections and the library's undo history (marks.cpp, library_history.cpp) ----
    // The photos a rating, flag, label, keyword or caption applies to: the selection when it
    // holds two or more, else the open photo.
    std::vector<QUrl> ratingTargets() const;
    // The photos a collection takes: the selection when it holds any, else the open photo.
    std::vector<QUrl> collectionTargets() const;
    // Each is one library undo step, then the toast; with auto-advance on and one target,
    // ratings, flags and labels step to the next photo.
    void setRating(int stars);
    void setFlag(int flag);
    void setLabel(ColourLabel label);
    // Adds a keyword (trimmed) to the targets; false, changing nothing, for a blank one.
    bool addKeyword(const std::string& keyword);
    void removeKeywords(const QUrl& photo);
    void setCaption(const std::string& caption);
    void newCollection(const std::string& name);
    void addToCollection(const std::string& name);
    void deleteCollection(const std::string& name);
    // Makes the next virtual copy of the open photo with its edit, lists it after the photo's
    // copies and opens it; removes the open virtual copy and opens the photo before it.
    void makeVirtualCopy();
    void removeVirtualCopy();
    // ---- culling (culling.cpp) ----
    // Analyses the still photos in view off the main thread; the results are merged into
    // cull at the end, with a summary toast. Does nothing while a run is going.
    void analyseForCulling();
    // Leaves culling: the results and the culling filters go; marks made with them stay.
    void endCulling();
    // Picks the best of every analysed stack (and rejects the rest) as one library step.
    void pickBestOfStacks(bool rejectRest);
    // How faces are found in the thumbnails culling and search read; by default the vision layer.
    void setFaceFinder(CullFaceFinder finder) { faceFinder_ = std::move(finder); }

    // ---- search, similar photos and people (search.cpp) ----
    // The search index this model reads and writes: the run's shared one unless a test
    // gives its own.
    SearchIndex& searchIndex() const { return searchIndex_ ? *searchIndex_ : SearchIndex::shared(); }
    void setSearchIndex(SearchIndex* index) { searchIndex_ = index; }
    // Whether the photo's index entry answers to every search word of `text`; false for a
    // photo not yet read and for a text of stop words only.
    bool contentMatches(const QUrl& photo, const std::string& text) const;
    // Shows the whole library's photos that answer to the text, best first, as found photos;
    // nothing at all for a text without search words.
    void searchLibrary(const std::string& text);
    // The search field is being typed in: the whole library's search table is made ready in
    // the background, so the search on Return answers at once.
    void prepareLibrarySearch();
    // Shows the photos that look like the photo (the open one when none), nearest first,
    // after it; read for search first when it has no print yet. Runs on a worker.
    void findSimilar(const std::optional<QUrl>& photo = std::nullopt);
    // Reads, at utility priority after `delay` seconds, every known still photo the index
    // lacks, pausing while a control is dragged, with searchIndexProgress; then groups faces.
    // Does nothing while a run is going or when every photo is read.
    void startSearchIndexing(double delaySeconds);
    // Writes the index when it holds changes not yet written (at quitting).
    void saveSearchIndexIfChanged();
    // The face groups of the index as it is now; any thread.
    std::vector<FaceGroup> faceGroupsNow() const;
    // Groups the faces on a worker and publishes faceGroups; a grouping overtaken by a
    // later one (or by a naming) is dropped.
    void groupFaces();
    // Names a group (merging it into a person of that name) and regroups at once.
    void nameFaceGroup(const FaceGroup& group, const std::string& name);
    // Shows the group's photos as found photos under its name or "Someone (N photos)".
    void openFaceGroup(const FaceGroup& group);
    // The group's first face cut from a quick thumbnail of its photo; none when it cannot be.
    std::optional<QImage> faceThumb(const FaceGroup& group) const;

    // ---- offline copies (offline.cpp) ----
    // Keeps offline copies of the given photos, else of the selection when two or more are
    // selected, else of every listed photo (clips, virtual copies and photos whose file is
    // gone left out), on a worker with offlineProgress; one run at a time.
    void makeOfflineCopies(const std::optional<std::vector<QUrl>>& photos = std::nullopt);
    // Removes the offline copies of the given photos, else of every listed photo.
    void removeOfflineCopies(const std::optional<std::vector<QUrl>>& photos = std::nullopt);

    // ---- photos and folders that moved (relink.cpp) ----
    // Reconnects photos just seen to the records of the known photos they were before they
    // moved (pairs found by the facts read), as one library step, with a toast.
    void relinkMoved(const std::vector<KeyMove>& pairs);
    // Reconnects a missing folder to where it is now: every photo at the same relative
    // path, one library step; switches the shown folder when it was the missing one.
    void locateMissingFolder(const std::string& missing, const std::string& chosen);

    // Runs a change of the catalogue as one named step of the library's undo history.
    void recordLibrary(const std::string& name, const std::function<void(CatalogueEdit&)>& change);
    const LibraryHistory& libraryHistory() const { return *libraryHistory_; }

    // ---- import (import.cpp) ----
    // Saves the settings, plans against the catalogue's signatures and copies on a worker,
    // publishing importProgress; false when nothing was started (the toast says why, or an
    // import is already running). The finish records the import, gives the photos the
    // settings' look and preset and the rules, shows the last import and reports.
    bool runImport(const std::vector<std::filesystem::path>& files, const ImportSettings& settings);
    // Stops the running import after the file being copied (which is left out).
    void cancelImport();
    // Applies the enabled import rules; the number of photos a rule matched. The marks they
    // give are one library undo step.
    int applyImportRules(const std::vector<QUrl>& urls);
    void saveImportRules();

    // ---- export (export.cpp) ----
    // Queues one job of photos × outputs, fixed now, into `folder`, or where
    // chooseExportDestination answers (none: no job). Offline photos are left out with a toast.
    std::optional<Uuid> enqueueExport(const std::vector<QUrl>& urls, const std::vector<ExportOutput>& outputs,
                                      const std::string& title, const std::optional<std::filesystem::path>& folder);
    // One output of the options; their suffix after the name.
    void exportPhotos(const std::vector<QUrl>& urls, const ExportOptions& options,
                      const std::optional<std::filesystem::path>& folder);
    // Adds a preset of the user's with these outputs, its name trimmed (a blank one adds
    // nothing; names may repeat), and stores the user's presets.
    void saveExportPreset(const std::string& name, const std::vector<ExportOutput>& outputs);
    void cancelExport(const Uuid& job);
    void clearFinishedExports();
    std::string exportName(const QUrl& url, const ExportOutput& output, int index) const;
    std::optional<ExportMetadata> exportMetadata(const QUrl& url) const;
    ExportQueue& exportQueue();
    static std::filesystem::path uniqueURL(const std::filesystem::path& file);
    static ExportOptions loadDefaultExportOptions(const DefaultsStore& defaults);
    static void saveDefaultExportOptions(DefaultsStore& defaults, const ExportOptions& options);
    // Set by the window: asks for the export folder, or for the one file when `singleFile`.
    std::function<std::optional<std::filesystem::path>(const ExportDestinationRequest&)> chooseExportDestination;
    // Set by the window: shows written files in the file manager.
    std::function<void(const std::vector<std::filesystem::path>&)> revealFiles;

    // ---- client picks and delivery (delivery.cpp) ----
    // Flags the photos shown that the pasted names match (the clipboard's text without one)
    // and gathers them in "Client picks – TITLE", as one library step; then shows them.
    void pasteClientPicks(const std::optional<std::string>& text = std::nullopt);
    // The selected photos when two or more are selected, else the picks shown; strip order.
    std::vector<QUrl> deliveryTargets() const;
    // Makes the client's dated folder in `to` and queues the export of the photos into it
    // with the preset; the job's end writes the note, zips and reports (finishDelivery).
    void deliver(const std::vector<QUrl>& urls, const ExportPreset& preset, const std::string& client,
                 const std::string& note, bool zip, const std::filesystem::path& to);
    // The end of a job that is a delivery; false when it is an ordinary export.
    bool finishDelivery(const ExportJob& job);
    const std::map<Uuid, PendingDelivery>& pendingDeliveries() const { return pendingDeliveries_; }

    // ---- watched folders (watch.cpp) ----
    // Asks for a folder (watchFolderPanel), opens it and watches it.
    void watchFolder();
    // Stops the current watch, then watches `folder`; none only stops.
    void startWatching(const std::optional<QUrl>& folder);
    // Brings the photos that arrived in the watched folder into the strip.
    void checkWatchedFolder();
    static constexpr Millis watchDelay{700};
    // Set by the window: asks for the folder to watch.
    std::function<std::optional<QUrl>()> watchFolderPanel;

    // ---- scripting (automation.cpp) ----
    // After a command outside the window changed these photos' stored edits: their strip
    // badges and thumbnails, and the open photo as one undo step. Paths compare after "."
    // and ".." are resolved.
    void reloadEdits(const std::vector<QUrl>& urls);

    // ---- chart calibration (chart_calibration.cpp) ----
    // Reads the chart of the open photo as the default edit renders it, off the main thread:
    // found without help, or from four clicked corner patches (normalised, y up). `done` gets
    // the reading on the main thread; none without a photo, when it cannot be read, when no
    // chart is read, or when another photo was opened meanwhile.
    void readChart(std::optional<std::vector<PointF>> corners,
                   std::function<void(std::optional<ColorChecker::Reading>)> done);
    // Stores the calibration as the open photo's camera match, switches it on for the photo
    // (one undo step) and says so; nothing without an open photo.
    void saveChartCalibration(const ColorChecker::Calibration& calibration);
    // The key camera matches are stored by: the file's make and model, "Unknown camera" without.
    static std::string cameraName(const QUrl& url);

    // ---- learning and removing camera matches (camera_matches.cpp) ----
    // Learns, off the main thread, a match of the first list's camera to the second's from
    // the photos paired by position; stores it, switches it on for an open photo of that
    // camera whose edit names no match, and says so. Ignored for empty or unequal lists or
    // while a match is being learnt.
    void learnCameraMatch(const std::vector<QUrl>& toMatch, const std::vector<QUrl>& reference);
    // Deletes the camera's match; an open photo using it stops using it (one undo step).
    void removeCameraMatch(const std::string& camera);
    // The stored match of the open photo's camera, whether or not its edit uses it.
    std::optional<CameraMatch> currentCameraMatch() const;

    // ---- merging photos: HDR, panorama and focus stack (merge.cpp) ----
    // The selected photos in strip order, clips and virtual copies left out.
    std::vector<QUrl> mergeTargets() const;
    // Merges the targets off the main thread into a new file beside the first, one merge at a
    // time, publishing its progress; the result joins the strip after its sources and opens.
    void merge(MergeKind kind);
    // Stops the merge under way; nothing is written.
    void cancelMerge();

Q_SIGNALS:
    // One signal per change group; the argument names the row written.
    void photosChanged(AppModel::Prop prop);
    void editChanged(AppModel::Prop prop);
    void windowChanged(AppModel::Prop prop);
    void messagesChanged(AppModel::Prop prop);
    void photoViewChanged(AppModel::Prop prop);
    void renderingChanged(AppModel::Prop prop);
    void masksChanged(AppModel::Prop prop);
    void looksChanged(AppModel::Prop prop);
    void colourChanged(AppModel::Prop prop);
    void snapshotsChanged(AppModel::Prop prop);
    void libraryChanged(AppModel::Prop prop);
    void studioChanged(AppModel::Prop prop);
    void videoChanged(AppModel::Prop prop);
    void sheetsChanged(AppModel::Prop prop);
    // One photo's strip thumbnail was stored or evicted (a reset announces stripThumbs alone).
    void thumbnailChanged(const QUrl& url);

private:
    struct ProxyResult;
    void publishProxy(const QUrl& url, ProxyResult&& result);
    void notify(Prop prop);
    void readWindowPreferences();
    void loadStores();
    void settingsDidChange(const EditSettings& old);
    // The library's own history, which one Undo and one Redo share with the edit's.
    bool hasLibraryUndo() const;
    bool hasLibraryRedo() const;
    bool libraryUndoIsNext() const;
    void undoLibrary();
    void redoLibrary();
    // The edit's own undo and redo, never the library's.
    void undoEdit();
    void redoEdit();
    // Writes the open photo's snapshots; false, with a toast, when the file could not be written.
    bool saveSnapshots();
    void onDragEnded();

    // The row handlers of the table.
#define K58_MODEL_HANDLER_no(name, type)
#define K58_MODEL_HANDLER_now(name, type) void name##Written();
#define K58_MODEL_HANDLER_old(name, type) void name##Written(const type& old);
#define K58_MODEL_HANDLER(name, setter, type, init, kind, group, handler) K58_MODEL_HANDLER_##handler(name, type)
    K58_MODEL_ROWS(K58_MODEL_HANDLER)
#undef K58_MODEL_HANDLER
#undef K58_MODEL_HANDLER_old
#undef K58_MODEL_HANDLER_now
#undef K58_MODEL_HANDLER_no

    CubeKey cubeKeyFor(const EditSettings& settings) const;
    // The mask layer tinted over the picture: the selected one on the Masks tab with the
    // overlay on, and none while a slider is dragged.
    std::optional<Uuid> maskOverlayID() const;

    void renderLookThumbs();
    void measurePalette();
    void showHoveredLook();
    struct FullBaseDecode {
        LoadToken token;
        DecodeKey key;
        std::vector<std::function<void()>> waiters;
    };

    // Applies a look just saved at full strength with neutral look controls, as one undo
    // step, and shows it on the Looks tab.
    void applyNewLook(const Look& saved);
    // Saves a learned look in My Looks and applies it when the photo it was learned on is
    // still open; the applied look, or none.
    std::optional<Look> keepLearnedLook(const std::string& name, const std::string& note,
                                        const std::vector<float>& cube, const std::optional<std::string>& source,
                                        LoadToken learnedOn);
    // The edit base of a look whose editing has ended, by its "edit-base:" id: a photo left
    // in the middle of editing keeps showing the base its edit names. Dropped with the list.
    std::optional<Look> editBaseAfterEditing(const std::string& id) const;
    mutable std::map<std::string, std::optional<Look>> editBases_;

    class LabHost;
    std::unique_ptr<LabHost> labHost_;
    std::unique_ptr<LookBuilder> builder_;
    BuilderQuestion builderQuestion_;

    AppModelState state_;
    // The throttles and superseding jobs of the background work (model_parts.h).
    class PreviewRenderer;
    class Redecoder;
    class Prefetcher;
    class ThumbPump;
    struct Parts;
    std::unique_ptr<Parts> parts_;
    RuleSources ruleSources() const;
    void finishImport(ImportCopies copies, const ImportSettings& settings, int duplicates);
    std::shared_ptr<std::stop_source> importStop_;
    std::shared_ptr<std::stop_source> mergeStop_;
    std::uint64_t mergeRun_ = 0;  // which merge a late progress report belongs to
    EditSettings editForExport(const QUrl& url) const;
    void publishExports();
    void exportJobFinished(const ExportJob& job);
    std::unique_ptr<ExportQueue> exportQueue_;
    std::map<Uuid, PendingDelivery> pendingDeliveries_;
    std::unique_ptr<QObject> watcher_;
    std::shared_ptr<FullBaseDecode> fullBaseDecode_;
    void playerTime(double time);
    void playerEnded();
    std::unique_ptr<ClipPlayer> player_;
    std::function<void()> onRendered_;
    std::function<ScreenPicture()> screenPictures_;
    ImageRef screenOf_;  // the display image screen_ was made from
    QImage screen_;
    Scheduler* scheduler_;
    DefaultsStore* defaults_;
    std::shared_ptr<Engine> engine_;
    LoadTokens loadTokens_;
    LoadToken loadToken_;
    ModelRequests requests_;
    double backingScale_ = 2;
    // The cloud and reference as the volume's drawings share them, made once per change.
    std::shared_ptr<const ColorCloud> volumeCloud_;
    std::shared_ptr<const ReferenceCloud> volumeReference_;
    std::function<QImage(const QImage&)> volumeConversion_;
    double largestScreenEdge_ = 0;

    // The catalogue's side (catalogue.cpp, library_history.cpp, marks.cpp).
    void openCatalogue();
    void closeCatalogue();
    void catalogueChanged(const CatalogueChange& change);
    // Tells the search table which photos' marks a commit changed (search.cpp).
    void searchCatalogueChanged(const CatalogueChange& change);
    void noteEditCommitted();
    void noteEditUndone();
    void afterMark(const std::optional<MarkOutcome>& outcome, bool advance);
    // After photos moved keys: the edited marks, the thumbnails and the open photo's edit.
    void afterPhotosMoved(const std::vector<KeyMove>& pairs = {});
    std::function<WallTime()> wallClock_;
    std::unique_ptr<CatalogueStore> catalogue_;
    int catalogueListener_ = 0;
    std::unique_ptr<LibraryHistory> libraryHistory_;
    std::unique_ptr<VisiblePhotos> visible_;
    CullFaceFinder faceFinder_;
    mutable bool visiblePhotosStale_ = true;
    SearchIndex* searchIndex_ = nullptr;
    // The index holds a search table only once the library was searched or its search typed.
    bool searchedLibrary_ = false;
    void buildSearchTable();  // brings the table up to date on a worker
    Generation foundGeneration_;  // searches and similar photos: the newest is shown
    Generation faceGeneration_;   // groupings: the newest is published
    struct IndexRun;
    void indexStep(std::shared_ptr<IndexRun> run);
    SearchTools searchTools() const;

    static QPointer<AppModel> current_;
};

}  // namespace k58
