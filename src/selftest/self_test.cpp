#include "selftest/self_test.h"
#include "selftest/self_test_looks_out.h"

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "colour/color_pipeline.h"
#include "colour/grade_snapshot.h"
#include "colour/palette_extractor.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "engine/point_mapping.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_tab.h"
#include "model/catalogue_model.h"
#include "model/colour_calls.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/snapshots_model.h"
#include "platform/uuid.h"

namespace k58 {

namespace {

ModelState* testModel = nullptr;
std::vector<std::string> testArgs;
std::function<void(const std::string&)> output;

void emit(const std::string& line) {
    if (output) {
        output(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

std::int64_t SelfTest::failures = 0;

void SelfTest::check(bool passed, const std::string& name) {
    emit((passed ? "PASS  " : "FAIL  ") + name);
    if (!passed) ++failures;
}

void SelfTest::print(const std::string& line) { emit(line); }

void SelfTest::setOutput(std::function<void(const std::string&)> sink) { output = std::move(sink); }

Wait SelfTest::waitFor(double seconds, std::function<bool()> condition) {
    return Wait(core_calls::scheduler(model()), seconds, std::move(condition));
}

Sleep SelfTest::sleep(double seconds) {
    return Sleep(core_calls::scheduler(model()), Millis(std::int64_t(seconds * 1000 + 0.5)));
}

ModelState& SelfTest::model() { return *testModel; }

const std::vector<std::string>& SelfTest::arguments() { return testArgs; }

bool SelfTest::flag(std::string_view name) {
    return std::find(testArgs.begin(), testArgs.end(), name) != testArgs.end();
}

std::optional<std::string> SelfTest::value(std::string_view name) {
    auto it = std::find(testArgs.begin(), testArgs.end(), name);
    if (it == testArgs.end() || it + 1 == testArgs.end()) return std::nullopt;
    return *(it + 1);
}

std::filesystem::path SelfTest::outputFolder() {
    if (auto out = value("--out")) return std::filesystem::absolute(std::filesystem::path(*out));
    std::error_code ec;
    auto temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

std::filesystem::path SelfTest::workFolder(const std::string& word) {
    auto folder = outputFolder() / (word + "-" + Uuid::random().text().substr(0, 6));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string SelfTest::format(const char* pattern, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, pattern);
    int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    if (n < 0) return pattern;
    return std::string(buffer, std::size_t(std::min(n, int(sizeof buffer) - 1)));
}

std::string SelfTest::shortest(double value) {
    if (value != value) return "nan";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char digits[64];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific);
    if (ec != std::errc()) return "?";
    std::string text(digits, end);
    // "d.ddde±XX": the digits and the decimal exponent.
    auto e = text.find('e');
    int exponent = std::stoi(text.substr(e + 1));
    std::string mantissa = text.substr(0, e);
    bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string all;
    for (char c : mantissa)
        if (c != '.') all += c;
    std::string out;
    if (exponent < -4 || exponent >= 16) {
        out = all.substr(0, 1);
        if (all.size() > 1) out += "." + all.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exp;
    } else if (exponent < 0) {
        out = "0." + std::string(std::size_t(-exponent - 1), '0') + all;
    } else {
        std::size_t whole = std::size_t(exponent) + 1;
        if (all.size() <= whole) out = all + std::string(whole - all.size(), '0') + ".0";
        else out = all.substr(0, whole) + "." + all.substr(whole);
    }
    return negative ? "-" + out : out;
}

void SelfTest::change(ModelState& model, const std::function<void(EditSettings&)>& edit) {
    EditSettings s = core_calls::settings(model);
    edit(s);
    core_calls::setSettings(model, std::move(s));
}

SelfTest::Readout SelfTest::readPixels(const Image& image) {
    Readout r;
    r.width = image.width();
    r.height = image.height();
    if (!image.empty()) r.pixels = image.readBack();
    return r;
}

Image SelfTest::picture(int width, int height, const std::function<std::array<float, 3>(int x, int y)>& colour) {
    std::vector<float> rgba(std::size_t(width) * height * 4, 1.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto c = colour(x, y);
            float* p = &rgba[(std::size_t(y) * width + x) * 4];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    return Image::fromPixels({width, height}, std::move(rgba));
}

namespace {

// The colour maths, then the Colour tab on the open photo: its colour cloud and palette, and
// pin spots through crop, straighten, turns and flip.
Task colourTab(ModelState& model) {
    using T = SelfTest;
    T::colourMaths();
    if (!core_calls::currentURL(model)) {
        T::check(false, "colour tab: a photo is open");
        co_return;
    }
    core_calls::editModel(model).commit();
    core_calls::setSettings(model, EditSettings());
    core_calls::editModel(model).commit();
    core_calls::setTab(model, PanelTab::colour);
    bool sampled = co_await T::waitFor(30, [&model] { return colour_calls::cloudColours(model) > 0; });
    T::check(sampled, T::format("Colour tab samples the photo's colours (%zu)", colour_calls::cloudColours(model)));
    bool found = co_await T::waitFor(10, [&model] { return !colour_calls::palette(model).empty(); });
    std::string families;
    for (const auto& p : colour_calls::palette(model))
        families += (families.empty() ? "" : ", ") + T::format("h%.0f %.0f%%", p.lch[2], p.share * 100);
    T::check(found, "palette found: " + families);
    bool rendered =
        co_await T::waitFor(10, [&model] { return !colour_calls::volumeImage(model).isNull() || colour_calls::volumeGPUFrames(model) > 0; });
    T::check(rendered, "3-D colour view renders");

    const EditSettings saved = core_calls::settings(model);
    auto change = [&model](const std::function<void(CropSettings&)>& f) {
        EditSettings s = core_calls::settings(model);
        f(s.crop);
        core_calls::setSettings(model, s);
    };
    change([](CropSettings& c) { c.quarterTurns = 1; });
    change([](CropSettings& c) { c.angle = 6; });
    change([](CropSettings& c) { c.flipped = true; });
    change([](CropSettings& c) { c.rect = Rect{{0.1, 0.15}, {0.7, 0.6}}; });
    double error = 0;
    for (Point p : {Point{0.3, 0.4}, Point{0.6, 0.2}, Point{0.5, 0.7}}) {
        if (!core_calls::info(model)) {
            error = 1;
            continue;
        }
        const Size size = core_calls::info(model)->pixelSize;
        const Point v = k58::viewPoint(p, size, core_calls::settings(model).crop);
        const Point back = k58::sourcePoint(v, size, core_calls::settings(model).crop);
        if (back.x > -0.1 && back.x < 1.1 && back.y > -0.1 && back.y < 1.1)
            error = std::max(error, std::hypot(back.x - p.x, back.y - p.y));
        else
            error = 1;
    }
    T::check(error < 1e-6, T::format("pin spots follow crop, straighten, turns and flip (error %.1e)", error));
    core_calls::setSettings(model, saved);

    // Pins: a click on the picture, its place, the Twist and Lift drags and the shift-arrow nudge.
    auto selected = [&model]() -> std::optional<ColorPin> {
        if (!colour_calls::selectedPin(model)) return std::nullopt;
        for (const auto& p : colour_calls::targetColour(model).pins)
            if (p.id == *colour_calls::selectedPin(model)) return p;
        return std::nullopt;
    };
    const int renders = core_calls::renderCount(model);
    const std::optional<Uuid> pin = colour_calls::addPinAtPicture(model, {0.5, 0.5});
    T::check(pin && core_calls::settings(model).colour.pins.size() == 1 && colour_calls::selectedPin(model) == pin,
             "click on the photo adds and selects a pin");
    std::optional<ColorPin> placed = pin ? selected() : std::nullopt;
    std::optional<Point> shown;
    if (placed && placed->spot) shown = core_calls::renderModel(model).viewPointFromSource(*placed->spot);
    if (placed && shown) {
        T::check(std::hypot(shown->x - 0.5, shown->y - 0.5) < 0.01, "the pin sits where it was clicked");
        colour_calls::setPinTool(model, PinTool::twist);
        colour_calls::dragPin(model, *pin, *placed, 100, 0);
        auto twisted = selected();
        T::check(twisted && std::fabs(twisted->dH - 40) < 0.01, "dragging with Twist turns the hue (+40\u00B0)");
        colour_calls::setPinTool(model, PinTool::lift);
        if (auto from = selected()) colour_calls::dragPin(model, *pin, *from, 0, 30);
        auto lifted = selected();
        T::check(lifted && lifted->dL > 0.04, "dragging up with Lift lightens it");
        if (colour_calls::selectedPin(model)) colour_calls::nudgePin(model, 1, 0, true);
        auto nudged = selected();
        T::check(nudged && std::fabs(nudged->dH - 45) < 0.01, "shift-arrow nudges the hue 5\u00B0");
        core_calls::editModel(model).commit();
        bool rendered = co_await T::waitFor(30, [&model, renders] { return core_calls::renderCount(model) > renders; });
        T::check(rendered, "the photo re-renders with the pin");
        colour_calls::setShowRange(model, true);
        bool range = co_await T::waitFor(30, [&model] { return core_calls::rangeCacheData(model) != nullptr; });
        T::check(range, "Show range renders the pin's range");
        colour_calls::setShowRange(model, false);
    }

    // A palette pin and its undo, harmony, a look laid over the grade, three scopes.
    const std::size_t pins = core_calls::settings(model).colour.pins.size();
    colour_calls::addPinFromPalette(model, 0);
    T::check(core_calls::settings(model).colour.pins.size() == pins + 1 || selected(),
             "clicking a palette colour pins it (or selects its pin)");
    core_calls::editModel(model).undo();
    T::check(core_calls::settings(model).colour.pins.size() == pins, "undo removes the new pin");
    colour_calls::updateHarmony(model, true, [](Harmony& h) { h.scheme = HarmonyScheme::complementary; });
    const std::size_t shifts = core_calls::settings(model).colour.harmony.shifts.size();
    // Harmony leaves grey colours alone: a photo with no coloured family has nothing to shift.
    const bool coloured = std::any_of(colour_calls::palette(model).begin(), colour_calls::palette(model).end(),
                                      [](const PaletteColor& p) { return p.lch[1] > 0.03; });
    if (coloured) T::check(shifts != 0, T::format("harmonise works out shifts from the palette (%zu)", shifts));
    else T::print("SKIP  harmonise works out shifts from the palette: this photo's colours are all near grey");
    const Look* colourLook = nullptr;
    for (const auto& look : looks_calls::looks(model))
        if (!look.isMono) {
            colourLook = &look;
            break;
        }
    if (colourLook) {
        const Look layered = *colourLook;
        colour_calls::addLayer(model, layered.id);
        EditSettings plain = core_calls::settings(model);
        plain.colour.layers.clear();
        const Vec3 test{0.6, 0.45, 0.3};
        const Vec3 a = ColorPipeline(plain, nullptr, LUTDomain::sRGB, false, true, nullptr).apply(test);
        const Vec3 b = ColorPipeline(core_calls::settings(model), nullptr, LUTDomain::sRGB, false, true, nullptr).apply(test);
        const double d = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
        T::check(d > 0.005, "a look laid over changes the colour (\u201C" + layered.name + "\u201D at 50%)");
    }
    const std::pair<ScopeKind, const char*> scopes[] = {
        {ScopeKind::waveform, "Waveform"}, {ScopeKind::parade, "RGB parade"}, {ScopeKind::vectorscope, "Vectorscope"}};
    for (const auto& [kind, title] : scopes) {
        if (core_calls::scopeKind(model) != kind) {
            core_calls::setScopeKind(model, kind);
            core_calls::setScopeImage(model, {});
            core_calls::renderModel(model).requestRender();
        }
        bool drawn = co_await T::waitFor(30, [&model, kind = kind] {
            return !core_calls::scopeImage(model).isNull() && core_calls::scopeKind(model) == kind;
        });
        T::check(drawn, std::string(title) + " draws");
    }

    // Snapshots, an export, the saved look.
    colour_calls::setScope(model, ScopeKind::histogram);
    const std::size_t before = core_calls::snapshotsModel(model).snapshots().size();
    core_calls::snapshotsModel(model).takeSnapshot();
    const auto url = core_calls::currentURL(model);
    const std::filesystem::path file = url ? SnapshotStore::file(*url) : std::filesystem::path();
    T::check(core_calls::snapshotsModel(model).snapshots().size() == before + 1 && url && std::filesystem::exists(file),
             "snapshot saved next to the edit");
    if (core_calls::snapshotsModel(model).snapshots().empty()) co_return;
    const GradeSnapshot taken = core_calls::snapshotsModel(model).snapshots().back();
    const double exposure = core_calls::settings(model).exposure;
    core_calls::editModel(model).commit();
    EditSettings brighter = core_calls::settings(model);
    brighter.exposure = exposure + 1;
    core_calls::setSettings(model, brighter);
    core_calls::editModel(model).commit();
    core_calls::snapshotsModel(model).startMix(taken);
    core_calls::snapshotsModel(model).setMix(50);
    T::check(std::fabs(core_calls::settings(model).exposure - (exposure + 0.5)) < 1e-6,
             "mixing halfway with a snapshot blends the sliders");
    core_calls::snapshotsModel(model).endMix();
    core_calls::snapshotsModel(model).applySnapshot(taken);
    T::check(core_calls::settings(model).exposure == exposure && core_calls::settings(model).colour.pins.size() == pins,
             "going back to a snapshot restores the grade");
    T::check(url && SnapshotStore::load(*url).size() == core_calls::snapshotsModel(model).snapshots().size(), "snapshots reload from disk");
    ExportOptions options;
    options.longEdge = 800;
    const std::filesystem::path exported = T::outputFolder() / "colour-tab-export.jpg";
    try {
        if (url) core_calls::engine(model)->exportPhoto(*url, core_calls::settings(model), nullptr, options, exported);
        T::check(std::filesystem::exists(exported), "export with pins, curves and harmony");
    } catch (const std::exception& e) {
        T::check(false, std::string("export with the Colour tab: ") + e.what());
    }
    LooksOutChecks::colourTabInLUTs(model);
    looks_calls::saveLook(model, "Pinned");
    const auto pinned = core_calls::look(model, core_calls::settings(model).lookID);
    T::check(core_calls::settings(model).colour.isNeutral() && pinned && pinned->name == "Pinned",
             "saving a look bakes the Colour tab into it");
    if (!colour_calls::volumeImage(model).isNull())
        colour_calls::volumeImage(model).save(QString::fromStdString((T::outputFolder() / "colour-volume.png").string()), "PNG");
    colour_calls::resetColour(model);
    core_calls::setTab(model, PanelTab::looks);
}


}  // namespace

std::vector<SelfTest::Step> SelfTest::plan(const std::vector<std::string>& args) {
    auto has = [&](std::string_view f) { return std::find(args.begin(), args.end(), f) != args.end(); };
    auto valueOf = [&](std::string_view f) -> std::optional<std::string> {
        auto it = std::find(args.begin(), args.end(), f);
        if (it == args.end() || it + 1 == args.end()) return std::nullopt;
        return *(it + 1);
    };
    Step editSafety{"edit safety", &SelfTest::editSafetyTests};
    Step match{"grade matching", &SelfTest::matchTests};
    Step builder{"look builder", &SelfTest::lookBuilderTests};
    Step batch1{"batch one", &SelfTest::batch1Tests};
    Step studio2{"studio, second set", &SelfTest::studio2Tests};
    Step studio{"studio", &SelfTest::studioTests};
    Step more{"further features", &SelfTest::moreTests};
    Step shoot{"shooting workflow", &SelfTest::shootWorkflow};
    Step sell{"selling and retouch", &SelfTest::sellAndRetouch};
    if (has("--selftest-new")) {
        if (has("--safety-only")) return {editSafety};
        if (has("--match-only")) return {match};
        if (has("--builder-only")) return {builder};
        if (has("--batch1-only")) return {batch1};
        if (has("--studio2-only")) return {studio2};
        if (has("--studio-only")) return {studio};
        if (has("--more-only")) return {more};
        if (has("--shoot-only")) return {shoot, more};
        return {sell, shoot, more};
    }
    std::vector<Step> steps{
        {"classic", &SelfTest::classic},
        {"film lab", &SelfTest::filmLab},
        {"colour tab", &colourTab},
        {"professional tools", &SelfTest::proTools},
        {"second film set", &SelfTest::film02},
        {"third film set", &SelfTest::film03},
        {"workflow", &SelfTest::workflow},
        sell,
    };
    if (valueOf("--video")) steps.push_back({"video", &SelfTest::videoTests});
    for (Step s : {shoot, more, studio, studio2, batch1, editSafety, match, builder}) steps.push_back(s);
    return steps;
}

Task SelfTest::run(ModelState& model, std::function<void(int)> finished) {
    bool opened = co_await waitFor(30, [&model] { return core_calls::hasPhoto(model) && !core_calls::isLoading(model); });
    check(opened, "photo opens and renders (" + std::to_string(core_calls::photos(model).size()) + " photos in strip)");
    for (const Step& step : plan(testArgs)) {
        try {
            co_await step.run(model);
        } catch (const std::exception& e) {
            check(false, step.name + ": stopped by an error: " + e.what());
        }
    }
    print(failures == 0 ? std::string("ALL PASSED") : std::to_string(failures) + " FAILED");
    int status = failures == 0 ? 0 : 1;
    if (finished) {
        finished(status);
        co_return;
    }
    // After this frame has ended, through the application's normal quit path, which saves
    // the open edit and the catalogue. Then out at once: background renders may still be
    // running, and they must not meet the application's objects being torn down.
    core_calls::scheduler(model).post([status] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [status] {
            core_calls::catalogueModel(SelfTest::model()).flush();
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(status);
        });
        QCoreApplication::exit(status);
    });
}

SelfTest::Shown SelfTest::shown(const ModelState& model) {
    Shown s;
    for (const auto& item : core_calls::photos(model)) s.photos.push_back(item.url);
    s.index = core_calls::currentIndex(model);
    return s;
}

Task SelfTest::reopen(ModelState& m, Shown s) {
    if (s.photos.empty()) co_return;
    core_calls::photosModel(m).open(s.photos);
    co_await waitFor(30, [&m] { return core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
    if (s.index && *s.index >= 0 && *s.index < int(core_calls::photos(m).size())) core_calls::photosModel(m).select(*s.index);
    co_await waitFor(30, [&m] { return core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
}

void SelfTest::prepare(ModelState& model, std::vector<std::string> args) {
    testModel = &model;
    testArgs = std::move(args);
    failures = 0;
}

void SelfTest::start(ModelState& model, std::vector<std::string> args) {
    static bool started = false;
    if (started) return;
    started = true;
    prepare(model, std::move(args));
    run(model).start([](std::exception_ptr error) {
        if (!error) return;
        SelfTest::print("FAIL  the self-test stopped by an error");
        QCoreApplication::exit(1);
    });
}

}  // namespace k58
