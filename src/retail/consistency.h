#pragma once
// How alike the photos of a product set are: each photo reduced to the exposure and colour
// cast of its lit surround (the paper, sweep or card every shot of a set shares) and to its
// product's colour, compared with a reference (the photo chosen when the check starts, or the
// set's middle), and flagged where the light stands out. The product's own colour is shown
// but flags nothing: a set may hold a red and a blue tee.
#include <array>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QUrl>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "platform/image.h"
#include "platform/uuid.h"
#include "retail/photo_render.h"

namespace k58 {

// The measure of one product photo. The surround is the brighter half of the background
// (the pixels the product mask leaves out): the lit backdrop without the product, its shadow
// and its edges. Paper blown to white reads as bright as it is stored, so a match never
// corrects more than it can see.
struct SetMeasure {
    double logY = 0;                     // median log2(Y + 0.002) over the surround (EV)
    std::array<double, 2> bg{0, 0};      // 100 × mean OKLab a, b of the surround
    std::array<double, 2> product{0, 0};  // 100 × mean OKLab a, b of the product
};

namespace Consistency {

inline constexpr int workingEdge = 420;
inline constexpr int renderEdge = 600;  // what a photo of the set is rendered at for the measure

// The measure of a rendered photo (any size; measured at 420 pixels at most) with the
// product found by the retail subject mask. None when the image has no pixels.
std::optional<SetMeasure> measure(const Image& image);
// The measure with the product mask given (none: no product found; a mask of another size
// than the measured picture is not used).
std::optional<SetMeasure> measure(const Image& image, const std::optional<Image>& mask);

// The same from pixels already read: `rgba` w × h linear RGBA floats rows from the top, and
// per pixel the refined mask value (empty for no mask: all of it background). Without a
// surround the exposure is the product's median, and without a product the whole picture's.
SetMeasure measurePixels(const std::vector<float>& rgba, int w, int h, const std::vector<float>& mask);

// A measure of each of the five numbers' medians over the measures (the higher middle value
// for an even count); none for no measure.
std::optional<SetMeasure> setMiddle(const std::vector<SetMeasure>& measures);

}  // namespace Consistency

// One measured photo against the reference.
struct ConsistencyResult {
    Uuid id = Uuid::random();
    QUrl url;
    double exposure = 0;    // EV, positive when brighter than the reference
    double background = 0;  // distance of the background casts
    double product = 0;     // distance of the product colours

    // |exposure| > 0.2 or background > 1.8 (a NaN flags nothing). The product's colour is
    // not the light's: it is shown (orange above 3) but flags nothing.
    bool flagged() const;
    friend bool operator==(const ConsistencyResult&, const ConsistencyResult&) = default;
};

inline constexpr double exposureLimit = 0.2, backgroundLimit = 1.8, productLimit = 3;

// The result of `m` against `reference`.
ConsistencyResult compareMeasure(const QUrl& url, const SetMeasure& m, const SetMeasure& reference);

// A photo of the set as it is checked: its edit and look, copied when the check starts.
struct SetPhoto {
    QUrl url;
    EditSettings settings;
    std::optional<Look> look;
};

struct ConsistencyOutcome {
    std::vector<ConsistencyResult> results;  // in set order, photos that gave no measure left out
    std::optional<SetMeasure> reference;     // none when no photo was measured
    bool stopped = false;
};

// Renders every photo at 600 pixels and measures it (several at once), then compares each
// with the measure of `referencePhoto` when it was among those measured, else with the set's
// middle. `progress(done, total)` after each photo, skipped ones too.
ConsistencyOutcome checkSet(const std::vector<SetPhoto>& photos, const std::optional<QUrl>& referencePhoto,
                            const PhotoRender& render, const std::function<void(int done, int total)>& progress = {},
                            std::stop_token stop = {});

// The photos a tool works on: with two or more selected, the selected photos of the strip in
// strip order; otherwise every photo of the strip.
std::vector<QUrl> toolPhotos(const std::vector<QUrl>& strip, const std::vector<QUrl>& selection);

namespace Consistency {
// The consistency sheet's texts: "+0.35 EV", "1.9", "2 of 8 flagged", and its explanation
// naming the reference photo ("“IMG_1.jpg”", or "the set's middle" without one).
std::string exposureText(double exposure);
std::string differenceText(double difference);
std::string flaggedCountText(const std::vector<ConsistencyResult>& results);
std::string explanation(const std::optional<QUrl>& referencePhoto);
}  // namespace Consistency

}  // namespace k58
