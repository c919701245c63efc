// Command-line modes of the looks that leave the program: "--c1-style" and "--c1-compare"
// (Capture One styles), "--video-lut" (video LUTs of the run's edit), "--learn-style" (a look
// learned from reference photos) and "--auto-baseline" (automatic light and white balance).
#include "app/cli.h"
#include "app/cli_settings.h"
#include "app/library_looks.h"
#include "app/mode_bodies.h"
#include "app/modes.h"
#include "colour/color_space.h"
#include "engine/engine.h"
#include "engine/export_options.h"
#include "engine/render_ops.h"
#include "looks/capture_one_style.h"
#include "looks/cube_file.h"
#include "looks/sold_look.h"
#include "model/match_model.h"
#include "packs/video_lut.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QString>
#include <QUrl>

namespace k58::cli {

namespace {

// The operands after a mode's flag (the start-up code refuses an option in their place);
// none of them may be empty.
std::vector<std::string> operands(int index, std::size_t count) {
    const auto& args = arguments();
    std::vector<std::string> out(args.begin() + index + 1, args.begin() + index + 1 + std::ptrdiff_t(count));
    // An empty operand is reported under the mode's own flag, which stands at index.
    if (std::any_of(out.begin(), out.end(), [](const std::string& a) { return a.empty(); }))
        operandsUsageError(args[std::size_t(index)]);
    return out;
}

// The look of that id with its cube; none when the library cannot be read or has no such look.
std::optional<Look> lookWithId(const std::string& id) {
    // The look is returned by value, so it outlives the RunLooks of this call. A cube that cannot
    // be read also ends as none, and callers see one kind of failure.
    try {
        RunLooks looks;
        return looks.look(id);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Rows follow one another without padding, four floats to a pixel, so pixel (x, y) starts at (y *
// w + x) * 4.
struct Picture {
    int w = 0, h = 0;
    std::vector<float> px;  // sRGB-encoded RGBA
};

Picture loadPicture(const std::string& path) {
    try {
        const Image image = readImage(absolutePath(path));
        auto read = Offscreen::pixels(image, std::max(image.width(), image.height()), PixelSpace::sRGB);
        // A picture without pixels is refused here because at() clamps to w - 1 and h - 1 and
        // needs both to be 0 or more.
        if (!read || read->width <= 0 || read->height <= 0) fail("can't read " + path);
        return {read->width, read->height, std::move(read->rgba)};
    } catch (const QuillfernError&) {
        fail("can't read " + path);
    }
}

// The mean colour of the 5 by 5 pixels around a relative position, which lets pictures of
// different sizes be compared at the same spot. With a width of 6000, x = 0.5 gives columns 2998
// to 3002.
Vec3 at(const Picture& p, double x, double y) {
    const int cx = std::min(p.w - 1, int(std::floor(p.w * x))), cy = std::min(p.h - 1, int(std::floor(p.h * y)));
    Vec3 sum{0, 0, 0};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            // Beyond the border the edge pixel is repeated, so there are 25 samples at every
            // position and the fixed divisor below holds.
            const int px = std::clamp(cx + dx, 0, p.w - 1), py = std::clamp(cy + dy, 0, p.h - 1);
            const float* e = &p.px[(std::size_t(py) * std::size_t(p.w) + std::size_t(px)) * 4];
            for (int c = 0; c < 3; ++c) sum[c] += e[c];
        }
    for (double& v : sum) v /= 25;
    return sum;
}

// Takes an sRGB-encoded colour. Values outside 0 to 1 are clamped before the curve is undone, so
// they add nothing to a distance.
Vec3 lab(Vec3 c) {
    for (double& v : c) v = std::clamp(v, 0.0, 1.0);
    return CS::toOKLab(CS::toLinear(c));
}

// The straight-line distance in OKLab times 100: two colours that differ only by 0.02 in lightness
// are 2 apart.
double distance(const Vec3& a, const Vec3& b) {
    const Vec3 p = lab(a), q = lab(b);
    return 100 * std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// The sold cube applied to a colour: each channel clamped, trilinear over the 33 points.
Vec3 throughCube(const std::vector<float>& cube, const Vec3& c) {
    int i[3];
    double t[3];
    for (int k = 0; k < 3; ++k) {
        const double p = c[k] <= 0 ? 0 : std::min(c[k], 1.0) * 32;
        // The lower grid point stops at 31 so that its neighbour, one higher, still exists. An
        // input of 1 gives p = 32, point 31 and fraction 1, which is exactly the last point.
        i[k] = std::min(int(std::floor(p)), 31);
        t[k] = p - i[k];
    }
    // Red runs fastest, then green, then blue, with four floats to an entry: r 1, g 2, b 3 is
    // entry (3 * 33 + 2) * 33 + 1 = 3334, starting at float 13336.
    auto e = [&](int r, int g, int b, int ch) { return double(cube[std::size_t(((b * 33) + g) * 33 + r) * 4 + std::size_t(ch)]); };
    Vec3 out;
    for (int ch = 0; ch < 3; ++ch) {
        auto lerp = [](double a, double b, double f) { return a + (b - a) * f; };
        // The two digits stand for the green and blue neighbours. Red is blended first, in these
        // four values, then green and last blue.
        const double c00 = lerp(e(i[0], i[1], i[2], ch), e(i[0] + 1, i[1], i[2], ch), t[0]);
        const double c10 = lerp(e(i[0], i[1] + 1, i[2], ch), e(i[0] + 1, i[1] + 1, i[2], ch), t[0]);
        const double c01 = lerp(e(i[0], i[1], i[2] + 1, ch), e(i[0] + 1, i[1], i[2] + 1, ch), t[0]);
        const double c11 = lerp(e(i[0], i[1] + 1, i[2] + 1, ch), e(i[0] + 1, i[1] + 1, i[2] + 1, ch), t[0]);
        out[ch] = lerp(lerp(c00, c10, t[1]), lerp(c01, c11, t[1]), t[2]);
    }
    return out;
}

// Needs at least one value. The median and the 90% mark are picked from the sorted values without
// blending: of ten values they are the sixth and the tenth.
std::string stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    double sum = 0;
    for (double x : v) sum += x;
    char text[96];
    std::snprintf(text, sizeof text, "mean %.1f, median %.1f, 90%% %.1f", sum / double(n), v[n / 2], v[n * 9 / 10]);
    return text;
}

std::vector<LogProfile> videoInputs(const std::string& name) {
    const std::vector<LogProfile> all{LogProfile::none,      LogProfile::slog3, LogProfile::appleLog, LogProfile::vlog,
                                      LogProfile::canonLog3, LogProfile::fLog,  LogProfile::fLog2,    LogProfile::nLog};
    if (name == "all") return all;
    // The name must match exactly. An unknown one gives an empty list, which videoLutMode reports
    // as an error.
    for (LogProfile p : all)
        if (name == rawValue(p)) return {p};
    return {};
}

}  // namespace

void c1StyleMode(int index) {
    const auto ops = operands(index, 2);
    const auto& args = arguments();
    const std::size_t nameAt = std::size_t(index) + 3;
    // The style's name is an optional third operand; an argument that starts with two dashes is
    // the next option, and the look's own name is used instead.
    const std::optional<std::string> name =
        nameAt < args.size() && !args[nameAt].starts_with("--") ? std::optional(args[nameAt]) : std::nullopt;
    const std::optional<Look> look = lookWithId(ops[0]);
    if (!look) fail("no look " + ops[0]);
    const std::vector<float> cube = LookPack::soldCube(*look, 33);
    // Black and white is judged from the cube that is fitted, not from the look's own flag, and
    // the fit and the XML get the same answer.
    const bool mono = LookLibrary::isMono(cube);
    const CaptureOneStyle::Fit fit = CaptureOneStyle::fit(cube, 33, mono);
    const std::string text = CaptureOneStyle::xml(name.value_or(look->name), fit, look->film, mono);
    try {
        writeFileAtomically(absolutePath(ops[1]), text);
    } catch (const QuillfernError& e) {
        fail(e.message());
    }
    std::printf("fit: %.2f \u0394E average, saturation %+.1f\n", fit.error, fit.saturation);
    if (fit.mono) std::printf("black and white: tone %.2f \u0394E, toning %.2f \u0394E\n", fit.tone, fit.toning);
}

void c1CompareMode(int index) {
    const auto ops = operands(index, 4);
    const std::optional<Look> look = lookWithId(ops[0]);
    if (!look) fail("no look");
    const Picture file = loadPicture(ops[1]), with = loadPicture(ops[2]), without = loadPicture(ops[3]);
    const std::vector<float> cube = LookPack::soldCube(*look, 33);
    // plain is how far the two renderings differ before any look, unstyled the distance to the
    // look without the style, and styled what remains with it. The style helps where styled is
    // below unstyled.
    std::vector<double> plain, unstyled, styled;
    // The positions are computed from whole counters, so rounding does not build up over the grid.
    // The rows run from 0.03 to 0.95, which makes 24.
    for (int row = 0; 0.03 + 0.04 * row < 0.97; ++row)
        for (int column = 0; 0.02 + 0.03 * column < 0.98; ++column) {
            const double y = 0.03 + 0.04 * row, x = 0.02 + 0.03 * column;
            // The target is the look applied to the averaged colour of the file itself, not to the
            // rendering without the style.
            const Vec3 f = at(file, x, y), g = throughCube(cube, f);
            plain.push_back(distance(at(without, x, y), f));
            styled.push_back(distance(at(with, x, y), g));
            unstyled.push_back(distance(at(without, x, y), g));
        }
    std::printf("Capture One without the style vs the file itself: %s\n", stats(plain).c_str());
    std::printf("Capture One without the style vs the look:        %s\n", stats(unstyled).c_str());
    std::printf("Capture One with the style vs the look:           %s\n", stats(styled).c_str());
}

void videoLutMode(int index) {
    const auto ops = operands(index, 1);
    std::vector<Look> looks;
    try {
        looks = libraryLooks();
    } catch (const std::exception&) {
        // No library: no look.
    }
    // The reader hands back the list loaded above, so the settings and the look come from the same
    // list.
    const EditSettings settings = cliSettings([&looks] { return looks; });
    const Look* look = lookByEdit(looks, settings);
    const std::string input = value("--input").value_or("all");
    const std::vector<LogProfile> inputs = videoInputs(input);
    if (inputs.empty()) fail("unknown input " + input);
    // Unlike an unknown input, an unknown format is no error: it falls back to cube.
    const VideoLUT::Format format = VideoLUT::formatNamed(value("--lut-format").value_or("cube")).value_or(VideoLUT::Format::cube);
    int size = 33;
    // Text that is no whole number leaves the size at 33, while a number out of range ends the
    // run. The range is checked before the value is narrowed to int.
    if (auto text = value("--lut-size"))
        if (auto n = parseInteger(*text)) {
            if (*n < VideoLUT::minSize || *n > VideoLUT::maxSize)
                fail("--lut-size takes " + std::to_string(VideoLUT::minSize) + " to " + std::to_string(VideoLUT::maxSize) +
                     " points, not " + *text);
            size = int(*n);
        }
    const Engine engine;
    try {
        const auto folder = absolutePath(ops[0]);
        const auto files = VideoLUT::write(settings, look, look ? look->name : std::string("K-58"), inputs, format, size,
                                           engine, folder);
        for (const auto& file : files) std::printf("%s\n", file.filename().string().c_str());
    } catch (const QuillfernError& e) {
        fail(e.message());
    }
}

void learnStyleMode(int index) {
    const auto ops = operands(index, 3);
    std::vector<QUrl> refs;
    // Splits at each bar and skips empty parts: a.jpg||b.jpg gives two photos. At the end of the
    // text bar equals its length, so start moves past it and the loop stops.
    for (std::size_t start = 0; start <= ops[0].size();) {
        const std::size_t bar = std::min(ops[0].find('|', start), ops[0].size());
        if (bar > start) refs.push_back(fileURL(ops[0].substr(start, bar - start)));
        start = bar + 1;
    }
    std::vector<Look> looks;
    try {
        looks = libraryLooks();
    } catch (const std::exception&) {
    }
    const LookReader reader = [&looks] { return looks; };
    const Engine engine;
    const QUrl photo = fileURL(ops[1]);
    const auto cube = MatchModel::styleCube(refs, {{photo, cliSettings(reader)}}, engine);
    if (!cube) fail("couldn't read the photos");
    EditSettings settings = cliSettings(reader);
    // The learned look takes the place of any look the run's options chose; the settings and the
    // look passed to the export carry the same id.
    settings.lookID = "style";
    Look style;
    style.id = "style";
    style.name = "Style";
    style.isMono = LookLibrary::isMono(cube->cube);
    // The size given here must be the number of points per side in the cube that styleCube
    // returned.
    style.cube = ColourCube(33, cube->cube);
    style.isMine = true;
    ExportOptions options;
    options.format = ExportFormat::jpeg;
    options.colorSpace = ExportColorSpace::sRGB;
    options.quality = 0.92;
    try {
        engine.exportPhoto(photo, settings, &style, options, absolutePath(ops[2]));
    } catch (const QuillfernError& e) {
        fail(e.message());
    }
    // The count is of the references actually used: with five given and three read, the line says
    // 3 photos and that 2 of the 5 couldn't be read.
    if (cube->references == refs.size())
        std::printf("learned a style from %zu photos\n", refs.size());
    else
        std::printf("learned a style from %zu photos (%zu of the %zu couldn't be read)\n", cube->references,
                    refs.size() - cube->references, refs.size());
}

void autoBaselineMode(int index) {
    const auto& args = arguments();
    if (std::none_of(args.begin() + index + 1, args.end(), [](const std::string& a) { return !a.starts_with("--"); }))
        usageError("--auto-baseline", "--auto-baseline needs at least one photo.");
    const Engine engine;
    for (std::size_t i = std::size_t(index) + 1; i < args.size(); ++i) {
        if (args[i].starts_with("--")) continue;
        const auto baseline = MatchModel::autoBaseline(fileURL(args[i]), engine);
        // A photo without a result prints no line, and the run goes on with the next one.
        if (!baseline) continue;
        std::printf("%s  exposure %+.2f  temp %+.1f  tint %+.1f\n",
                    std::filesystem::path(args[i]).filename().string().c_str(), baseline->exposure, baseline->temp,
                    baseline->tint);
    }
}

}  // namespace k58::cli
