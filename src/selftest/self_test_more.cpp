// The further-features group: so far presence (clarity, texture and dehaze measured on the
// photo under test), and offline copies of photos on a drive that goes away.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "engine/source_info.h"
#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "library/library_source.h"
#include "library/offline_store.h"
#include "selftest/test_chart.h"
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

// A 600 × 400 JPEG of the test chart turned by `degrees`, so photos of different turns differ.
void writeChartPhoto(const std::filesystem::path& file, double degrees) {
    auto chart = TestChart::draw(600, 400);
    if (!chart) return;
    QImage turned(600, 400, QImage::Format_RGB32);
    turned.fill(QColor(107, 107, 107));
    QPainter painter(&turned);
    painter.translate(300, 200);
    painter.rotate(degrees);
    painter.translate(-300, -200);
    painter.drawImage(0, 0, *chart);
    painter.end();
    turned.save(QString::fromStdString(file.string()), "JPEG");
}

QUrl urlOf(const std::filesystem::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

void selectPhoto(AppModel& m, const QUrl& url) {
    for (std::size_t i = 0; i < m.photos().size(); ++i)
        if (m.photos()[i].url == url) {
            m.select(int(i));
            return;
        }
}

std::vector<QUrl> shownPhotos(const AppModel& m) {
    std::vector<QUrl> urls;
    for (const PhotoItem& p : m.photos()) urls.push_back(p.url);
    return urls;
}

}  // namespace

Task SelfTest::offlineTests(AppModel& m) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = workFolder("offline");
    const fs::path drive = root / "On a drive";
    const fs::path away = root / "away";
    fs::create_directories(drive, ec);
    writeChartPhoto(drive / "frame1.jpg", 77);
    writeChartPhoto(drive / "frame2.jpg", 84);
    const QUrl photo = urlOf(drive / "frame1.jpg");
    const std::string key = LibraryStore::key(photo);
    const LibrarySource source = LibrarySource::folder(drive.string());
    m.openSource(source);
    co_await waitFor(15, [&m, &key] {
        return m.catalogue().read([&](const LibraryData& d) { return d.known.count(key) > 0; });
    });
    m.makeOfflineCopies(shownPhotos(m));
    check(co_await waitFor(30, [&m, &photo] { return !m.offlineProgress() && OfflineStore::has(photo); }),
          "offline copies are made");
    {
        const auto size = fs::file_size(OfflineStore::picture(photo), ec);
        const std::uintmax_t bytes = ec ? 0 : size;
        check(bytes > 1000 && bytes < 4000000, "an offline copy is small (" + std::to_string(bytes / 1024) + " KB)");
    }
    fs::rename(drive, away, ec);
    check(OfflineStore::isOffline(photo), "a photo whose drive is gone is offline");
    m.openSource(source);
    check(m.photos().size() == 2, "its folder still opens, from the offline copies");
    selectPhoto(m, photo);
    check(co_await waitFor(20, [&m] { return m.hasPhoto() && !m.isLoading() && m.isOfflineCopy() && m.display(); }),
          "an offline photo opens and renders");
    m.commit();
    change(m, [](EditSettings& s) { s.exposure = 0.4; });
    m.commit();
    m.commit();
    m.saveCurrent();
    {
        auto stored = EditStore::load(photo);
        check(stored && stored->exposure == 0.4, "editing it saves the edit for the original");
    }
    fs::rename(away, drive, ec);
    m.openSource(source);
    selectPhoto(m, photo);
    co_await waitFor(20, [&m] { return m.hasPhoto() && !m.isLoading(); });
    check(!m.isOfflineCopy() && m.settings().exposure == 0.4, "when the drive is back, the original opens with that edit");
    m.removeOfflineCopies(shownPhotos(m));
    check(!OfflineStore::has(photo), "offline copies can be removed");
}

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
    co_await offlineTests(m);
}

}  // namespace k58
