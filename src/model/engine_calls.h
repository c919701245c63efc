#pragma once
#include "colour/lens_profile.h"
// The model's few calls into the render engine, in one place, so a change of the engine's
// interface touches only this file.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QUrl>

#include "edit/edit_keys.h"
#include "edit/portrait_settings.h"
#include "edit/sub_records.h"
#include "engine/histogram.h"
#include "engine/source_info.h"
#include "platform/image.h"

namespace k58 {

class Engine;
struct EditSettings;

namespace engine_calls {

bool isRAW(const QUrl& url);
Rect perspectiveFrame(Size frame, double vertical, double horizontal);
Rect straightenedFrame(Size frame, double angle);
// The pixels the crop's geometry leaves of a source of `source` pixels, as a render makes it.
Size geometryPixels(Size source, const CropSettings& crop);
// The proxy of a photo: decoded at most `longEdge` long, scaled and baked.
Image makeProxy(Engine& engine, const QUrl& url, int longEdge, const DecodeKey& key, double time);
// The picture the automatic corrections measure: the recipe on the proxy without its colour
// cubes, masks or optional stages, over the whole frame.
Image measuringRender(Engine& engine, const Image& proxy, const EditSettings& settings, const SourceInfo& info,
                      const std::optional<DecodeKey>& decoded);
AutoLight autoLight(Engine& engine, const Image& image, bool isRAW);
Image scaled(Engine& engine, const Image& image, double longEdge);
// Renders an image graph once into memory; throws QuillfernError for an empty image.
Image bake(Engine& engine, const Image& image);
// The subjects of the proxy: every subject together and one mask per subject.
std::optional<std::pair<Image, std::vector<Image>>> subjectMasks(Engine& engine, const Image& proxy);
// Runs `work` on one of the background's threads, at their lower priority, with the networks
// and loops it runs kept on that thread: work the window's renders should not wait behind.
void inBackground(const std::function<void()>& work);
std::optional<Image> skyMask(Engine& engine, const Image& proxy);
// Whether a picture looks like a scanned film negative.
bool looksLikeNegative(Engine& engine, const Image& image);
// Whether a clip's frame looks like log footage shown as it is (flat, no blacks or whites).
bool looksLikeLog(const Image& image);
Image guidedRefine(Engine& engine, const Image& mask, const Image& guide, double radius, double eps);
// A found mask refined against its guide and rendered once; none when that fails.
std::shared_ptr<const Image> refinedMask(Engine& engine, const Image& mask, const Image& guide, double radius);
// The people of the proxy as a grey mask; none when nobody is found.
std::optional<Image> peopleMask(Engine& engine, const Image& proxy);
// The depth stored in the photo file as a grey mask of `size` (0 nearest); none without one.
std::optional<Image> depthMask(const QUrl& file, Extent size);
// Whether the photo file carries a depth or disparity image.
bool hasDepth(const QUrl& file);
// The faces of the proxy (normalised, origin at the bottom left); none when they cannot be looked for.
std::optional<std::vector<FaceShape>> findFaces(Engine& engine, const Image& proxy);
std::pair<double, double> autoWhiteBalance(Engine& engine, const Image& image, double asShotKelvin);
// The lens's red and blue scale errors (× 10000) measured from the picture; none when it has
// too few usable edges. A lens profile given straightens the picture first.
std::optional<std::pair<double, double>> measureCA(const Image& image, const std::optional<LensProfile>& profile = {});

}  // namespace engine_calls
}  // namespace k58
