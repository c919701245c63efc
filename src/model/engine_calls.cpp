/*
 * Forwards the model's requests to the engine, the decoder and the vision layer, translating types
 * at the border: a QUrl becomes a file path, a small result struct becomes a pair. Several
 * functions take an Engine they leave unnamed and unused; measuringRender renders with it and
 * refinedMask hands it on. A missing result travels as nullopt, or as a null pointer from
 * refinedMask, the one function here that catches exceptions. Nothing is kept between calls, so
 * their order does not matter here.
 */
#include "model/engine_calls.h"

#include "engine/log_footage.h"
#include "engine/lens_correction.h"

#include "engine/vision_masks.h"

#include "edit/edit_settings.h"
#include "engine/chromatic_aberration.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/guided_refine.h"
#include "engine/histogram.h"
#include "engine/negative.h"
#include "engine/render_ops.h"
#include "engine/sky_mask.h"
#include "engine/face_finder.h"
#include "engine/subject_mask.h"
#include "platform/file_url.h"
#include "platform/parallel.h"
#include "platform/vision.h"
#include "engine/vision_masks.h"

namespace k58::engine_calls {

bool isRAW(const QUrl& url) { return Decoding::isRAW(url); }

Rect perspectiveFrame(Size frame, double vertical, double horizontal) {
    return Geometry::perspectiveFrame(frame, vertical, horizontal);
}

Rect straightenedFrame(Size frame, double angle) { return Geometry::straightenedFrame(frame, angle); }

Size geometryPixels(Size source, const CropSettings& crop) {
    // The engine's extents are whole pixels, so each side is rounded to the nearest one first:
    // 4000.6 goes in as 4001. The result is whole numbers held in doubles.
    const Extent e = Geometry::geometryExtent(Extent{int(std::lround(source.width)), int(std::lround(source.height))}, crop);
    return {double(e.width), double(e.height)};
}

Image makeProxy(Engine&, const QUrl& url, int longEdge, const DecodeKey& key, double time) {
    return Decoding::makeProxy(url, longEdge, key, time);
}

Image measuringRender(Engine& engine, const Image& proxy, const EditSettings& settings, const SourceInfo& info,
                      const std::optional<DecodeKey>& decoded) {
    ProcessOptions options;
    options.stage.raw = RenderStage::none;
    // Never stopped, so there is always a picture.
    return engine.process(proxy, settings, Cubes{}, info, decoded, options).value_or(proxy);
}

AutoLight autoLight(Engine&, const Image& image, bool isRAW) { return Measure::autoLight(image, isRAW); }

Image scaled(Engine&, const Image& image, double longEdge) { return Decoding::scaled(image, longEdge); }

Image bake(Engine&, const Image& image) { return Offscreen::bake(image); }

std::optional<std::pair<Image, std::vector<Image>>> subjectMasks(Engine&, const Image& proxy) {
    // The vision layer's subjects (people, else a saliency cut-out), else the colour stand-in.
    auto found = foundSubjects(proxy);
    if (!found) found = k58::subjectMasks(proxy);
    if (!found) return std::nullopt;
    return std::make_pair(std::move(found->all), std::move(found->instances));
}

void inBackground(const std::function<void()>& work) {
    // A loop of one pass, used for the thread it runs on. The scope is made inside the lambda so
    // that it holds on that thread and lasts until work returns.
    parallelForInBackground(1, [&](std::size_t) {
        const vision::OneThreadScope oneThread;
        work();
    });
}

std::optional<Image> skyMask(Engine&, const Image& proxy) { return k58::skyMask(proxy); }

bool looksLikeNegative(Engine&, const Image& image) { return k58::looksLikeNegative(image); }

// The k58:: is needed: the engine's function has the same name and parameter as this one, so a
// bare call could not single it out.
bool looksLikeLog(const Image& image) { return k58::looksLikeLog(image); }

Image guidedRefine(Engine&, const Image& mask, const Image& guide, double radius, double eps) {
    return k58::guidedRefine(mask, guide, radius, eps);
}

std::optional<Image> peopleMask(Engine&, const Image& proxy) { return k58::peopleMask(proxy); }

std::optional<Image> depthMask(const QUrl& file, Extent size) {
    if (!file.isLocalFile()) return std::nullopt;
    return k58::depthMask(pathOfUrl(file), size);
}

// Reads the depth itself and keeps only whether there was any, so asking costs a full read of it.
bool hasDepth(const QUrl& file) {
    if (!file.isLocalFile()) return false;
    return vision::readDepth(pathOfUrl(file)).has_value();
}

std::optional<std::vector<FaceShape>> findFaces(Engine&, const Image& proxy) { return FaceFinder::find(proxy); }

std::pair<double, double> autoWhiteBalance(Engine&, const Image& image, double asShotKelvin) {
    return Measure::autoWhiteBalance(image, asShotKelvin);
}

std::optional<std::pair<double, double>> measureCA(const Image& image, const std::optional<LensProfile>& profile) {
    auto m = k58::measureCA(profile ? lensCorrected(image, *profile) : image);
    if (!m) return std::nullopt;
    return std::pair{m->red, m->blue};
}

// Both steps sit inside the try, as bake throws for an empty image. A caller must test the pointer
// before use; null means there is no refined mask, and the mask passed in is unchanged.
std::shared_ptr<const Image> refinedMask(Engine& engine, const Image& mask, const Image& guide, double radius) {
    try {
        return std::make_shared<const Image>(bake(engine, guidedRefine(engine, mask, guide, radius, 0.0012)));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace k58::engine_calls
