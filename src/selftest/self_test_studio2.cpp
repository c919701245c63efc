// The second studio group: film colour (film exposure, split grades, toning), grain that
// follows density, dust and scratches, workspaces, the cost of a slider drag, brush sizing by scrolling,
// the slider's ruler, the film switch (film settings kept out of the picture while it is off,
// what turns it on, and the inspector's tabs), and switching to a prefetched photo.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <chrono>
#include <filesystem>
#include <functional>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "colour/color_pipeline.h"
#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/film_dust.h"
#include "engine/film_grain.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_display.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "selftest/self_test.h"
#include "ui/controls/vocabularies.h"
#include "model/camera_model.h"
#include "camera/live_check.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/looks_calls.h"
#include "model/masks_calls.h"
#include "model/photos_model.h"
#include "ui/controls/slider_maths.h"
#include "ui/controls/quick_control.h"
#include "selftest/retail_checks.h"
#include "model/workspaces.h"
#include "model/library_model_calls.h"
#include "ui/controls/window_frame.h"

namespace k58 {

namespace {

// Sharpening and the spatial film effects off, so a colour probe sees the grade alone.
void withoutEffects(EditSettings& s) {
    // Only these five amounts are cleared. The film switch, dust and colour settings keep their
    // values, and a caller that wants grain must set it after this call.
    s.sharpening = 0;
    s.grain = 0;
    s.halation = 0;
    s.bloom = 0;
    s.vignette = 0;
}

// Straight-line distance between two colours: a difference of 0.003 in one channel and 0.004 in
// another gives 0.005.
double distanceStudio2(const Vec3& a, const Vec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

Vec3 throughPipeline(const EditSettings& s, const Vec3& colour) {
    // A pipeline is built for each call with the same arguments that filmColourTests uses, so two
    // results differ only through the settings and the colour.
    return ColorPipeline(s, nullptr, LUTDomain::displayP3, false, true, nullptr).apply(colour);
}

std::string listOf(const std::set<std::string>& ids) {
    // The text starts as one bracket, so a length above 1 means an ID is already in and a comma is
    // due. The set {grain, light} becomes ["grain", "light"], in sorted order.
    std::string out = "[";
    for (const std::string& id : ids) out += (out.size() > 1 ? ", \"" : "\"") + id + "\"";
    return out + "]";
}

const char* layoutTitle(WindowLayout layout) {
    // There is no default case, which lets a compiler warn when a new layout is added without a
    // title. The return after the switch covers values outside the list.
    switch (layout) {
        case WindowLayout::standard: return "Standard";
        case WindowLayout::dials: return "Dials";
        case WindowLayout::spread: return "Spread";
        case WindowLayout::compact: return "Compact";
    }
    return "?";
}

}  // namespace

// The same ramp is grained three times, and the noise in a dark square is compared with that in a
// bright one. Ratios are used so that a recipe that is stronger overall doesn't count as following
// density.
void SelfTest::grainDensityTests(const Engine&) {
    const Image ramp = picture(1200, 300, [](int x, int) {
        // The ramp runs from 0.04 to 0.84 in linear light and never reaches black or white, which
        // leaves grain room to move both ways. The middle of the dark square, column 350, is about
        // 0.09 and that of the bright one, column 1000, about 0.58.
        const float v = float(std::pow(float(x) / 1199.0f, 2.2f) * 0.8f + 0.04f);
        return std::array<float, 3>{v, v, v};
    });
    const Readout plain = readPixels(ramp);
    // The grain's strength in a 100-pixel square from column x: the spread of display green.
    auto noise = [&plain](const Readout& grained, int x) {
        double sum = 0;
        int n = 0;
        // The difference is measured after a 1/2.2 power curve, nearer to how it looks on screen.
        // NaN and negative values become 0 first, since a fractional power of a negative number is
        // NaN.
        auto shown = [](float g) { return std::pow(std::max(std::isnan(g) ? 0.0f : g, 0.0f), 0.45454544f); };
        for (int y = 100; y < 200 && y < grained.height; ++y)
            for (int c = x; c < x + 100 && c < grained.width; ++c) {
                // Taking away the plain ramp at the same pixel removes the slope of the ramp, so
                // only the grain is left in the sum.
                const float d = shown(grained.at(c, y, 1)) - shown(plain.at(c, y, 1));
                sum += double(d) * d;
                ++n;
            }
        // With no pixels measured the answer is NaN, and the comparisons made with it are then
        // false, so the check fails instead of passing on nothing.
        return n == 0 ? std::numeric_limits<float>::quiet_NaN() : float(std::sqrt(sum / n));
    };
    // All arguments to grain other than the settings stay fixed, so the three runs differ only in
    // density and dye. The pair holds the dark square first, then the bright one.
    auto grainy = [&](double density, bool slide) {
        EditSettings s;
        withoutEffects(s);
        s.grain = 22;
        s.grainTone = 0;
        s.grainDensity = density;
        if (slide) s.dye = DyeResponse::slide;
        const Readout r = readPixels(grain(ramp, s, 1, 3, false, nullptr));
        return std::pair<float, float>{noise(r, 300), noise(r, 950)};
    };
    const auto even = grainy(0, false), negative = grainy(100, false), slide = grainy(100, true);
    print(format("info  grain noise shadows/highlights: even %.4f/%.4f, negative %.4f/%.4f, slide %.4f/%.4f",
                 even.first, even.second, negative.first, negative.second, slide.first, slide.second));
    // Each ratio is shadow noise over highlight noise. If even grain gave 1.00, negative grain
    // would have to exceed 1.30 and slide grain stay under 0.85.
    const float rE = even.first / even.second, rN = negative.first / negative.second, rS = slide.first / slide.second;
    check(rE * 1.3f < rN && rS < rE * 0.85f,
          format("grain follows density: negative grain stronger in the shadows (%.2f×, even %.2f×), slide in the "
                 "highlights (%.2f×)",
                 rN, rE, rS));
    {
        // The card is neutral and grainColor is 0, so any difference between the channels has to
        // come from grainLayers.
        EditSettings s;
        withoutEffects(s);
        s.grain = 60;
        s.grainColor = 0;
        s.grainLayers = true;
        const Image card = Image::constant({400, 200}, 0.2f, 0.2f, 0.2f);
        const Readout r = readPixels(grain(card, s, 1, 5, false, nullptr));
        float rg = 0, bg = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                // Absolute differences are summed so that positive and negative ones can't cancel.
                // Identical grain in all three channels would leave both sums at exactly 0.
                rg += std::abs(r.at(x, y, 0) - r.at(x, y, 1));
                bg += std::abs(r.at(x, y, 2) - r.at(x, y, 1));
            }
        check(rg > 0 && bg > 0, "grain: three colour layers each have their own grain");
    }
}

// The card is an even 0.18, so every threshold below can be read against that one value: 0.3 and
// 0.2 are brighter than the card, 0.1 is darker.
void SelfTest::dustTests(const Engine&) {
    const Image card = Image::constant({1200, 800}, 0.18f, 0.18f, 0.18f);
    EditSettings light;
    withoutEffects(light);
    light.dust = 60;
    light.scratches = 60;
    light.dustLight = true;
    // Copied from the light recipe, so the two differ only in dustLight.
    EditSettings dark = light;
    dark.dustLight = false;
    // Two calls with identical arguments, to show that the pattern is repeatable. The second
    // result is used for nothing else.
    const Readout a = readPixels(filmDust(card, light, 42, std::nullopt, nullptr));
    const Readout b = readPixels(filmDust(card, light, 42, std::nullopt, nullptr));
    {
        long bright = 0;
        // Equal sizes come first, because the loop reads the second picture at the first one's
        // coordinates. Once a difference is found the flag stays false and the second picture is
        // no longer read.
        bool same = a.width == b.width && a.height == b.height;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                if (a.at(x, y, 0) > 0.3f) ++bright;
                if (same && std::abs(a.at(x, y, 0) - b.at(x, y, 0)) > 0.0001f) same = false;
            }
        const double share = double(bright) / (double(a.width) * a.height);
        // The share has a ceiling and the count a floor: of 960,000 pixels more than 50 must be
        // bright, but fewer than 28,800. Without the floor, a picture with no dust would pass.
        check(share < 0.03 && bright > 50 && same,
              format("dust: light specks and hairs on a negative scan (%.2f%% of the picture), the same each time",
                     share * 100));
    }
    {
        // A scratch runs down the picture, so bright rows are counted for each column and the best
        // column is kept. At 800 rows, 800 / 3 is 266, so at least 267 rows are needed. They don't
        // have to touch, so a broken line counts too.
        int maxRows = 0;
        for (int x = 0; x < a.width; ++x) {
            int rows = 0;
            for (int y = 0; y < a.height; ++y)
                if (a.at(x, y, 0) > 0.2f) ++rows;
            maxRows = std::max(maxRows, rows);
        }
        check(a.height / 3 < maxRows, "scratches: fine lines along the film (" + std::to_string(maxRows) + " of " +
                                          std::to_string(a.height) + " rows on one line)");
    }
    {
        const Readout d = readPixels(filmDust(card, dark, 42, std::nullopt, nullptr));
        long specks = 0;
        // The pixels are four floats each, so a step of 4 visits the red value of every pixel. The
        // bound on i + 3 keeps to complete pixels.
        for (std::size_t i = 0; i + 3 < d.pixels.size(); i += 4)
            if (d.pixels[i] < 0.1f) ++specks;
        check(specks > 50, "dust: dark specks for a slide or print");
    }
    {
        // Only the frame number differs between these two calls. The still pictures above pass no
        // frame number at all.
        const Readout f1 = readPixels(filmDust(card, dark, 42, 1, nullptr));
        const Readout f2 = readPixels(filmDust(card, dark, 42, 2, nullptr));
        bool changed = false;
        // The search ends at the first pixel that differs by more than 0.05, and the shorter
        // buffer limits it so neither is read past its end.
        for (std::size_t i = 0; !changed && i < std::min(f1.pixels.size(), f2.pixels.size()); i += 4)
            changed = std::abs(f1.pixels[i] - f2.pixels[i]) > 0.05f;
        check(changed, "dust: on video it changes from frame to frame");
    }
}

void SelfTest::filmColourTests() {
    // Film is switched on before the caller's changes are applied, because film settings are kept
    // out of the picture while it is off. Each recipe starts from fresh settings, so nothing
    // carries over between them.
    auto recipe = [](const std::function<void(EditSettings&)>& set) {
        EditSettings s;
        withoutEffects(s);
        s.filmOn = true;
        set(s);
        return ColorPipeline(s, nullptr, LUTDomain::displayP3, false, true, nullptr);
    };
    auto grey = [](const ColorPipeline& p, double v) { return p.apply({v, v, v}); };
    // Film on with nothing else changed. Comparing with this, and not with film off, leaves out
    // whatever the switch itself does.
    const ColorPipeline base = recipe([](EditSettings&) {});
    {
        const ColorPipeline under = recipe([](EditSettings& s) { s.filmExposure = -2; });
        const Vec3 b = grey(base, 0.06), u = grey(under, 0.06);
        // Green has to rise by more than 0.03 and also end more than 0.01 above red. A plain lift
        // in brightness would meet the first condition but not the second.
        check(b[1] + 0.03 < u[1] && u[0] + 0.01 < u[1],
              format("film exposure: underexposed negative shadows lift and go green-cyan (%.3f → %.3f, g−r %.3f)",
                     b[1], u[1], u[1] - u[0]));
        const ColorPipeline over = recipe([](EditSettings& s) { s.filmExposure = 2; });
        const Vec3 b2 = grey(base, 0.95), o = grey(over, 0.95);
        check(o[1] < b2[1] - 0.02,
              format("film exposure: overexposed negative holds its highlights (%.3f → %.3f)", b2[1], o[1]));
    }
    {
        // The slide dye is set in the reference as well, so exposure is the only difference in the
        // two slide comparisons.
        const ColorPipeline slide = recipe([](EditSettings& s) { s.dye = DyeResponse::slide; });
        const ColorPipeline over = recipe([](EditSettings& s) {
            s.dye = DyeResponse::slide;
            s.filmExposure = 2;
        });
        check(grey(slide, 0.7)[1] + 0.04 < grey(over, 0.7)[1], "film exposure: overexposed slide film washes out");
        const ColorPipeline under = recipe([](EditSettings& s) {
            s.dye = DyeResponse::slide;
            s.filmExposure = -2;
        });
        check(grey(under, 0.5)[1] < grey(slide, 0.5)[1] - 0.04, "film exposure: underexposed slide film is darker and denser");
    }
    {
        const ColorPipeline hard = recipe([](EditSettings& s) { s.shadowGrade = 4.5; });
        const ColorPipeline soft = recipe([](EditSettings& s) { s.highlightGrade = 0; });
        // Each grade is tested at both ends: its own end must move by more than a set amount,
        // while the opposite end may drift by less than 0.01.
        bool ok = grey(hard, 0.15)[1] < grey(base, 0.15)[1] - 0.03 &&
                  std::abs(grey(hard, 0.85)[1] - grey(base, 0.85)[1]) < 0.01;
        check(ok, "split-grade: a hard shadow grade deepens the shadows and leaves the highlights");
        ok = grey(soft, 0.85)[1] < grey(base, 0.85)[1] - 0.02 && std::abs(grey(soft, 0.15)[1] - grey(base, 0.15)[1]) < 0.01;
        check(ok, "split-grade: a soft highlight grade greys the highlights and leaves the shadows");
        // Red is twice green going in, 0.6 to 0.3. Scaling all channels by one factor keeps that
        // 2, whereas a separate curve for each channel would change it. The result has to lie
        // between 1.95 and 2.05.
        const Vec3 c = recipe([](EditSettings& s) { s.shadowGrade = 4; }).apply({0.6, 0.3, 0.2});
        check(std::abs(c[0] / c[1] - 2) < 0.05, "split-grade: works on brightness, so colours keep their hue");
    }
    // All the toners get the same amount and the same two hues, a blue one for shadows and a
    // yellow one for highlights, so only the toning type varies.
    auto toned = [&](Toning t) {
        return recipe([t](EditSettings& s) {
            s.toning = t;
            s.toningAmount = 100;
            s.toneShadowHue = 230;
            s.toneHighlightHue = 55;
        });
    };
    // Each toner is probed at the brightness where its effect is judged: selenium near black,
    // sepia and gold in the middle.
    const Vec3 selenium = grey(toned(Toning::selenium), 0.12);
    const Vec3 sepia = grey(toned(Toning::sepia), 0.5);
    const Vec3 gold = grey(toned(Toning::gold), 0.55);
    const ColorPipeline split = toned(Toning::split);
    const Vec3 low = grey(split, 0.1), high = grey(split, 0.9);
    // The output is compared with the input grey of 0.12: green below it means the tone got
    // darker, and blue above green means it got cooler.
    check(selenium[1] < 0.12 && selenium[1] < selenium[2],
          format("toning: selenium deepens and cools the blacks (%.3f %.3f %.3f)", selenium[0], selenium[1], selenium[2]));
    check(sepia[0] - sepia[2] > 0.04, format("toning: sepia is warm brown (r−b %.3f)", sepia[0] - sepia[2]));
    check(gold[2] > gold[0], "toning: gold gives cool, blue-black greys");
    // The order of red and blue has to swap between the two ends, which a single tint over the
    // whole range could not do.
    check(low[2] > low[0] && high[0] > high[2], "toning: split puts one hue in the shadows and another in the highlights");
}

// The steps build on one another: Output is entered from the grid, so its check also shows that
// leaving Library closes the grid. The last step leaves the window in Edit for the groups that
// follow.
Task SelfTest::workspaceTests(ModelState& m) {
    setWorkspace(m, Workspace::shoot);
    check(workspaceOf(m) == Workspace::shoot && !library_model_calls::gridMode(m) && core_calls::panelMode(m) == Workspace::shoot, "workspaces: Shoot");
    setWorkspace(m, Workspace::library);
    check(library_model_calls::gridMode(m) && workspaceOf(m) == Workspace::library, "workspaces: Library is the grid");
    setWorkspace(m, Workspace::output);
    check(!library_model_calls::gridMode(m) && workspaceOf(m) == Workspace::output, "workspaces: Output");
    setWorkspace(m, Workspace::edit);
    check(workspaceOf(m) == Workspace::edit, "workspaces: back to Edit");
    // Nothing here is awaited, so this statement is what makes the function a coroutine and gives
    // the caller a Task.
    co_return;
}

// Timing needs a still photo and a known exposure control; without them the group ends with no
// check. Layout and settings are saved before the loop and restored after it.
Task SelfTest::dragSpeedTests(ModelState& m) {
    const auto& controls = QuickControl::all();
    auto control = controls.find("exposure");
    if (!core_calls::hasPhoto(m) || (core_calls::info(m) && core_calls::info(m)->isVideo) || control == controls.end()) co_return;
    // A pointer to a member, so the loop can write the control's setting without naming it. It is
    // read only after the guard above has ruled out a missing control.
    double EditSettings::*field = control->second.field;
    const WindowLayout layout = core_calls::layout(m);
    const EditSettings kept = core_calls::settings(m);
    for (WindowLayout l : {WindowLayout::standard, WindowLayout::dials}) {
        core_calls::setLayout(m, l);
        // The result of the wait is not used, so a load that takes longer than 10 seconds doesn't
        // stop the measurement. The short sleeps that follow hand control back twenty times, so
        // that work left by the layout change doesn't land in the first steps.
        co_await waitFor(10, [&m] { return !core_calls::isLoading(m); });
        for (int i = 0; i < 20; ++i) co_await sleep(0.001);
        // Held for the whole run of steps, as in a real drag, and released before the results are
        // judged.
        core_calls::setSliderHeld(m, true);
        auto previous = std::chrono::steady_clock::now();
        std::vector<double> times;
        for (int i = 0; i < 40; ++i) {
            EditSettings s = core_calls::settings(m);
            // The value swings between about -1.5 and 1.5, a little over one full wave in 40
            // steps. It differs from step to step, so each one asks for a new picture: step 0
            // gives 0 and step 8 about 1.5.
            s.*field = std::sin(i / 5.0) * 1.5;
            core_calls::setSettings(m, std::move(s));
            co_await sleep(0.001);
            const auto now = std::chrono::steady_clock::now();
            // Each time runs from the end of one step to the end of the next, so it includes the 1
            // ms sleep and whatever else ran during it.
            times.push_back(std::chrono::duration<double, std::milli>(now - previous).count());
            previous = now;
        }
        core_calls::setSliderHeld(m, false);
        std::sort(times.begin(), times.end());
        // The list has to be sorted for this. Entry 20 of 40 is the upper of the two middle
        // values, and one slow step hardly moves it, while the slowest step appears in the message
        // only.
        const double median = times[times.size() / 2];
        check(median < 60, format("dragging a slider stays smooth in %s (median %.0f ms a step, slowest %.0f ms)",
                                  layoutTitle(l), median, times.back()));
    }
    core_calls::setSettings(m, kept);
    core_calls::setLayout(m, layout);
    co_await waitFor(10, [&m] { return !core_calls::isLoading(m); });
}

// Runs only when the program was started with --open and that leads to a raw file; otherwise it
// ends without a check. It opens three copies of its own, so the user's files get no edit from
// here.
Task SelfTest::switchingTests(ModelState& m, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    auto open = value("--open");
    if (!open) co_return;
    fs::path source = *open;
    std::error_code ec;
    // Started on a folder, the frames are copies of its first raw photo.
    if (fs::is_directory(source, ec)) {
        std::vector<fs::path> raws;
        for (const auto& e : fs::directory_iterator(source, ec))
            if (Decoding::isRAW(QUrl::fromLocalFile(QString::fromStdString(e.path().string())))) raws.push_back(e.path());
        // A directory is listed in no fixed order, so sorting is what makes "first" the same file
        // on each run.
        std::sort(raws.begin(), raws.end());
        if (raws.empty()) co_return;
        source = raws.front();
    }
    if (!Decoding::isRAW(QUrl::fromLocalFile(QString::fromStdString(source.string())))) co_return;
    const std::string ext = source.extension().string();
    const fs::path dir = folder / "switch";
    fs::create_directories(dir, ec);
    // Copying doesn't replace a file that already exists; that error goes into ec and the old copy
    // stays.
    for (int i = 1; i <= 3; ++i) fs::copy_file(source, dir / ("frame" + std::to_string(i) + ext), ec);
    {
        // The edit is saved before the folder is opened, so the background render of the second
        // frame can already include it. The live check further down depends on this difference
        // too.
        EditSettings brighter;
        brighter.exposure = 0.6;
        EditStore::save(brighter, QUrl::fromLocalFile(QString::fromStdString((dir / ("frame2" + ext)).string())));
    }
    // The groups after this one expect the photos that were shown: they are shown again at the end.
    std::vector<QUrl> remembered;
    // Has to be read before the next open, which replaces the list of photos.
    for (const auto& item : core_calls::photos(m)) remembered.push_back(item.url);
    const std::optional<int> rememberedIndex = core_calls::currentIndex(m);
    core_calls::photosModel(m).open({QUrl::fromLocalFile(QString::fromStdString(dir.string()))});
    co_await waitFor(30, [&m] { return core_calls::photos(m).size() == 3 && core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
    const QString second = QString::fromStdString("frame2" + ext);
    // The photo being waited for is known by its file name, because the cache may hold entries for
    // other frames as well.
    bool cached = co_await waitFor(20, [&m, &second] {
        const auto& entries = core_calls::previewCache(m);
        return std::any_of(entries.begin(), entries.end(),
                           [&](const PreviewCacheEntry& e) { return e.url.fileName() == second; });
    });
    check(cached, "faster switching: the next photo is decoded and rendered in the background");
    const auto t0 = std::chrono::steady_clock::now();
    core_calls::photosModel(m).stepPhoto(1);
    // Read straight after the step with no await in between, so only a picture that was ready
    // beforehand counts as shown at once.
    const bool atOnce = core_calls::display(m) && core_calls::instantPreview(m);
    // The instant preview has to give way to the finished picture before the time is taken.
    co_await waitFor(20, [&m] { return !core_calls::isLoading(m) && !core_calls::instantPreview(m) && core_calls::display(m); });
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    check(atOnce, format("faster switching: the next photo shows at once (finished %.2f s later)", elapsed));
    // In the shoot workspace the open frame (edited +0.6 EV) is checked against the first.
    setWorkspace(m, Workspace::shoot);
    // Both frames are copies of one raw file, so the second frame's +0.6 is the only intended
    // difference. Asking for more than 0.25 leaves room for a measured value below the one that
    // was set.
    core_calls::cameraModel(m).setLiveReference(QUrl::fromLocalFile(QString::fromStdString((dir / ("frame1" + ext)).string())));
    core_calls::cameraModel(m).refreshLiveCheck();
    co_await waitFor(30, [&m] { return core_calls::cameraModel(m).liveCheck().has_value(); });
    const auto& live = core_calls::cameraModel(m).liveCheck();
    check(live && live->exposure > 0.25,
          format("shoot: this frame against the set's reference (%+.2f EV)", live ? live->exposure : 0.0));
    setWorkspace(m, Workspace::edit);
    // With nothing open beforehand there is nothing to show again, so the three copies stay open,
    // already back in the Edit workspace.
    if (remembered.empty()) co_return;
    core_calls::photosModel(m).open(remembered);
    co_await waitFor(30, [&m, n = remembered.size()] { return core_calls::photos(m).size() == n && !core_calls::isLoading(m); });
    // The old index is checked against the list as it is now, since the wait above can time out
    // with fewer photos than before.
    if (rememberedIndex && *rememberedIndex >= 0 && *rememberedIndex < int(core_calls::photos(m).size())) {
        core_calls::photosModel(m).select(*rememberedIndex);
        co_await waitFor(30, [&m] { return core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
    }
}

// Drag distances are turned back into needle positions and compared in points, so the checks don't
// rely on how many units a point is worth.
void SelfTest::rulerTests() {
    const ValueRange range{-100, 100};
    const double width = 262;
    // The needle's place at value 10, which both "moved" distances below are measured from.
    const double start = RulerTape::position(10, range, width);
    {
        const double v = RulerTape::dragged(10, 50, width, range, 0, false);
        const double moved = RulerTape::position(v, range, width) - start;
        check(std::abs(moved - 50) < 0.5 && v > 10,
              format("dragging a slider right raises it and the needle moves with the pointer (50 pt → %.1f pt)", moved));
    }
    check(RulerTape::dragged(10, -50, width, range, 0, false) < 10, "dragging a slider left lowers it");
    {
        const double v = RulerTape::dragged(10, 50, width, range, 0, true);
        const double moved = RulerTape::position(v, range, width) - start;
        // With Alt, the same 50-point drag has to move the needle 5 points, give or take half a
        // point.
        check(std::abs(moved - 5) < 0.5, format("with Alt the needle moves a tenth as far (%.1f pt)", moved));
    }
    // Covers the limits: both ends of the range lie on the ruler, a 2-point drag from 0 stays at
    // 0, and a 400-point drag from 90 stops at 100. The snap is visible because 2 points of a
    // 200-unit range over 262 points would otherwise be about 1.5 units.
    check(RulerTape::position(-100, range, width) >= 0 && RulerTape::position(100, range, width) <= width &&
              RulerTape::dragged(0, 2, width, range, 0, false) == 0 &&
              RulerTape::dragged(90, 400, width, range, 0, false) == 100,
          "the needle stays on the ruler, stops at the ends and snaps to the default");
}

void SelfTest::brushScrollTests(ModelState& m) {
    const BrushScroll up{0, 40, true};
    const BrushScroll down{0, -40, true};
    const BrushScroll side{60, 0, true};
    // The brush mode, brush size and tab are saved here because the steps below change the user's
    // own brush.
    const bool mode = masks_calls::brushMode(m);
    const double size = masks_calls::brushSize(m);
    const PanelTab tab = core_calls::tab(m);

    // Tested with painting off first: the call has to return false, which says the scroll was not
    // taken.
    masks_calls::setBrushMode(m, false);
    check(!masks_calls::scrollBrushSize(m, up), "scrolling does nothing to a brush when not painting");
    masks_calls::setBrushMode(m, true);
    masks_calls::setBrushSize(m, 6);
    masks_calls::scrollBrushSize(m, up);
    const double upSize = masks_calls::brushSize(m);
    masks_calls::scrollBrushSize(m, down);
    const double downSize = masks_calls::brushSize(m);
    // Either direction may enlarge the brush, so the check asks only that the size changed and
    // that the opposite scroll undid it to within 0.01.
    check(upSize != 6 && std::abs(downSize - 6) < 0.01,
          format("two fingers change the brush size while painting (6%% → %.1f%% → %.1f%%)", upSize, downSize));
    masks_calls::scrollBrushSize(m, side);
    check(std::abs(masks_calls::brushSize(m) - 6) < 0.01, "a sideways swipe leaves the brush size alone");
    // 120 scrolls are meant to run well past the limit, so the size ends up on it exactly.
    for (int i = 0; i < 120; ++i) masks_calls::scrollBrushSize(m, up);
    const double top = masks_calls::brushSize(m);
    for (int i = 0; i < 120; ++i) masks_calls::scrollBrushSize(m, down);
    const double bottom = masks_calls::brushSize(m);
    const double lo = std::min(top, bottom), hi = std::max(top, bottom);
    // Comparing as a set ignores which direction leads to which end. The values must equal 0.1 and
    // 30 exactly, so the limits have to be applied as those very numbers.
    check(lo >= 0.1 && hi <= 30 && std::set<double>{top, bottom} == std::set<double>{0.1, 30},
          format("brush size runs from 0.1%% to 30%% (%.1f%%, %.1f%%)", lo, hi));
    const double one = BrushScale::position(1);
    // A size converted to a position and back must return unchanged. On an even scale from 0.1 to
    // 30, a size of 1 would sit at about 3% of the slider; here it must lie beyond 35%.
    check(std::abs(BrushScale::size(BrushScale::position(0.4)) - 0.4) < 1e-9 && BrushScale::size(0) == 0.1 &&
              BrushScale::size(100) == 30 && one > 35,
          format("the Size slider gives small brushes room (1%% sits at %.0f%% of the slider)", one));

    masks_calls::setBrushMode(m, mode);
    masks_calls::setBrushSize(m, size);
    core_calls::setTab(m, tab);
}

// The first blocks work on settings alone and leave the open photo untouched. From the point where
// settings, tab and sections are saved, the model itself is changed, and the end puts them back.
void SelfTest::filmSwitchTests(ModelState& m) {
    {
        EditSettings fresh;
        check(!fresh.filmOn && fresh == EditSettings::defaults(),
              "a new photo starts with film off and counts as untouched");
    }
    {
        // The text has no entry for the film switch, and decoding must then give on, although a
        // new EditSettings has it off. Otherwise older edits would lose their film look.
        auto old = EditSettings::decode("{\"grain\":31}");
        check(old && old->grain == 31 && old->filmOn, "an edit saved before the switch opens with its film on");
    }
    // Declared outside the block because the pasting check further down starts from the same
    // settings.
    EditSettings film;
    {
        EditSettings reference;
        withoutEffects(reference);
        withoutEffects(film);
        // Set after withoutEffects, which would put grain back to 0. The printer setting gives the
        // single-colour probe something to show.
        film.grain = 60;
        film.printerRed = 6;
        EditSettings on = film;
        on.filmOn = true;
        const Vec3 grey{0.45, 0.45, 0.45};
        const Vec3 r = throughPipeline(reference, grey);
        const double dFilm = distanceStudio2(throughPipeline(film, grey), r);
        const double dOn = distanceStudio2(throughPipeline(on, grey), r);
        // Off must match the reference to within a millionth, and on must differ by more than
        // 0.005. The copy also keeps film itself switched off, which is checked along with the
        // grain that bypassing removes.
        bool ok = dFilm < 0.000001 && dOn > 0.005 && !film.filmOn &&
                  film.bypassing(EditSettings::filmSections()).grain == 0;
        check(ok, format("film off keeps its settings out of the picture; on, they show (%.3f)", dOn));
    }
    {
        const auto& keys = EditSettings::filmKeys();
        // The keys are pointers to members, so a slider is looked up by the field it edits and not
        // by a name.
        auto holds = [&keys](double EditSettings::*key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
        check(holds(&EditSettings::grain) && holds(&EditSettings::vignette) && !holds(&EditSettings::exposure),
              "film's sliders (and only film's) turn film on");
    }
    {
        EditSettings on = film;
        on.filmOn = true;
        // Merging into fresh settings, whose film is off, means that a switch found on afterwards
        // can only have come from the pasted group.
        EditSettings colour = merging(EditSettings(), on, {EditGroup::filmColour}, false);
        bool ok = colour.filmOn && !merging(EditSettings(), on, {EditGroup::light}, false).filmOn;
        check(ok, "pasting film colour from an edit with film on brings film on; pasting light doesn't");
    }
    {
        std::vector<std::string> tabs;
        for (InspectorTab t : {InspectorTab::adjust, InspectorTab::film, InspectorTab::colour, InspectorTab::masks})
            tabs.emplace_back(rawValue(t));
        check(tabs == std::vector<std::string>{"Adjust", "Film", "Colour", "Masks"},
              "the tabs are Adjust · Film · Colour · Masks");
    }
    const EditSettings savedSettings = core_calls::settings(m);
    const PanelTab savedTab = core_calls::tab(m);
    const SectionSet savedSections = core_calls::editSections(m);
    core_calls::setTab(m, PanelTab::edit);
    core_calls::editModel(m).commit();
    {
        // Only exposure differs from the defaults, so "light" is the one Adjust section that
        // counts as changed.
        EditSettings s;
        s.exposure = 0.5;
        core_calls::setSettings(m, s);
    }
    core_calls::editModel(m).commit();
    // Starting set for three outcomes: "detail" is unchanged and has to close, while "grain" and
    // "pins" belong elsewhere and have to stay. "light" is missing, so it must be opened.
    core_calls::setEditSections(m, {"detail", "grain", "pins"});
    core_calls::openEditedSections(m);
    {
        const SectionSet& open = core_calls::editSections(m);
        // Copied into a std::set so that the comparison and the message don't depend on the order
        // SectionSet keeps.
        const std::set<std::string> ids(open.begin(), open.end());
        check(ids == std::set<std::string>{"light", "grain", "pins"},
              "Edited opens Adjust's changed sections and closes the rest, leaving other tabs alone (" + listOf(ids) +
                  ")");
    }
    core_calls::setTab(m, PanelTab::film);
    core_calls::editModel(m).commit();
    change(m, [](EditSettings& s) {
        s.grain = 40;
        s.filmOn = true;
    });
    core_calls::editModel(m).commit();
    core_calls::openEditedSections(m);
    {
        const SectionSet& open = core_calls::editSections(m);
        // "light" is still open from the step before, which shows that the Film tab leaves
        // Adjust's sections alone just as Adjust left "grain".
        check(core_calls::settings(m).filmOn && core_calls::filmIsOn(m) && open.count("grain") && !open.count("glow") && open.count("light"),
              "a film control turns film on, and Edited works in the Film tab too");
    }
    // Only the first look that has film is tried, and if there is none no check is made. Settings
    // are reset first, so film that is on afterwards was switched on by picking the look.
    for (const Look& look : looks_calls::looks(m)) {
        if (!look.film) continue;
        core_calls::editModel(m).commit();
        core_calls::setSettings(m, EditSettings());
        core_calls::editModel(m).commit();
        looks_calls::selectLook(m, look.id);
        check(core_calls::settings(m).filmOn, "picking a film look turns film on");
        break;
    }
    core_calls::setSettings(m, savedSettings);
    core_calls::setTab(m, savedTab);
    core_calls::setEditSections(m, savedSections);
}

// Groups run one after another on the same model, so each has to leave it fit for the next. The
// switching group, which replaces the open photos, comes last.
Task SelfTest::studio2Tests(ModelState& m) {
    const auto folder = workFolder("studio2");
    retailcheck::cutouts(folder);
    co_await colourSpaceTests(m);
    filmColourTests();
    gamutAndViewTests();
    grainDensityTests(*core_calls::engine(m));
    dustTests(*core_calls::engine(m));
    co_await workspaceTests(m);
    co_await dragSpeedTests(m);
    brushScrollTests(m);
    rulerTests();
    filmSwitchTests(m);
    snapshotCropTests(m);
    co_await zoomedMaskTests(m);
    co_await switchingTests(m, folder);
}

}  // namespace k58
