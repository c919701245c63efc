#pragma once
// The render engine: one per window model, command-line run or automation run. It owns its
// bounded, lock-guarded caches and the sources its colour work reads (a look registry and
// the camera matches), and is shared by every render of its owner, from several threads at
// once. Operations that need none of that are static functions of values, one family per
// source file (geometry.cpp, decode.cpp, ...); `process` reads as the fixed stage order.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "edit/edit_keys.h"
#include "edit/sub_records.h"
#include "engine/histogram.h"
#include "engine/source_info.h"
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
class LookRegistry;
class LookTileCubeCache;
class BrightnessMapCache;

// The optional stage groups of a render.
struct RenderStage {
    std::uint8_t raw = 7;
    static constexpr std::uint8_t crop = 1;     // the crop rectangle, letterbox, post-crop vignette
    static constexpr std::uint8_t effects = 2;  // film effects (and the post-crop vignette)
    static constexpr std::uint8_t detail = 4;   // noise reduction and sharpening
    bool contains(std::uint8_t option) const { return (raw & option) != 0; }
    bool operator==(const RenderStage&) const = default;
};

// A look sampled on its own lattice: its corrections (entry minus lattice point, strength
// taken in) in the sRGB domain, and the share of each colour it keeps (applyColourCubeOver).
// With skin protection, which acts on colours beyond the sRGB gamut too, the cube's axes span
// the sRGB-encoded values from `low` over `width` (a lattice reaching past 0…1 whose planes
// still fall on 0 and 1) and hold the corrections scaled to that span.
struct LookPass {
    ColourCube cube;
    float keep = 1;
    float low = 0, width = 1;
};

// The baked colour cubes of one edit: the whole grade, and the grade without the look for a
// look aimed at the subject or the background. Empty when nothing changes.
//
// With a look, the grade is split about it, so the look's own cube is sampled once rather than
// resampled into a cube of another lattice (whose cells would cut across the look's clamp at the
// sRGB gamut's faces): `beforeLook` (none when nothing precedes the look), `look`, and `full`
// holding the grade after the look (none when only the clamp to the gamut follows it).
struct Cubes {
    std::shared_ptr<const ColourCube> full;
    std::shared_ptr<const ColourCube> base;
    std::shared_ptr<const ColourCube> beforeLook;
    std::shared_ptr<const LookPass> look;

    // Whether the render has any grade to apply.
    bool grades() const { return full || look; }
};

// What a render is given besides the image, the recipe and its cubes.
struct ProcessOptions {
    std::optional<Image> mask;  // the subject mask in the source frame, any resolution
    std::optional<Image> sky;   // the sky mask, likewise
    RenderStage stage;
    bool interactive = false;   // a live render while a control is held: grain takes its quicker form
    bool clipping = false;      // paint clipped highlights and shadows in warning colours
    bool brushOverlay = false;  // show the brush mask in red
    std::shared_ptr<const ColourCube> rangeCube;  // a colour selection to keep, the rest dark
    std::optional<Uuid> maskOverlay;
    StageLog* log = nullptr;    // when given, each stage's time (and non-finite output) is noted
    // When the image is a band of rows of a larger picture: that picture's extent, whose
    // size the sharpening's radius follows.
    std::optional<Extent> frame;
};

// The colour spaces pixels are read back or written in. `linear` is the working space
// itself (linear, sRGB primaries, values beyond 0…1 kept); the others are display-encoded.
enum class PixelSpace { linear, sRGB, displayP3, adobeRGB };

// Pixels read back from an image: width × height × 4 floats, rows top first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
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

    // ---- geometry (geometry.cpp) ----
    // Frames and quadrilaterals have the origin at the bottom left and y up, as the crop
    // tools define them; images are top-left. Every result starts at the origin.

    // Mirrors left to right when flipped, then turns by `turns` quarter turns clockwise
    // (modulo 4, so −1 acts as 3).
    static Image orient(const Image& image, std::int64_t turns, bool flipped);
    // The keystone quadrilateral of a frame: bottom-left, bottom-right, top-right, top-left.
    static std::array<Point, 4> perspectiveQuad(Size frame, double vertical, double horizontal);
    // The largest rectangle of the frame's aspect, centred on the quadrilateral, inside it.
    static Rect perspectiveFrame(Size frame, double vertical, double horizontal);
    // Maps the frame onto the keystone quadrilateral and crops to the whole-pixel largest
    // frame; unchanged when both corrections are 0.
    static Image perspective(const Image& image, const CropSettings& crop);
    // The largest centred rectangle of the frame's aspect inside the frame turned by angle.
    static Rect straightenedFrame(Size frame, double angle);
    // Turns the picture about its centre by `angle` degrees (positive anticlockwise on
    // screen), edges clamped, cropped to the whole-pixel straightened frame; unchanged at 0.
    static Image straighten(const Image& image, double angle);
    // Crops to a unit rectangle (origin top left) expanded to whole pixels and clipped to the
    // image; unchanged for (0, 0, 1, 1); wholly outside gives an empty image.
    static Image crop(const Image& image, const Rect& rect);
    // Centres the picture on an opaque black canvas of the given aspect (width / height).
    static Image letterbox(const Image& image, double aspect);
    // orient → perspective → straighten with the crop's settings, as masks are fitted too.
    static Image orientPerspectiveStraighten(const Image& image, const CropSettings& crop);

    // ---- decoding (decode.cpp) ----

    // Whether the file is a camera raw file, by its extension alone (DNG counts).
    static bool isRAW(const QUrl& url);
    // The colour space of a JPEG, PNG, TIFF or HEIC file's first image (the URL's fragment
    // ignored): its embedded profile, else the space the decoder takes it in. None when the
    // file cannot be read as one of those (camera raw files and clips included).
    static std::optional<QColorSpace> colorSpace(const QUrl& url);
    // Decodes a photo upright, at most `maxLongEdge` for raw development (raw files are
    // developed with the key's options), or a clip's frame at `time` scaled to that edge.
    // Throws QuillfernError: "K-58 can't open “NAME”." or "K-58 can't read a frame of “NAME”.".
    static Image decode(const QUrl& url, std::optional<int> maxLongEdge, const DecodeKey& options, double time = 0);
    // Scaled down (Lanczos) so its longer side is at most longEdge; never enlarged.
    static Image scaled(const Image& image, double longEdge);
    // decode, scaled and baked into memory: the preview proxy.
    static Image makeProxy(const QUrl& url, int longEdge, const DecodeKey& options, double time = 0);

    // ---- the render (process.cpp, cubes.cpp) ----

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
    // Looks every pixel up in a Display P3 cube; unchanged without one.
    static Image applyCube(const Image& image, const std::shared_ptr<const ColourCube>& cube);
    // The whole grade of `cubes` (not the base): before the look, the look, after it.
    static Image applyGrade(const Image& image, const Cubes& cubes);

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
    // when every stage the recipe needs reads only its own pixel; other recipes render whole.
    // Set for the whole process.
    static void setBandedExportAbove(std::uint64_t pixels);
    static std::uint64_t bandedExportAbove();
    // The rows each side of a band that such an export of the photo renders with; none when
    // it renders whole (a smaller source, a scaled or HDR output, output sharpening, a
    // watermark, or a stage that reads beyond a band). A source that cannot be kept as its
    // samples (see readStoredImage) renders whole all the same.
    std::optional<int> bandedExportReach(const EditSettings& settings, const Look* look, const SourceInfo& info,
                                         const ExportOptions& options, const Watermark* watermark = nullptr) const;

    // ---- off-screen rendering (render_ops.cpp) ----

    // Renders the image once into memory, so later renders start from pixels. Throws
    // QuillfernError("Couldn't prepare a preview of this photo.") for an empty image.
    static Image bake(const Image& image);
    // The finished picture as an 8-bit Display P3 bitmap (premultiplied RGBA); none when the
    // image is empty or too large for a bitmap.
    static std::optional<QImage> render(const Image& image);
    // The picture as render gives it (Display P3, premultiplied, 8 bits) written into
    // `pixels`, rows `stride` bytes apart, in RGBA or BGRA order: at most width × height of
    // it. One pass in parallel bands, with no full-size copy in floats.
    // With `histogram`, the drawn pixels are counted into it in the same pass, so a frame's
    // histogram costs no second pass over the picture.
    static void displayBytes(const Image& image, std::uint8_t* pixels, int width, int height, std::size_t stride,
                             bool bgra, HistogramCounts* histogram = nullptr);
    // The image converted from the working space to `space` (a colour kernel; alpha kept).
    static Image inSpace(const Image& image, PixelSpace space);
    // The image scaled down (Lanczos) so its long edge is at most `longEdge`, read back in
    // `space`; none when empty or too large to address.
    static std::optional<Pixels> pixels(const Image& image, double longEdge, PixelSpace space = PixelSpace::linear);
    // OKLab of every pixel of a 200-pixel read-back in sRGB, clamped to 0…1 first.
    static std::vector<std::array<double, 3>> labSamples(const Image& image);

    // ---- tone (tone.cpp) ----

    // Highlights and shadows (fractions, −1…1) judged by local brightness, and the soft
    // roll-off above 0.85 of raw and HDR sources.
    static Image tone(const Image& image, double highlights, double shadows, bool rolloff, double unit);
    // The same, its brightness map looked up in `cache` (or made and kept there).
    static Image tone(const Image& image, double highlights, double shadows, bool rolloff, double unit,
                      BrightnessMapCache* cache);
    // Grey local brightness: luminance at an eighth of the size, blurred, brought back
    // with an edge-preserving upsample.
    static Image brightnessMap(const Image& image, double unit);

    // ---- measurements (histogram.cpp) ----
    static Histogram histogram(const Image& image);
    static AutoLight autoLight(const Image& image, bool isRAW);
    static std::pair<double, double> autoWhiteBalance(const Image& image, double asShot);

    // ---- caches of the film stages (engine.cpp) ----
    // A drag of a control has ended: the particle fields kept for its live renders go.
    void endInteractive() const;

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
    // The look's tile cube, from the cache or baked and kept.
    std::shared_ptr<const ColourCube> lookTileCube(const Look& look) const;
};

}  // namespace k58
