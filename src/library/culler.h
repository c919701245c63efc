#pragma once
// Culling's measuring and judging: how sharp a photo is, its faces and whether their eyes
// are closed, a small visual print to tell near-duplicates, and the grouping of neighbouring
// similar frames into stacks with the best and the blurred of each marked. No state.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QImage>
#include <QUrl>

#include "library/cull_map.h"
#include "library/date.h"

class QUrl;

namespace k58 {

// A face as a finder reports it: its box normalised to the image with the origin at the
// lower left, the eye landmark points normalised to the box, and a capture quality 0…1
// when the finder gives one.
struct FoundFace {
    double x = 0, y = 0, width = 0, height = 0;
    std::vector<std::pair<double, double>> leftEye, rightEye;
    std::optional<double> quality;
    // The centres of the person's right and left eye as the detector saw them, fractions of
    // the picture with the origin at the lower left (as the box); none when not known.
    std::optional<std::array<std::pair<double, double>, 2>> eyes;
    // The centre of the mouth, the same way; none when not known.
    std::optional<std::pair<double, double>> mouth;
};
// Finds the faces of an upright thumbnail; none when it finds none.
using CullFaceFinder = std::function<std::vector<FoundFace>(const QImage&)>;

// A visual print: the thumbnail's brightness pattern on a small grid, its mean removed and
// its length made one, so a brightness change alone leaves it as it is.
struct FeaturePrint {
    std::vector<float> values;
};
// sqrt(1 − correlation) of the two patterns: 0 for the same picture, about 0.3 for a small
// shift, 1 for unrelated pictures; none when the prints cannot be compared.
std::optional<float> printDistance(const FeaturePrint& a, const FeaturePrint& b);

struct CullProbe {
    double sharpness = 0;
    std::int64_t faces = 0;
    bool eyesClosed = false;
    std::optional<double> faceQuality;
    std::optional<FeaturePrint> print;
    std::optional<Date> taken;
    bool unreadable = false;  // no picture could be read: nothing was measured
};

struct CullResult {
    double sharpness = 0;
    std::int64_t faces = 0;
    bool eyesClosed = false;
    std::optional<double> faceQuality;
    std::int64_t stack = 0;
    std::int64_t stackSize = 1;
    bool best = false;
    bool blurry = false;
    bool unreadable = false;  // never blurry, best or in a group with others
    friend bool operator==(const CullResult&, const CullResult&) = default;
};

struct Culler {
    static constexpr int thumbnailEdge = 1024;
    static constexpr double eyesClosedBelow = 0.17;

    // Measures one photo (a virtual copy measures its file). Never fails: what cannot be
    // measured keeps its neutral value. Blocking; for a worker.
    static CullProbe probe(const QUrl& photo, const CullFaceFinder& faces = {});
    // The same from a thumbnail already made (the probe's work after reading the file).
    static CullProbe measure(const QImage& thumbnail, const CullFaceFinder& faces = {});
    // The variance of the grey Laplacian at most 512 pixels on the long side, edges
    // repeated; 0 for images of 8 pixels or less on a side.
    static double laplacianVariance(const QImage& image);
    // The openness of one eye, h / w of its points' box; none for fewer than 3 points or no width.
    static std::optional<double> eyeOpenness(const std::vector<std::pair<double, double>>& points);
    static FeaturePrint print(const QImage& image);
    // One result per probe, in the order shown: stacks of neighbouring similar frames, each
    // with its size, its blurred frames and its best. A photo that could not be read stands
    // alone and is judged not at all.
    static std::vector<CullResult> organise(const std::vector<CullProbe>& probes);
};

}  // namespace k58
