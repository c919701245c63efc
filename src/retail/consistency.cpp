/*
 * Measures how each photo of a set is exposed and tinted, and reports how far it lies from a
 * reference. checkSet renders and measures the photos in parallel, then, back on one thread, takes
 * the chosen photo's measure or the set's middle as the reference and compares each measured photo
 * with it. Each measure reduces the image, separates product from background by a mask and hands
 * plain floats to measurePixels. The remaining functions choose which photos a tool works on and
 * word the results.
 */
#include "retail/consistency.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>

#include <tbb/parallel_for.h>

#include "colour/color_space.h"
#include "platform/filters.h"
#include "retail/product_mask.h"

namespace k58 {

namespace {

// Zero and negative values count as 0; a NaN goes on as it is.
double clampedChannel(double v) { return v > 0 ? v : (std::isnan(v) ? v : 0.0); }

// A strict weak order that puts NaN after every number.
bool lessWithNaNLast(double a, double b) {
    // This test must come first: two NaNs then compare as equal. With the tests swapped, NaN would
    // count as less than itself, which std::sort doesn't allow.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// `v` must not be empty. An even count gives the upper of the two middle values, not their mean:
// 1, 2, 3, 4 gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end(), lessWithNaNLast);
    return v[v.size() / 2];
}

}  // namespace

namespace Consistency {

SetMeasure measurePixels(const std::vector<float>& rgba, int w, int h, const std::vector<float>& mask) {
    const std::size_t n = std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0));
    // A mask of the wrong length is ignored rather than read out of step. Every pixel then has
    // mask value 0 and counts as background.
    const bool useMask = !mask.empty() && mask.size() == n;
    std::vector<double> productExposures;
    double sumA = 0, sumB = 0;
    std::size_t productCount = 0;
    struct Back {
        double y;
        std::size_t at;
    };
    std::vector<Back> background;
    for (std::size_t i = 0; i < n; ++i) {
        const double r = clampedChannel(rgba[4 * i]), g = clampedChannel(rgba[4 * i + 1]),
                     b = clampedChannel(rgba[4 * i + 2]);
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const float m = useMask ? mask[i] : 0.0f;
        // Values from 0.1 to 0.6 fall in neither group, so soft edges, where product and
        // background mix, affect neither colour.
        if (m > 0.6f) {
            // The 0.002 keeps black finite: a luminance of 0 gives about -8.97 instead of minus
            // infinity. The surround's logarithm uses the same offset, so the two kinds of
            // exposure share one scale.
            productExposures.push_back(std::log2(y + 0.002));
            const Vec3 lab = CS::toOKLab({r, g, b});
            sumA += lab[1];
            sumB += lab[2];
            ++productCount;
        } else if (m < 0.1f) {
            background.push_back({y, i});
        }
    }
    SetMeasure out;
    // The surround the set shares: the brighter half of the background, brightest first,
    // equal ones in the order visited, so the product, its shadow and its edges stay out.
    std::stable_sort(background.begin(), background.end(), [](const Back& a, const Back& b) {
        // NaN luminances sort last, so they are taken only if ordinary pixels don't fill the
        // brighter half.
        if (std::isnan(a.y)) return false;
        return std::isnan(b.y) || a.y > b.y;
    });
    // Nine background pixels give four; a single one gives one, where halving alone would give
    // none.
    const std::size_t taken = background.empty() ? 0 : std::max<std::size_t>(1, background.size() / 2);
    double bgA = 0, bgB = 0;
    std::vector<double> surround;
    surround.reserve(taken);
    for (std::size_t k = 0; k < taken; ++k) {
        const std::size_t i = background[k].at;
        const Vec3 lab = CS::toOKLab({clampedChannel(rgba[4 * i]), clampedChannel(rgba[4 * i + 1]),
                                      clampedChannel(rgba[4 * i + 2])});
        bgA += lab[1];
        bgB += lab[2];
        surround.push_back(std::log2(background[k].y + 0.002));
    }
    // With no pixels the sums are 0, and a divisor of 1 makes the mean 0 rather than NaN. The same
    // goes for the product below.
    const double nb = taken ? double(taken) : 1.0;
    out.bg = {100 * bgA / nb, 100 * bgB / nb};
    const double np = productCount ? double(productCount) : 1.0;
    out.product = {100 * sumA / np, 100 * sumB / np};
    // The exposure of the light, read where every photo of the set is alike: the surround;
    // without one, the product; without that, the whole picture as stored.
    std::vector<double> exposures = !surround.empty() ? std::move(surround) : std::move(productExposures);
    // Reached only when no pixel was clearly product or background, such as under a mask that is
    // 0.3 throughout.
    if (exposures.empty()) {
        exposures.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            exposures.push_back(std::log2(0.2126 * rgba[4 * i] + 0.7152 * rgba[4 * i + 1] + 0.0722 * rgba[4 * i + 2] + 0.002));
    }
    // The test covers a picture of no pixels, since median can't take an empty list.
    out.logY = exposures.empty() ? 0 : median(std::move(exposures));
    return out;
}

std::optional<SetMeasure> measure(const Image& image, const std::optional<Image>& mask) {
    if (image.empty()) return std::nullopt;
    const Extent e = fitLongEdge(image.extent(), workingEdge);
    const Image baked = e == image.extent() ? image.flattened() : resampleLanczos(image, e);
    if (baked.empty()) return std::nullopt;
    const std::vector<float> rgba = baked.readBack();
    std::vector<float> m;
    if (mask && !mask->empty()) {
        // A mask of another size is used only if it reduces to the measured size. Otherwise the
        // empty Image fails the test below, `m` stays empty and the photo is measured without a
        // mask.
        const Image small = mask->extent() == baked.extent() ? mask->flattened()
                                                              : (fitLongEdge(mask->extent(), workingEdge) == baked.extent()
                                                                     ? resampleLanczos(*mask, baked.extent())
                                                                     : Image());
        if (small.extent() == baked.extent()) {
            const float* p = small.data();
            m.resize(baked.extent().pixelCount());
            for (std::size_t i = 0; i < m.size(); ++i) m[i] = p[4 * i];
        }
    }
    return measurePixels(rgba, baked.width(), baked.height(), m);
}

std::optional<SetMeasure> measure(const Image& image) {
    if (image.empty()) return std::nullopt;
    const Extent e = fitLongEdge(image.extent(), workingEdge);
    const Image baked = e == image.extent() ? image.flattened() : resampleLanczos(image, e);
    // The image is reduced first so that the mask is found on the very pixels that are measured.
    return measure(baked, retailSubjectMask(baked));
}

// Each number's median is taken by itself, so the result may match no single photo. One odd photo
// hardly moves it: logY of -2.0, -1.9 and 1.0 gives -1.9.
std::optional<SetMeasure> setMiddle(const std::vector<SetMeasure>& measures) {
    if (measures.empty()) return std::nullopt;
    auto of = [&](auto get) {
        std::vector<double> v;
        for (const auto& m : measures) v.push_back(get(m));
        return median(std::move(v));
    };
    SetMeasure out;
    out.logY = of([](const SetMeasure& m) { return m.logY; });
    out.bg = {of([](const SetMeasure& m) { return m.bg[0]; }), of([](const SetMeasure& m) { return m.bg[1]; })};
    out.product = {of([](const SetMeasure& m) { return m.product[0]; }),
                   of([](const SetMeasure& m) { return m.product[1]; })};
    return out;
}

}  // namespace Consistency

bool ConsistencyResult::flagged() const {
    // Either difference alone is enough, and one exactly at its limit doesn't count. The product's
    // difference is left out because a set may hold several colours.
    return std::abs(exposure) > exposureLimit || background > backgroundLimit;
}

ConsistencyResult compareMeasure(const QUrl& url, const SetMeasure& m, const SetMeasure& ref) {
    ConsistencyResult r;
    r.url = url;
    // Base-2 logarithms make this a difference in stops, positive when the photo is brighter:
    // luminance 0.8 against 0.4 gives about +1.00.
    r.exposure = m.logY - ref.logY;
    r.background = std::hypot(m.bg[0] - ref.bg[0], m.bg[1] - ref.bg[1]);
    r.product = std::hypot(m.product[0] - ref.product[0], m.product[1] - ref.product[1]);
    return r;
}

ConsistencyOutcome checkSet(const std::vector<SetPhoto>& photos, const std::optional<QUrl>& referencePhoto,
                            const PhotoRender& render, const std::function<void(int, int)>& progress,
                            std::stop_token stop) {
    ConsistencyOutcome out;
    const int total = int(photos.size());
    // One slot per photo, sized beforehand, lets the parallel bodies write without a lock and
    // keeps the results in the photos' order. A slot left empty marks a photo that failed or was
    // skipped.
    std::vector<std::optional<SetMeasure>> measures(photos.size());
    std::atomic<int> done{0};
    std::mutex progressLock;
    tbb::parallel_for(std::size_t(0), photos.size(), [&](std::size_t i) {
        if (!stop.stop_requested()) {
            try {
                const SetPhoto& p = photos[i];
                if (auto image = render(p.url, p.settings, p.look ? &*p.look : nullptr, Consistency::renderEdge, stop))
                    measures[i] = Consistency::measure(*image);
            } catch (const std::exception&) {
                // Left out, without a message.
            }
        }
        // Taken for skipped and failed photos too, so the count still reaches the total after a
        // stop. Counting inside the lock makes the calls arrive one at a time and in rising order.
        std::lock_guard guard(progressLock);
        if (progress) progress(++done, total);
    });
    out.stopped = stop.stop_requested();
    std::vector<SetMeasure> measured;
    std::optional<SetMeasure> reference;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        if (!measures[i]) continue;
        measured.push_back(*measures[i]);
        if (!reference && referencePhoto && photos[i].url == *referencePhoto) reference = measures[i];
    }
    // Also the fallback when the chosen photo isn't in the set or couldn't be measured. After a
    // stop, the middle is that of the photos measured so far.
    if (!reference) reference = Consistency::setMiddle(measured);
    out.reference = reference;
    if (!reference) return out;
    for (std::size_t i = 0; i < photos.size(); ++i)
        if (measures[i]) out.results.push_back(compareMeasure(photos[i].url, *measures[i], *reference));
    return out;
}

std::vector<QUrl> toolPhotos(const std::vector<QUrl>& strip, const std::vector<QUrl>& selection) {
    // A selection of one photo, or none, means the whole strip. A larger one is returned in the
    // strip's order, without photos that aren't in the strip.
    if (selection.size() < 2) return strip;
    const std::set<QUrl> chosen(selection.begin(), selection.end());
    std::vector<QUrl> out;
    for (const auto& u : strip)
        if (chosen.contains(u)) out.push_back(u);
    return out;
}

namespace Consistency {

std::string exposureText(double exposure) {
    char buf[64];
    // A difference that rounds to nothing reads +0.00, never -0.00.
    std::snprintf(buf, sizeof buf, "%+.2f EV", std::abs(exposure) < 0.005 ? 0.0 : exposure);
    return buf;
}

std::string differenceText(double difference) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", difference);
    return buf;
}

std::string flaggedCountText(const std::vector<ConsistencyResult>& results) {
    const auto flagged = std::count_if(results.begin(), results.end(), [](const auto& r) { return r.flagged(); });
    // The total is the number of results, so photos that couldn't be measured aren't in it.
    return std::to_string(flagged) + " of " + std::to_string(results.size()) + " flagged";
}

std::string explanation(const std::optional<QUrl>& referencePhoto) {
    const std::string reference =
        referencePhoto ? "\u201c" + referencePhoto->adjusted(QUrl::RemoveFragment).fileName().toStdString() + "\u201d"
                       : std::string("the set's middle");
    return "Each photo against " + reference +
           ": exposure and colour cast measured on the background the photos share, and the product's colour (shown, "
           "not flagged: a set may hold several colours). Flagged photos can be matched (exposure and white balance).";
}

}  // namespace Consistency

}  // namespace k58
