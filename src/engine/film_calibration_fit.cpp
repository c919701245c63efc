/*
 * Turns pairs of corresponding colours into a film look and measures how closely a look reproduces
 * a scan. Functions that take images get their colours through pairsOf(), which makes a failed
 * alignment an empty list, so the number of pairs decides whether they go on. Fitting runs from
 * the pairs to a model and a residual, which resultOf() bakes into a cube and scores. evaluate()
 * fits nothing: it runs an existing cube over newly collected pairs.
 */
#include "colour/cube_sampler.h"
#include "engine/film_calibration.h"
#include "looks/cube_file.h"
#include "platform/error.h"

#include <exception>

namespace k58::FilmCalibration {

namespace {

// A look needs this many colour pairs; scoring one needs more than minScorePairs.
constexpr std::size_t kMinFitPairs = 200;
constexpr std::size_t kMinScorePairs = 100;

// A failed alignment counts as no pairs.
std::vector<ColourPair> pairsOf(const Image& digital, const Image& film) {
    // One image pair whose registration throws would otherwise end a whole pooled run; as an empty
    // list it is skipped there and counts as too few elsewhere.
    try {
        return alignedPairs(digital, film);
    } catch (const std::exception&) {
        return {};
    }
}

// One side of the pairs: &ColourPair::digital or &ColourPair::film.
std::vector<Vec3> colours(const std::vector<ColourPair>& pairs, Vec3 ColourPair::*side) {
    std::vector<Vec3> out;
    out.reserve(pairs.size());
    for (const ColourPair& p : pairs) out.push_back(p.*side);
    return out;
}

Result resultOf(const std::vector<ColourPair>& pairs, const GlobalModel& model, const Residual& residual,
                bool aligned) {
    Result result;
    result.cube = lookCube(model, residual);
    result.samples = std::int64_t(pairs.size());
    const std::vector<Vec3> digital = colours(pairs, &ColourPair::digital);
    result.errorBefore = colourError(pairs, digital);
    std::vector<Vec3> looked;
    looked.reserve(pairs.size());
    // The colours go through the finished cube, not the model, so errorAfter measures what the
    // cube itself gives. These are the pairs the look was fitted to, so it says nothing about
    // other photos.
    for (const Vec3& d : digital) looked.push_back(sampleCube(result.cube.data(), 33, d));
    result.errorAfter = colourError(pairs, looked);
    result.aligned = aligned;
    result.mono = LookLibrary::isMono(result.cube);
    return result;
}

// The colour pairs of every image pair, pooled; with normaliseExposure each scan's exposure
// is first brought to its photo's. Throws with too few.
std::vector<ColourPair> pooledPairs(const std::vector<std::pair<Image, Image>>& images, bool normaliseExposure) {
    std::vector<ColourPair> pooled;
    for (const auto& [digital, film] : images) {
        std::vector<ColourPair> pairs = pairsOf(digital, film);
        if (pairs.empty()) continue;
        if (normaliseExposure) {
            // Even out each scan's exposure against its photo by their median lumas.
            const double yd = medianLuma(colours(pairs, &ColourPair::digital));
            const double yf = medianLuma(colours(pairs, &ColourPair::film));
            // A photo median of 0.4 over a scan median of 0.2 gives a gain of 2. An almost black
            // scan keeps its exposure, as the division would blow the gain up.
            const double gain = yf > 0.0001 ? yd / yf : 1;
            for (ColourPair& p : pairs) p.film = exposed(p.film, gain);
        }
        pooled.insert(pooled.end(), pairs.begin(), pairs.end());
    }
    // The minimum applies to the pool: two image pairs giving 120 and 90 colours pass with 210.
    if (pooled.size() < kMinFitPairs) throw QuillfernError(lineUpFailure);
    return pooled;
}

}  // namespace

Result fit(const std::vector<ColourPair>& pairs, bool aligned) {
    // The model comes first because the residual is computed against it. The number of pairs is
    // not checked here; calibrate() does that before calling.
    const GlobalModel model = GlobalModel::fit(pairs);
    return resultOf(pairs, model, residualGrid(pairs, model), aligned);
}

Result fitCameraMatch(const std::vector<ColourPair>& pairs) {
    const CameraFit f = fitCamera(pairs);
    return resultOf(pairs, f.model, f.residual, true);
}

Result calibrate(const Image& digital, const Image& film) {
    const std::vector<ColourPair> pairs = pairsOf(digital, film);
    if (pairs.size() < kMinFitPairs) throw QuillfernError(lineUpFailure);
    return fit(pairs, true);
}

Result calibrate(const std::vector<std::pair<Image, Image>>& images, bool normaliseExposure) {
    return fit(pooledPairs(images, normaliseExposure), true);
}

Result calibrateCamera(const std::vector<std::pair<Image, Image>>& images) {
    return fitCameraMatch(pooledPairs(images, true));
}

std::optional<Scores> evaluate(const std::vector<float>& cube, int n, const Image& digital, const Image& film) {
    const ColourCube sampler{n, cube};
    if (!sampler.valid()) return std::nullopt;
    const std::vector<ColourPair> pairs = pairsOf(digital, film);
    if (pairs.size() <= kMinScorePairs) return std::nullopt;

    const std::vector<Vec3> plain = colours(pairs, &ColourPair::digital);
    std::vector<Vec3> looked;
    looked.reserve(pairs.size());
    for (const Vec3& d : plain) looked.push_back(sampler.sample(d));
    const double filmLuma = medianLuma(colours(pairs, &ColourPair::film));
    // The error of predictions, with their exposure first brought to the film's when matched.
    auto err = [&](const std::vector<Vec3>& mapped, bool matched) {
        double gain = 1;
        if (matched) {
            const double y = medianLuma(mapped);
            // Here the prediction is moved to the film, the reverse of pooledPairs(), and each set
            // of colours gets its own gain, so a look that is off mainly in exposure does better
            // matched than plain.
            gain = y > 0.0001 ? filmLuma / y : 1;
        }
        std::vector<Vec3> predicted;
        predicted.reserve(mapped.size());
        for (const Vec3& m : mapped) predicted.push_back(exposed(m, gain));
        return colourError(pairs, predicted);
    };
    return Scores{err(plain, false), err(looked, false), err(plain, true), err(looked, true)};
}

}  // namespace k58::FilmCalibration
