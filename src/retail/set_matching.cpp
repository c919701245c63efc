#include "retail/set_matching.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include <tbb/parallel_for.h>

namespace k58 {

namespace {

std::optional<SetMeasure> measured(const QUrl& url, const EditSettings& edit, const Look* look, const PhotoRender& render,
                                   std::stop_token stop) {
    try {
        auto image = render(url, edit, look, Consistency::renderEdge, stop);
        if (!image) return std::nullopt;
        return Consistency::measure(*image);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

EditSettings matchedToSet(const SetPhoto& photo, const SetMeasure& ref, const PhotoRender& render, std::stop_token stop) {
    using namespace SetMatching;
    EditSettings edit = photo.settings;
    const Look* look = photo.look ? &*photo.look : nullptr;
    for (int pass = 0; pass < exposurePasses; ++pass) {
        const auto m = measured(photo.url, edit, look, render, stop);
        if (!m || !std::isfinite(m->logY)) break;
        edit.exposure = std::clamp(edit.exposure - exposureGain * (m->logY - ref.logY), -4.0, 4.0);
    }
    for (int pass = 0; pass < balancePasses; ++pass) {
        const auto m0 = measured(photo.url, edit, look, render, stop);
        if (!m0) break;
        const double ea = ref.bg[0] - m0->bg[0], eb = ref.bg[1] - m0->bg[1];
        if (!(std::hypot(ea, eb) >= castGood)) break;  // a NaN stops too
        EditSettings warmer = edit, tinted = edit;
        warmer.temp += probe;
        tinted.tint += probe;
        const auto m1 = measured(photo.url, warmer, look, render, stop);
        if (!m1) break;
        const auto m2 = measured(photo.url, tinted, look, render, stop);
        if (!m2) break;
        const double dAdT = (m1->bg[0] - m0->bg[0]) / probe, dBdT = (m1->bg[1] - m0->bg[1]) / probe;
        const double dAdt = (m2->bg[0] - m0->bg[0]) / probe, dBdt = (m2->bg[1] - m0->bg[1]) / probe;
        const double det = dAdT * dBdt - dBdT * dAdt;
        if (!(std::abs(det) > 1e-6)) break;
        const double dT = std::clamp((ea * dBdt - eb * dAdt) / det, -largestStep, largestStep);
        const double dt = std::clamp((dAdT * eb - dBdT * ea) / det, -largestStep, largestStep);
        if (!std::isfinite(dT) || !std::isfinite(dt)) break;
        edit.temp = std::clamp(edit.temp + dT, -100.0, 100.0);
        edit.tint = std::clamp(edit.tint + dt, -100.0, 100.0);
    }
    return edit;
}

std::vector<EditSettings> matchSet(const std::vector<SetPhoto>& photos, const SetMeasure& reference,
                                   const PhotoRender& render, const std::function<void(int, int)>& progress,
                                   std::stop_token stop) {
    std::vector<EditSettings> out(photos.size());
    std::atomic<int> done{0};
    std::mutex progressLock;
    tbb::parallel_for(std::size_t(0), photos.size(), [&](std::size_t i) {
        out[i] = stop.stop_requested() ? photos[i].settings : matchedToSet(photos[i], reference, render, stop);
        std::lock_guard guard(progressLock);
        if (progress) progress(++done, int(photos.size()));
    });
    return out;
}

std::string matchedMessage(int count, const std::vector<std::string>& kept) {
    std::string text = "Matched " + std::to_string(count) + " photo" + (count == 1 ? "" : "s") + " to the set";
    for (std::size_t i = 0; i < kept.size(); ++i) text += (i == 0 ? "; kept your changes to " : ", ") + kept[i];
    return text;
}

std::string matchStepName(const std::optional<std::string>& referenceName) {
    return referenceName ? "Match to \u201c" + *referenceName + "\u201d" : std::string("Match to the set's middle");
}

}  // namespace k58
