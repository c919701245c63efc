#pragma once
// The render engine: one per window model, command-line run or automation run. It owns its
// bounded, lock-guarded caches and the sources its colour work reads (a look registry and
// the camera matches), and is shared by every render of its owner, from several threads at
// once. Operations that need none of that are free functions of values in their stage's
// own header (geometry.h, decode.h, render_ops.h, tone.h, histogram.h, cubes.h); `process` reads as
// the fixed stage order.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "edit/edit_keys.h"
#include "edit/sub_records.h"
#include "engine/cubes.h"
#include "engine/source_info.h"
#include "engine/vision_masks.h"
#include "platform/colour_cube.h"
#include "platform/image.h"
#include "platform/uuid.h"

class QColorSpace;
class QImage;
class QUrl;

namespace k58 {

struct DecodeKey;
struct StageContext;
struct EditSettings;
struct ColourCube;
struct Look;
struct Palette;
struct ExportOptions;
struct ExportMetadata;
struct Watermark;
struct ColourSources;
struct StageLog;
struct BandedFilm;
class LookRegistry;
class LookTileCubeCache;
class LookPassCache;
class CubeInputCache;
class BrightnessMapCache;
struct LiveFieldAhead;
struct ColorPin;
struct PreviewMasks;
struct PreviewBase;
struct PreviewFrame;
struct PreviewRequest;
struct PreviewRender;
struct ProofTransform;
class PreviewStageCache;
enum class PixelSpace;  // render_ops.h

// The optional stage groups of a render.
struct RenderStage {
    static constexpr std::uint8_t none = 0;     // the colour alone
    static constexpr std::uint8_t crop = 1;     // the crop rectangle, letterbox, post-crop vignette
    static constexpr std::uint8_t effects = 2;  // film effects (and the post-crop vignette)
    static constexpr std::uint8_t detail = 4;   // noise reduction and sharpening
    static constexpr std::uint8_t all = crop | effects | detail;
    std::uint8_t raw = all;
    bool contains(std::uint8_t option) const { return (raw & option) != 0; }
    bool operator==(const RenderStage&) const = default;
};

// What a render is given besides the image, the recipe and its cubes.
struct ProcessOptions {
    std::optional<Image> mask;  // the subject mask in the source frame, any resolution
    std::optional<Image> sky;   // the sky mask, likewise
    RenderStage stage;
    bool interactive = false;   // a live render while a control is held: grain takes its quicker form
    // With `interactive`, the colour cubes read the live way (CubeLookup::live); off for a live
    // render whose picture may be left on screen as the settled one (a click's first frame).
    bool liveCubes = true;
    // A clip's frame rendered to a file (an export's frame, a still of one): where no stage but
    // the halation glow (which only reads the scene) runs between the log decode and the colour
    // cubes, the decode's curves are read from tables (within a few millionths of them) rather
    // than worked out at every pixel.
    bool tabledLogDecode = false;
    // The input's one pending kernel linearises the 16-bit sRGB codes beneath it (a video frame
    // read over its codes): the tabled decode then reads each code's decode from one table.
    bool codesBeneath = false;
    // A render of a photo no later render repeats (an export's): the layer masks it makes are
    // not kept in the engine's shared cache, where they would drive out the window's.
    bool oneOff = false;
    bool clipping = false;      // paint clipped highlights and shadows in warning colours
    // With clipping: called with the picture the marks are about to be painted on (what a
    // histogram that must not count the marks reads).
    std::function<void(const Image&)> beforeClipping;
    bool brushOverlay = false;  // show the brush mask in red
    std::shared_ptr<const ColourCube> rangeCube;  // a colour selection to keep, the rest dark
    std::optional<Uuid> maskOverlay;  // the mask layer tinted red over the picture
    AuxMasks aux;                      // people, subject instances, depth and faces
    StageLog* log = nullptr;    // when given, each stage's time (and non-finite output) is noted
    // When the image is a band of rows of a larger picture: that picture's extent, whose
    // size the sharpening's radius and the film stages' sizes follow, the band's first row
    // in it, and what the film stages take of the whole picture (banded_film.h).
    std::optional<Extent> frame;
    int frameTop = 0;
    BandedFilm* film = nullptr;
    // Stop at the grain stage and give the picture as it takes it, flattened: nothing where a
    // live frame of the picture keeps no particle field, or keeps one already (makeLiveFieldAhead).
    bool untilGrain = false;
    // A click's quick frame from the same render: as the film effects are about to start, called
    // once on the rendering thread with the picture a render without them gives (the stages after
    // them run on it too, `quickBeforeClipping` standing in for beforeClipping); the render then
    // goes on into the film effects from the work the two share. Not called without the effects
    // stage, for a band or once stopped.
    std::function<void(Image)> quickFrame;
    std::function<void(const Image&)> quickBeforeClipping;
    // Rows of the finished picture shown as the render makes them, for a caller that draws them
    // for the screen while they are still in the core's cache.
    struct FinishedRows* finishedRows = nullptr;
};

// What ProcessOptions::finishedRows is shown: `begin` the picture's extent before its rows,
// saying whether they are wanted, then each row [y0, y1) of the picture the render returns,
// finished (width × 4 floats a row, rows one after another), from any thread. Rows may be
// shown more than once, after a `begin` each time, the last showing standing; `whole` is set
// when the render returned a picture every row of which was last shown as it holds it.
struct FinishedRows {
    std::function<bool(Extent)> begin;
    std::function<void(int y0, int y1, const float* rgba)> rows;
    bool whole = false;
    // Set by a caller that seldom reads the returned picture's pixels once its rows are shown:
    // a live frame whose every row was shown may then return a picture whose pixels are made
    // only when first read (Image::deferred), the same bits.
    bool pixelsLater = false;
};

// Look tiles by look id; "" holds the photo without any look. 8-bit Display P3.
using LookTiles = std::map<std::string, QImage>;

class Engine {
public:
    // Looks of look layers from a registry of its own over the look library; camera matches
    // from the support folder.
    Engine();
    // The given sources; one left empty takes the default above.
    explicit Engine(ColourSources sources);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The long edge at which every size-dependent effect is tuned.
    static constexpr double referenceLongEdge = 1600;

    // ---- what the engine owns ----

    // The looks its edits' look layers are found in; the app model hands it each new list.
    LookRegistry& lookRegistry() const;
    const ColourSources& sources() const;
    // What the layer masks kept for later renders take, in bytes.
    std::size_t keptLayerMaskBytes() const;

    // ---- the render (process.cpp, cubes.cpp; the cubes applied by cubes.h) ----

    // The finished image of an edit: every stage in its fixed order, each only when its
    // settings are not neutral; the grade arrives baked in `cubes`. The stop token is
    // checked between stages: a stopped render returns nothing.
    // The picture is taken by value: a caller that moves its own in lets the render free the
    // source's pixels as soon as the first stage has replaced them.
    std::optional<Image> process(Image image, const EditSettings& settings, const Cubes& cubes,
                                 const SourceInfo& info, const std::optional<DecodeKey>& decoded,
                                 const ProcessOptions& options = {}, std::stop_token stop = {}) const;
    // Bakes the edit's 33-point cubes in the Display P3 domain; none where the grade is the
    // identity. `base` only for a look aimed at the subject or the background.
    Cubes cubes(const EditSettings& settings, const Look* look, const Palette* palette) const;

    // ---- the window's preview (preview_render.cpp, preview_render.h) ----

    // One render of the preview: its base, cubes and range, the edit processed and finished.
    // A stopped render says so and carries no frame. Taken by value: its options become the
    // render's own, not a copy of them.
    PreviewRender renderPreview(PreviewRequest request, std::stop_token stop = {}) const;
    // The unedited picture shown beside a preview of `settings` on `base`: the edit's crop alone
    // (where `stage` crops), without its colours, look or masks; one render of its own request.
    PreviewRender renderOriginal(const PreviewBase& base, const EditSettings& settings, RenderStage stage,
                                 const SourceInfo& info, const std::optional<DecodeKey>& decoded,
                                 std::stop_token stop = {}) const;
    // The proxy scaled to `scale` of its size and rendered once, with the found masks refined
    // against it.
    static PreviewBase previewBase(const std::shared_ptr<const Image>& proxy, double scale, const PreviewMasks& masks);
    // The colours a pin selects as a 33-point cube over the edit's Display P3 colours, kept for
    // the last pin and colour key asked.
    std::shared_ptr<const ColourCube> pinRange(const EditSettings& settings, const Look* look, const Palette* palette,
                                               const ColorPin& pin) const;
    // The preview's soft-proof cube, kept for the last transform asked; none when the profile
    // cannot be used.
    std::shared_ptr<const ColourCube> proofCube(const ProofTransform& transform) const;
    // A rendered picture made ready to show: the dust view, rendered once, then soft-proofed
    // (unless stopped).
    PreviewFrame finishPreview(Image picture, const std::optional<double>& dustLevel,
                               const std::optional<ProofTransform>& proof, std::stop_token stop = {}) const;

    // ---- one photo file rendered (processed.cpp) ----

    // A photo file rendered with its recipe and look as the preview renders it, cropped and
    // oriented: film sections left out while film is off, the found masks the recipe needs,
    // a palette pass only when colour unity is on. With a long edge the source is decoded
    // only as large as the cropped result needs (about that long edge; never enlarged);
    // without one, at full size. Throws the decoder's QuillfernError; a stopped render
    // returns nothing.
    std::optional<Image> processed(const QUrl& source, const EditSettings& settings, const Look* look,
                                   std::optional<double> longEdge, std::stop_token stop = {}) const;

    // ---- look tiles (look_thumbnails.cpp) ----

    // The look strip's tiles of a photo at `longEdge`: under "" the edit rendered without its
    // look, colour cubes, masks, letterbox bars, film effects and detail stages; under each
    // look's id that picture graded by the look alone (a small cube of the default recipe
    // with that look). Empty when the picture cannot be made or the render is stopped.
    LookTiles lookThumbnails(const Image& proxy, const EditSettings& settings, const std::vector<Look>& looks,
                             const SourceInfo& info, const std::optional<DecodeKey>& decoded, double longEdge,
                             std::stop_token stop = {}) const;

    // ---- export (export.cpp) ----

    // Renders one photo with its recipe and look and writes it as options say: decoded only
    // as large as the output needs, the full render, output sharpening, watermark, the
    // output colour space with its ICC profile, the source's metadata carried over, written
    // under a temporary name in the destination folder and moved into place, so a failed
    // export leaves an existing file at `to` untouched. (`export` is a C++ keyword.)
    // Throws QuillfernError: the decoder's sentence, "Rendering the export failed.",
    // "Can't write a JPEG file there." (and its kin), "Saving the export failed.".
    // A stopped export returns false and writes nothing.
    bool exportPhoto(const QUrl& source, const EditSettings& settings, const Look* look, const ExportOptions& options,
                     const std::filesystem::path& to, std::optional<PixelSpace> colorSpaceOverride = std::nullopt,
                     double time = 0, const Watermark* watermark = nullptr, const ExportMetadata* metadata = nullptr,
                     std::stop_token stop = {}) const;

    // Full-size exports of sources with more pixels than this (100 million unless set) keep
    // the source as its file stores it and render and write it a band of rows at a time,
    // when every stage the recipe needs reads only its own pixel or a few rows around it, or
    // is a film stage that gathers what it reads of the whole picture in a first pass over
    // the bands (halation's reduced glow, grain's tone range and focus map); other recipes
    // render whole. Set for the whole process.
    static void setBandedExportAbove(std::uint64_t pixels);
    static std::uint64_t bandedExportAbove();
    // The rows each side of a band that such an export of the photo renders with; none when
    // it renders whole (a smaller source, a scaled or HDR output, output sharpening, a
    // watermark, or a stage that reads beyond a band). A source that cannot be kept as its
    // samples (see readStoredImage) renders whole all the same.
    std::optional<int> bandedExportReach(const EditSettings& settings, const Look* look, const SourceInfo& info,
                                         const ExportOptions& options, const Watermark* watermark = nullptr) const;

    // ---- caches of the film stages (engine.cpp) ----
    // A drag of a control has ended: the particle fields, the halation glow and the cube's
    // input kept for its live renders go.
    void endInteractive() const;

    // ---- the live particle field made ahead of a drag (engine.cpp) ----
    // Whether a live frame of the edit keeps a particle field of its grain (one worth making
    // before a drag starts).
    static bool keepsLiveField(const EditSettings& settings, RenderStage stage);
    // The particle field the next live frame of this edit would make and keep, made from the
    // picture as that frame's grain stage takes it (the edit's tones as they are, at the input's
    // size), on the background's threads at their lower priority, so that a drag's first frame
    // finds it. None where the edit keeps no field, it is kept already, or once `stop` is set or
    // endInteractive is called.
    std::shared_ptr<const LiveFieldAhead> makeLiveFieldAhead(const Image& input, const EditSettings& settings,
                                                             const Cubes& cubes, const SourceInfo& info,
                                                             const std::optional<DecodeKey>& decoded,
                                                             ProcessOptions options, std::stop_token stop) const;
    // Kept among the live fields, in place of the field made ahead before it.
    void keepLiveFieldAhead(const LiveFieldAhead& made) const;
    // The edit shown keeps no live field any more: the field made ahead goes.
    void dropLiveFieldAhead() const;

private:
    // The banded export above; none when the source or the recipe cannot go in bands.
    std::optional<bool> exportInBands(const QUrl& source, const EditSettings& recipe, const Look* look, int reach,
                                      const SourceInfo& info, const ExportOptions& options,
                                      const std::filesystem::path& to, std::optional<PixelSpace> colorSpaceOverride,
                                      const ExportMetadata* metadata, std::stop_token stop) const;
    struct State;
    std::unique_ptr<State> state_;
    // Points the context at the engine's dust, particle-field and brush caches.
    void filmCaches(StageContext& context) const;
    LookTileCubeCache& lookTileCubes() const;
    PreviewStageCache& previewStages() const;
    LookPassCache& lookPasses() const;
    CubeInputCache& cubeInputs() const;
    // The look's tile cube, from the cache or baked and kept.
    std::shared_ptr<const ColourCube> lookTileCube(const Look& look) const;
};

}  // namespace k58
