// The further-features group: so far presence (clarity, texture and dehaze measured on the
// photo under test), export extras (output sharpening, old options, your details), the calendar and the shared undo of edits and marks, and offline copies of photos on a drive that goes away.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "engine/export_metadata.h"
#include "engine/export_options.h"
#include "export/metadata_template.h"
#include "library/calendar_index.h"
#include "library/catalogue_store.h"
#include "library/known_photo.h"
#include "library/library_data.h"
#include "library/library_source.h"
#include "library/offline_store.h"
#include "selftest/test_chart.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_display.h"
#include "model/catalogue_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"
#include "model/export_calls.h"
#include "platform/blur_plan.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "platform/metadata.h"
#include "selftest/self_test.h"
#include "selftest/self_test_looks_out.h"

namespace k58 {

namespace {

// Local contrast at the scale of `radius`: the spread of log green around its blurred self.
double localContrast(const SelfTest::Readout& r, double radius) {
    const Extent e{r.width, r.height};
    // An empty picture gives NaN. Comparisons such as b0 * 1.1 < b1 are false with NaN, so the
    // checks built on this value fail instead of passing on nothing.
    if (e.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::vector<float> plane(e.pixelCount()), blurred(e.pixelCount());
    for (std::size_t i = 0; i < plane.size(); ++i) {
        const float g = r.pixels[i * 4 + 1];
        // In logarithms a change of exposure is nearly a constant, which subtracting the blurred
        // plane removes, so the result measures contrast and not brightness. The 0.003 keeps black
        // finite, and the test g > 0 turns negative values and NaN into 0.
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
    // Haze adds light to all three channels and so lifts even the smallest: a pure red of (0.8, 0,
    // 0) counts as 0, a veiled one of (0.8, 0.2, 0.2) as 0.2.
    for (std::size_t i = 0; i < n; ++i)
        sum += std::min({r.pixels[i * 4], r.pixels[i * 4 + 1], r.pixels[i * 4 + 2]});
    return sum / double(n);
}

QUrl urlOfMore(const std::filesystem::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

// Selects the first photo with exactly this address. If there is none the selection stays as it
// was, and it is left to the caller's waits and checks to notice.
void selectPhoto(ModelState& m, const QUrl& url) {
    for (std::size_t i = 0; i < core_calls::photos(m).size(); ++i)
        if (core_calls::photos(m)[i].url == url) {
            core_calls::photosModel(m).select(int(i));
            return;
        }
}

std::vector<QUrl> shownPhotos(const ModelState& m) {
    std::vector<QUrl> urls;
    for (const PhotoItem& p : core_calls::photos(m)) urls.push_back(p.url);
    return urls;
}

}  // namespace

// The date goes into the tag unchanged, so `taken` must have the Exif form, as in "2019:03:14
// 15:09:26". Each step of `seed` turns the chart by 7 degrees, so seeds 11 and 12 give different
// pictures, at 77 and 84 degrees. Without a chart, or if writing throws, the caller gets no error.
void SelfTest::writeTestPhoto(const std::filesystem::path& file, const std::string& taken, int seed) {
    auto chart = TestChart::draw(600, 400);
    if (!chart) return;
    QImage turned(600, 400, QImage::Format_RGB32);
    turned.fill(QColor(107, 107, 107));
    {
        // The inner block ends the painter's life before the pixels are read below; its destructor
        // finishes the painting.
        QPainter painter(&turned);
        // Painter transforms take effect in the reverse order of the calls: the centre (300, 200)
        // goes to the origin, is turned there and goes back.
        painter.translate(300, 200);
        painter.rotate(7.0 * seed);
        painter.translate(-300, -200);
        painter.drawImage(0, 0, *chart);
    }
    // Undoes the sRGB curve, so the picture is built from linear light: the background grey of 107
    // becomes about 0.147.
    auto linear = [](int v) {
        const double c = v / 255.0;
        return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    };
    Image image = picture(600, 400, [&](int x, int y) {
        const QRgb p = turned.pixel(x, y);
        return std::array<float, 3>{linear(qRed(p)), linear(qGreen(p)), linear(qBlue(p))};
    });
    WriteOptions options;
    options.metadata.setText("Exif.Image.Make", "TEST");
    options.metadata.setText("Exif.Image.Model", "Cam 1");
    options.metadata.setText("Exif.Photo.DateTimeOriginal", taken);
    options.metadata.setText("Exif.Photo.ISOSpeedRatings", "800");
    try {
        writeImage(image, file, options);
    } catch (const std::exception&) {
        // No photo: the checks that need it fail on their own.
    }
}

void SelfTest::exportExtrasTests(ModelState& m, const QUrl& photo) {
    namespace fs = std::filesystem;
    const Engine& engine = *core_calls::engine(m);
    const fs::path folder = workFolder("export");
    // Exports with default edits, so two files made here differ only through the arguments of this
    // lambda.
    auto write = [&](const char* name, int longEdge, double quality, bool sharpen, const ExportMetadata* metadata) {
        ExportOptions o;
        o.longEdge = longEdge;
        o.quality = quality;
        if (sharpen) {
            o.sharpenFor = OutputSharpen::screen;
            o.sharpenAmount = SharpenAmount::high;
        }
        try {
            engine.exportPhoto(photo, EditSettings(), nullptr, o, folder / name, std::nullopt, 0, nullptr, metadata);
        } catch (const std::exception&) {
            // The checks judge the files found.
        }
    };
    // The energy of the green channel's finest detail: what a blur of one pixel takes away.
    auto fineDetail = [](const fs::path& file) {
        const QImage image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
        if (image.isNull()) return 0.0;
        const Extent e{image.width(), image.height()};
        std::vector<float> green(e.pixelCount()), blurred(e.pixelCount());
        for (int y = 0; y < e.height; ++y)
            for (int x = 0; x < e.width; ++x) green[std::size_t(y) * e.width + x] = qGreen(image.pixel(x, y)) / 255.0f;
        exactGaussianPlane(green.data(), blurred.data(), e, std::size_t(e.width), 1);
        double sum = 0;
        // The sum is not divided by the number of pixels, so only pictures of the same size can be
        // compared, as the two exports with a long edge of 800 are.
        for (std::size_t i = 0; i < green.size(); ++i) sum += double(green[i] - blurred[i]) * (green[i] - blurred[i]);
        return sum;
    };
    write("plain.jpg", 800, 0.98, false, nullptr);
    write("sharp.jpg", 800, 0.98, true, nullptr);
    check(fineDetail(folder / "plain.jpg") * 1.15 < fineDetail(folder / "sharp.jpg"),
          "output sharpening for screen adds crispness at the export size");
    {
        // The preset text has no sharpening fields, and the loader has to accept that without
        // throwing. The values it returns are not looked at.
        bool loads = true;
        try {
            (void)exportOptionsFromJson(nlohmann::json::parse(
                R"({"format":"jpeg","colorSpace":"sRGB","quality":0.9,"suffix":"","videoCodec":"prores422"})"));
        } catch (const std::exception&) {
            loads = false;
        }
        check(loads, "export presets saved before output sharpening still load");
    }
    {
        ExportMetadata details;
        details.creator = "Test Studio";
        details.copyright = "© 2026 Test Studio";
        details.website = "https://example.com";
        details.usage = "Web use only";
        details.keywords = {"beach", "portrait"};
        details.caption = "A test caption";
        write("meta.jpg", 600, 0.92, false, &details);
        const Metadata written = readMetadata(folder / "meta.jpg");
        const auto keys = written.keys();
        // IPTC keywords are stored one to an entry under the same key, so two keywords show up as
        // that key twice.
        const auto keywordCount = std::count(keys.begin(), keys.end(), std::string("Iptc.Application2.Keywords"));
        // The app's own reader is asked as well: it has to return the same keywords in the same
        // order, not merely find some in the file.
        const auto marks = Sidecars::read(urlOfMore(folder / "meta.jpg"));
        check(written.text("Iptc.Application2.Byline") == std::optional<std::string>("Test Studio") &&
                  written.text("Iptc.Application2.Copyright") == std::optional<std::string>("© 2026 Test Studio") &&
                  keywordCount == 2 && marks && marks->keywords == std::vector<std::string>{"beach", "portrait"} &&
                  written.text("Iptc.Application2.Caption") == std::optional<std::string>("A test caption"),
              "your details, keywords and caption are written into the exported file");
    }
    {
        // The template lives in the stored settings, which the test overwrites. It is kept here
        // and put back at the end of the block; a return added in between would leave the test's
        // details behind.
        const MetadataTemplate kept = MetadataTemplate::load(core_calls::defaults(m));
        MetadataTemplate details;
        details.enabled = true;
        details.creator = "Test Studio";
        details.copyright = "© {year} Test Studio";
        details.keywordsAndCaption = true;
        details.save(core_calls::defaults(m));
        const auto metadata = export_calls::exportMetadata(m, photo);
        const std::string copyright = metadata ? metadata->copyright : std::string();
        // rfind with position 0 tests the start of the text. "© 20" fits a photo from any year
        // from 2000 to 2099, so the year need not be known here, and the placeholder itself must
        // be gone.
        check(metadata && copyright.rfind("© 20", 0) == 0 && copyright.find("{year}") == std::string::npos,
              "the copyright line gets the photo's year (" + copyright + ")");
        kept.save(core_calls::defaults(m));
    }
}

Task SelfTest::calendarAndUndoTests(ModelState& m) {
    namespace fs = std::filesystem;
    {
        std::map<std::string, KnownPhoto> known;
        const char* days[] = {"2026-11-30", "2026-11-30", "2026-11-02", "2025-06-01"};
        for (int i = 0; i < 4; ++i) {
            KnownPhoto k;
            k.added = Date::now();
            k.taken = CalendarIndex::parseDayKey(days[i]);
            known["/x/" + std::to_string(i) + ".jpg"] = k;
        }
        const auto index = CalendarIndex::build(known);
        // -1 means that the year, month or day was not in the index at all, which keeps that case
        // apart from a count of 0.
        int day = -1, june = -1;
        if (auto y = index.find("2026"); y != index.end())
            if (auto mo = y->second.find("2026-11"); mo != y->second.end())
                if (auto d = mo->second.find("2026-11-30"); d != mo->second.end()) day = d->second;
        if (auto y = index.find("2025"); y != index.end())
            if (auto mo = y->second.find("2025-06"); mo != y->second.end()) {
                june = 0;
                for (const auto& [k, n] : mo->second) june += n;
            }
        check(day == 2 && june == 1, "the calendar counts photos by year, month and day");
        const std::string month = CalendarIndex::title("2026-11");
        check(month.find("2026") != std::string::npos && CalendarIndex::title("2026-11-30") != "2026-11-30",
              "…with month and day names (" + month + ")");
    }
    // Taken before the first openSource. Both ways out of the method after this reopen it, so the
    // run goes on with the photos it was started on; a new early return has to do the same.
    const Shown remembered = shown(m);
    const fs::path folder = workFolder("day");
    const fs::path dayPhoto = folder / "pi-day.jpg";
    writeTestPhoto(dayPhoto, "2019:03:14 15:09:26", 9);
    const std::string dayKey = LibraryStore::key(urlOfMore(dayPhoto));
    core_calls::catalogueModel(m).openSource(LibrarySource::folder(folder.string()));
    // The day is opened only after the library knows the photo. A timeout is not reported here;
    // the photo is then missing from the day's list and the check on that list fails.
    co_await waitFor(15, [&m, &dayKey] {
        return core_calls::catalogueModel(m).catalogue().read([&](const LibraryData& d) { return d.known.count(dayKey) > 0; });
    });
    core_calls::catalogueModel(m).openSource(LibrarySource::date("2019-03-14"));
    {
        bool listed = false;
        // Looks for the test photo among the others instead of counting, since the library may
        // hold more pictures taken on that day.
        for (const PhotoItem& p : core_calls::photos(m)) listed = listed || LibraryStore::key(p.url) == dayKey;
        check(library_model_calls::librarySource(m) == LibrarySource::date("2019-03-14") && listed,
              "a day in the calendar shows that day's photos (" + std::to_string(core_calls::photos(m).size()) + ")");
    }
    if (core_calls::photos(m).empty()) {
        co_await reopen(m, remembered);
        co_return;
    }
    const QUrl u = core_calls::photos(m).front().url;
    core_calls::photosModel(m).select(0);
    co_await waitFor(20, [&m] { return core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
    // The first photo of the day need not be the test photo and may have a rating already, so its
    // own rating is what the undo must bring back, not 0.
    const int r0 = core_calls::catalogueModel(m).meta(u).rating;
    // setRating is not told which photo to rate, so the selection is cut down to this one first
    // and no other photo's rating is touched.
    core_calls::setSelection(m, UrlSet{u});
    core_calls::catalogueModel(m).setRating(4);
    check(core_calls::catalogueModel(m).meta(u).rating == 4 && core_calls::canUndo(m), "a rating can be undone");
    // The commits before and after the change set the exposure apart from the rating as a step of
    // its own. Were the two joined, the first undo would take back both and the check for a rating
    // of 4 would fail.
    core_calls::editModel(m).commit();
    change(m, [](EditSettings& s) { s.exposure = 0.7; });
    core_calls::editModel(m).commit();
    core_calls::editModel(m).commit();
    co_await sleep(0.05);
    // Edits and ratings share one history, which the edit model walks back from the latest: first
    // the exposure of 0.7 goes and the rating stays 4, then the next undo brings back r0.
    core_calls::editModel(m).undo();
    check(core_calls::settings(m).exposure == 0 && core_calls::catalogueModel(m).meta(u).rating == 4, "Ctrl+Z undoes the latest thing first (the edit)");
    core_calls::editModel(m).undo();
    check(core_calls::catalogueModel(m).meta(u).rating == r0, "…then the rating");
    core_calls::editModel(m).redo();
    check(core_calls::catalogueModel(m).meta(u).rating == 4, "and redo brings the rating back");
    // Takes the rating back once more, so the photo ends with the one it had before the test.
    core_calls::editModel(m).undo();
    const std::string uKey = LibraryStore::key(u);
    // The new collection joins the same history. The undo after it is the test and also the
    // tidying up, as it leaves no "Undo test" in the library.
    core_calls::catalogueModel(m).recordLibrary("Collection test", [&uKey](CatalogueEdit& e) { e.setCollection("Undo test", {uKey}); });
    core_calls::editModel(m).undo();
    check(core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) { return d.collections.count("Undo test") == 0; }),
          "collections can be undone too");
    co_await reopen(m, remembered);
}

Task SelfTest::offlineTests(ModelState& m) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = workFolder("offline");
    const fs::path drive = root / "On a drive";
    // Not created here, as it is the name the drive folder is renamed to. Both lie in the same
    // folder, so the rename is a plain move within one volume.
    const fs::path away = root / "away";
    fs::create_directories(drive, ec);
    writeTestPhoto(drive / "frame1.jpg", "2026:10:01 12:00:00", 11);
    writeTestPhoto(drive / "frame2.jpg", "2026:10:01 12:00:05", 12);
    const QUrl photo = urlOfMore(drive / "frame1.jpg");
    const std::string key = LibraryStore::key(photo);
    const LibrarySource source = LibrarySource::folder(drive.string());
    // The groups after this one work on the photos the run was started on: they come back at the end.
    const Shown remembered = shown(m);
    core_calls::catalogueModel(m).openSource(source);
    co_await waitFor(15, [&m, &key] {
        return core_calls::catalogueModel(m).catalogue().read([&](const LibraryData& d) { return d.known.count(key) > 0; });
    });
    core_calls::catalogueModel(m).makeOfflineCopies(shownPhotos(m));
    // Both conditions matter: this photo's copy must exist, and no copying may still be going on,
    // because the folder is taken away soon after.
    check(co_await waitFor(30, [&m, &photo] { return !library_model_calls::offlineProgress(m) && OfflineStore::has(photo); }),
          "offline copies are made");
    {
        const auto size = fs::file_size(OfflineStore::picture(photo), ec);
        // On an error file_size returns the largest possible number. Turning that into 0 makes a
        // missing copy fail the lower bound and show as 0 KB.
        const std::uintmax_t bytes = ec ? 0 : size;
        check(bytes > 1000 && bytes < 4000000, "an offline copy is small (" + std::to_string(bytes / 1024) + " KB)");
    }
    fs::rename(drive, away, ec);
    check(OfflineStore::isOffline(photo), "a photo whose drive is gone is offline");
    core_calls::catalogueModel(m).openSource(source);
    check(core_calls::photos(m).size() == 2, "its folder still opens, from the offline copies");
    selectPhoto(m, photo);
    // Waits for more than a loaded photo: it must come from the offline copy and have a picture on
    // display, which a photo opened earlier from its own file would not show.
    check(co_await waitFor(20, [&m] { return core_calls::hasPhoto(m) && !core_calls::isLoading(m) && core_calls::isOfflineCopy(m) && core_calls::display(m); }),
          "an offline photo opens and renders");
    core_calls::editModel(m).commit();
    change(m, [](EditSettings& s) { s.exposure = 0.4; });
    core_calls::editModel(m).commit();
    core_calls::editModel(m).commit();
    // Saved right away, because the next step reads the edit from the store and not from the
    // model.
    core_calls::photosModel(m).saveCurrent();
    {
        // Asked for by the address of the original, although no file is there at this moment: the
        // edit has to be stored for that address and not for the copy.
        auto stored = EditStore::load(photo);
        check(stored && stored->exposure == 0.4, "editing it saves the edit for the original");
    }
    fs::rename(away, drive, ec);
    // The folder is opened and the photo selected again so that it loads afresh, this time from
    // the original file and with the edit made while it was away.
    core_calls::catalogueModel(m).openSource(source);
    selectPhoto(m, photo);
    co_await waitFor(20, [&m] { return core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
    check(!core_calls::isOfflineCopy(m) && core_calls::settings(m).exposure == 0.4, "when the drive is back, the original opens with that edit");
    core_calls::catalogueModel(m).removeOfflineCopies(shownPhotos(m));
    check(!OfflineStore::has(photo), "offline copies can be removed");
    co_await reopen(m, remembered);
}

void SelfTest::presenceTests(ModelState& m, const QUrl& photo) {
    const Engine& engine = *core_calls::engine(m);
    const SourceInfo info = SourceInfo::read(photo);
    const DecodeKey key = EditSettings().decodeKey(info.isRAW);
    Image base;
    try {
        // Decoded once and shared by all the renders below, so differences between the measures
        // come from the sliders alone. If this throws, base stays empty and one failed check
        // stands for the whole group.
        base = Offscreen::bake(Decoding::scaled(Decoding::decode(photo, 900, key, 0), 900));
    } catch (const std::exception&) {
    }
    if (base.empty()) {
        check(false, "presence: decode");
        return;
    }
    // Each call starts from fresh settings, so the edits do not add up. If the engine gives no
    // picture the readout is empty, which the measures turn into NaN and the checks into a
    // failure.
    auto render = [&](const std::function<void(EditSettings&)>& edit) {
        EditSettings s;
        edit(s);
        auto out = engine.process(base, s, engine.cubes(s, nullptr, nullptr), info,
                                  info.isRAW ? std::optional<DecodeKey>(key) : std::nullopt);
        return out ? readPixels(*out) : Readout{};
    };
    const Readout plain = render([](EditSettings&) {});
    // A radius of 16 takes in broad shapes, the 2 used for texture only fine detail, so one
    // measure serves both sliders. With b0 = 0.200, clarity +60 has to give more than 0.220 and
    // -60 less than 0.190.
    const double b0 = localContrast(plain, 16);
    const double b1 = localContrast(render([](EditSettings& s) { s.clarity = 60; }), 16);
    const double b2 = localContrast(render([](EditSettings& s) { s.clarity = -60; }), 16);
    check(b0 * 1.1 < b1 && b2 < b0 * 0.95,
          format("Clarity raises local contrast (%.3f → %.3f) and lowers it below zero (%.3f)", b0, b1, b2));
    const double t0 = localContrast(plain, 2);
    const double t1 = localContrast(render([](EditSettings& s) { s.texture = 70; }), 2);
    check(t0 * 1.08 < t1, format("Texture brings out fine detail (%.3f → %.3f)", t0, t1));
    // Here less is clearer: from a veil of 0.100, dehaze +60 has to come below 0.090 and -60 has
    // to rise above 0.105.
    const double h0 = darkChannel(plain);
    const double h1 = darkChannel(render([](EditSettings& s) { s.dehaze = 60; }));
    const double h2 = darkChannel(render([](EditSettings& s) { s.dehaze = -60; }));
    check(h1 < h0 * 0.9 && h0 * 1.05 < h2,
          format("Dehaze takes haze away and adds it (veil %.3f → %.3f / %.3f)", h0, h1, h2));
    // Two things are tested: the key is listed in its group, and an edit that holds this key alone
    // can be read back with its value.
    const auto presenceKeys = keys(EditGroup::presence);
    const bool listed = std::find(presenceKeys.begin(), presenceKeys.end(), "clarity") != presenceKeys.end();
    const auto decoded = EditSettings::decode("{\"clarity\": 25}");
    check(listed && decoded && decoded->clarity == 25, "presence is saved with the edit and can be synced");
}

Task SelfTest::moreTests(ModelState& m) {
    const auto open = value("--open");
    // Without --open there is no photo to work on, and the whole group is skipped without counting
    // a failure.
    if (!open) co_return;
    // Started on a folder, the checks take the photo open in the editor.
    QUrl photo = QUrl::fromLocalFile(QString::fromStdString(*open));
    std::error_code ec;
    // With the error code passed in, a path that cannot be examined counts as no folder instead of
    // throwing, and the photo stays the path given.
    if (std::filesystem::is_directory(*open, ec) && core_calls::currentURL(m)) photo = fileOnly(*core_calls::currentURL(m));
    // The groups run strictly one after another because they share one model. The calendar and
    // offline checks switch it to folders of their own and reopen the earlier photos before they
    // finish.
    co_await LooksOutChecks::lightroom(m);
    sonyPTPTests();
    presenceTests(m, photo);
    exportExtrasTests(m, photo);
    co_await trimTests(m);
    co_await calendarAndUndoTests(m);
    co_await offlineTests(m);
}

}  // namespace k58
