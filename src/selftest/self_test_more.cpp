// The further-features group: so far presence (clarity, texture and dehaze measured on the
// photo under test).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QUrl>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "engine/source_info.h"
#include "model/app_model.h"
#include "platform/filters.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

// Local contrast at the scale of `radius`: the spread of log green around its blurred self.
double localContrast(const SelfTest::Readout& r, double radius) {
    const Extent e{r.width, r.height};
    if (e.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::vector<float> plane(e.pixelCount()), blurred(e.pixelCount());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        const float g = r.pixels[i * 4 + 1];
        plane[i] = float(std::log((g > 0 ? g : 0) + 0.003));
    }
    exactGaussianPlane(plane.data(), blurred.data(), e, std::size_t(e.width), radius);
    double sum = 0;
    for (std::size_t i = 0; i < plane.size(); ++i) sum += double(plane[i] - blurred[i]) * (plane[i] - blurred[i]);
    return std::sqrt(sum / double(plane.size()));
}

// The veil: the mean of each pixel's smallest channel.
double darkChannel(const SelfTest::Readout& r) {
    const std::size_t n = std::size_t(r.width) * std::size_t(r.height);
    if (n == 0) return std::numeric_limits<double>::quiet_NaN();
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += std::min({r.pixels[i * 4], r.pixels[i * 4 + 1], r.pixels[i * 4 + 2]});
    return sum / double(n);
}

}  // namespace

void SelfTest::presenceTests(AppModel& m, const QUrl& photo) {
    const Engine& engine = *m.engine();
    const SourceInfo info = SourceInfo::read(photo);
    const DecodeKey key = EditSettings().decodeKey(info.isRAW);
    Image base;
    try {
        base = Engine::bake(Engine::scaled(Engine::decode(photo, 900, key, 0), 900));
    } catch (const std::exception&) {
    }
    if (base.empty()) {
        check(false, "presence: decode");
        return;
    }
    auto render = [&](const std::function<void(EditSettings&)>& edit) {
        EditSettings s;
        edit(s);
        auto out = engine.process(base, s, engine.cubes(s, nullptr, nullptr), info,
                                  info.isRAW ? std::optional<DecodeKey>(key) : std::nullopt);
        return out ? readPixels(*out) : Readout{};
    };
    const Readout plain = render([](EditSettings&) {});
    const double b0 = localContrast(plain, 16);
    const double b1 = localContrast(render([](EditSettings& s) { s.clarity = 60; }), 16);
    const double b2 = localContrast(render([](EditSettings& s) { s.clarity = -60; }), 16);
    check(b0 * 1.1 < b1 && b2 < b0 * 0.95,
          format("Clarity raises local contrast (%.3f → %.3f) and lowers it below zero (%.3f)", b0, b1, b2));
    const double t0 = localContrast(plain, 2);
    const double t1 = localContrast(render([](EditSettings& s) { s.texture = 70; }), 2);
    check(t0 * 1.08 < t1, format("Texture brings out fine detail (%.3f → %.3f)", t0, t1));
    const double h0 = darkChannel(plain);
    const double h1 = darkChannel(render([](EditSettings& s) { s.dehaze = 60; }));
    const double h2 = darkChannel(render([](EditSettings& s) { s.dehaze = -60; }));
    check(h1 < h0 * 0.9 && h0 * 1.05 < h2,
          format("Dehaze takes haze away and adds it (veil %.3f → %.3f / %.3f)", h0, h1, h2));
    const auto presenceKeys = keys(EditGroup::presence);
    const bool listed = std::find(presenceKeys.begin(), presenceKeys.end(), "clarity") != presenceKeys.end();
    const auto decoded = EditSettings::decode("{\"clarity\": 25}");
    check(listed && decoded && decoded->clarity == 25, "presence is saved with the edit and can be synced");
}

Task SelfTest::moreTests(AppModel& m) {
    const auto open = value("--open");
    if (!open) co_return;
    // Started on a folder, the checks take the photo open in the editor.
    QUrl photo = QUrl::fromLocalFile(QString::fromStdString(*open));
    std::error_code ec;
    if (std::filesystem::is_directory(*open, ec) && m.currentURL()) photo = fileOnly(*m.currentURL());
    print("SKIP  further features: export extras, trim, calendar and undo, Lightroom import, offline copies, "
          "Lightroom hand-off and Sony PTP checks: not built yet");
    presenceTests(m, photo);
}

}  // namespace k58
