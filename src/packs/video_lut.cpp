#include "packs/video_lut.h"

#include <cctype>
#include <cstdio>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/source_info.h"
#include "looks/cube_file.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/filters.h"

namespace fs = std::filesystem;

namespace k58::VideoLUT {

namespace {

std::string cleaned(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c == '/') c = '-';
    for (char& c : s)
        if (c == ':') c = '-';
    return s;
}

std::string baseName(const std::string& name, LogProfile input) {
    return cleaned(name) + " \u2013 " + std::string(code(input));
}

}  // namespace

std::string_view rawValue(Format f) {
    switch (f) {
        case Format::cube: return "cube";
        case Format::dctl: return "dctl";
        case Format::both: return "both";
    }
    return "cube";
}

std::string_view title(Format f) {
    switch (f) {
        case Format::cube: return "Cube (.cube)";
        case Format::dctl: return "DaVinci DCTL";
        case Format::both: return "Both";
    }
    return "Cube (.cube)";
}

std::optional<Format> formatNamed(std::string_view raw) {
    for (Format f : {Format::cube, Format::dctl, Format::both})
        if (raw == rawValue(f)) return f;
    return std::nullopt;
}

std::string_view code(LogProfile p) {
    switch (p) {
        case LogProfile::none: return "Rec709";
        case LogProfile::slog3: return "SLog3";
        case LogProfile::appleLog: return "AppleLog";
        case LogProfile::vlog: return "VLog";
        case LogProfile::canonLog3: return "CLog3";
        case LogProfile::fLog: return "FLog";
        case LogProfile::fLog2: return "FLog2";
        case LogProfile::nLog: return "NLog";
    }
    return "Rec709";
}

std::string inputName(LogProfile p) { return p == LogProfile::none ? "Rec.709" : std::string(title(p)); }

EditSettings lutSettings(const EditSettings& settings, LogProfile input) {
    EditSettings s = settings;
    s.lookTarget = LookTarget::all;
    s.highlights = 0;
    s.shadows = 0;
    s.subjectLight = 0;
    s.backgroundLight = 0;
    s.skyLight = 0;
    s.skySaturation = 0;
    s.brush = BrushLayer{};
    s.crop = CropSettings{};
    s.logProfile = input;
    return s;
}

std::vector<float> bake(const EditSettings& settings, const Look* look, LogProfile input, const Engine& engine,
                        int n, std::stop_token stop) {
    if (n < minSize || n > maxSize)
        throw QuillfernError("A video LUT has " + std::to_string(minSize) + " to " + std::to_string(maxSize) +
                             " points a side, not " + std::to_string(n) + ".");
    const std::size_t side = std::size_t(n), points = side * side * side;
    std::vector<float> lattice(4 * points, 1.0f);
    const float s = 1.0f / float(n - 1);
    float* p = lattice.data();
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r, p += 4) {
                p[0] = float(r) * s;
                p[1] = float(g) * s;
                p[2] = float(b) * s;
            }
    // Row y is the blue index, column x is g · n + r: the lattice order read row by row.
    const Extent extent{n * n, n};
    Image image = sRGBToLinearCurve(Image::fromPixels(extent, std::move(lattice)));

    SourceInfo info;
    info.url = QUrl::fromLocalFile(QStringLiteral("/lut"));
    info.isRAW = false;
    info.asShotKelvin = 5500;
    info.asShotTint = 0;
    info.pixelSize = {double(n * n), double(n)};
    info.seed = 0;

    const EditSettings lut = lutSettings(settings, input);
    const Cubes cubes = engine.cubes(lut, look, nullptr);
    ProcessOptions options;
    options.stage.raw = RenderStage::none;  // no crop, film texture or detail stages
    auto rendered = engine.process(std::move(image), lut, cubes, info, std::nullopt, options, stop);
    if (stop.stop_requested()) return {};
    if (!rendered) throw QuillfernError("Couldn't render the video LUT.");
    auto read = Offscreen::pixels(*rendered, double(n * n), PixelSpace::sRGB);
    if (!read || read->width != n * n || read->height != n) throw QuillfernError("Couldn't render the video LUT.");
    std::vector<float> out = std::move(read->rgba);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            float& v = out[i + c];
            if (!(v > 0)) v = 0;  // NaN too: a table that leaves the program holds numbers
            else if (v > 1) v = 1;
        }
        out[i + 3] = 1;
    }
    return out;
}

std::string dctl(const std::vector<float>& lut, int n, const std::string& titleText, LogProfile input) {
    const std::size_t points = std::size_t(n) * std::size_t(n) * std::size_t(n);
    std::string t;
    t.reserve(points * 30 + 4096);
    std::string oneLine = titleText;
    for (char& c : oneLine)
        if (c == '\n') c = ' ';
    t += "// " + oneLine + " \u2014 made with K-58\n";
    const std::string described =
        input == LogProfile::none ? "Rec.709" : std::string(title(input)) + " (camera original, before any conversion)";
    t += "// Input: " + described + "   Output: Rec.709 (gamma 2.4)\n";
    t += "// Colour only: add grain, halation and other texture in Resolve if you want them.\n";
    t += "\n";
    t += "#define QF_N " + std::to_string(n) + "\n";
    t += "__CONSTANT__ float QF_LUT[" + std::to_string(3 * points) + "] = {\n";
    char number[48];
    for (std::size_t i = 0; i < points; ++i) {
        const float* e = lut.size() >= 4 * points ? &lut[4 * i] : nullptr;
        std::snprintf(number, sizeof number, "%.5ff,%.5ff,%.5ff,", e ? e[0] : 0.0f, e ? e[1] : 0.0f, e ? e[2] : 0.0f);
        t += number;
        if (i % 4 == 3) t += '\n';
    }
    t += '\n';  // after the last row of the leftover points (an empty line when none are left)
    t += "};\n\n";
    t += "__DEVICE__ float3 qfAt(int r, int g, int b)\n"
         "{\n"
         "    int i = ((b * QF_N + g) * QF_N + r) * 3;\n"
         "    return make_float3(QF_LUT[i], QF_LUT[i + 1], QF_LUT[i + 2]);\n"
         "}\n"
         "\n"
         "__DEVICE__ float qfClamp(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }\n"
         "\n"
         "__DEVICE__ float3 qfMix(float3 a, float3 b, float t)\n"
         "{\n"
         "    return make_float3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);\n"
         "}\n"
         "\n"
         "__DEVICE__ float3 transform(int p_Width, int p_Height, int p_X, int p_Y, float p_R, float p_G, float p_B)\n"
         "{\n"
         "    float m = (float)(QF_N - 1);\n"
         "    float r = qfClamp(p_R) * m, g = qfClamp(p_G) * m, b = qfClamp(p_B) * m;\n"
         "    int r0 = (int)r, g0 = (int)g, b0 = (int)b;\n"
         "    if (r0 > QF_N - 2) r0 = QF_N - 2;\n"
         "    if (g0 > QF_N - 2) g0 = QF_N - 2;\n"
         "    if (b0 > QF_N - 2) b0 = QF_N - 2;\n"
         "    float fr = r - (float)r0, fg = g - (float)g0, fb = b - (float)b0;\n"
         "    float3 c00 = qfMix(qfAt(r0, g0, b0), qfAt(r0 + 1, g0, b0), fr);\n"
         "    float3 c10 = qfMix(qfAt(r0, g0 + 1, b0), qfAt(r0 + 1, g0 + 1, b0), fr);\n"
         "    float3 c01 = qfMix(qfAt(r0, g0, b0 + 1), qfAt(r0 + 1, g0, b0 + 1), fr);\n"
         "    float3 c11 = qfMix(qfAt(r0, g0 + 1, b0 + 1), qfAt(r0 + 1, g0 + 1, b0 + 1), fr);\n"
         "    return qfMix(qfMix(c00, c10, fg), qfMix(c01, c11, fg), fb);\n"
         "}\n";
    return t;
}

std::string cubeFileName(const std::string& name, LogProfile input) { return baseName(name, input) + ".cube"; }

std::string dctlFileName(const std::string& name, LogProfile input) {
    std::string base = baseName(name, input);
    const std::string dash = " \u2013 ";
    for (std::size_t at = base.find(dash); at != std::string::npos; at = base.find(dash, at + 1))
        base.replace(at, dash.size(), "_");
    for (char& c : base)
        if (c == ' ') c = '_';
    return base + ".dctl";
}

std::string lutTitle(const std::string& name, LogProfile input) {
    return name + " (" + inputName(input) + " to Rec.709)";
}

namespace {

bool namesProfile(const std::string& text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if (at == 0 || !std::isalpha(static_cast<unsigned char>(text[at - 1]))) return true;
    return false;
}

}  // namespace

std::optional<LogProfile> cubeInput(const std::string& title, const std::string& fileStem) {
    // Longer codes first, so "FLog2" is not taken for "FLog".
    static const LogProfile order[] = {LogProfile::fLog2, LogProfile::slog3,    LogProfile::appleLog, LogProfile::vlog,
                                       LogProfile::canonLog3, LogProfile::fLog, LogProfile::nLog};
    for (LogProfile p : order)
        for (const std::string* text : {&title, &fileStem})
            if (namesProfile(*text, inputName(p)) || namesProfile(*text, code(p))) return p;
    return std::nullopt;
}

std::vector<fs::path> write(const EditSettings& settings, const Look* look, const std::string& name,
                            const std::vector<LogProfile>& inputs, Format format, int size, const Engine& engine,
                            const fs::path& folder, std::stop_token stop) {
    std::vector<fs::path> written;
    for (LogProfile input : inputs) {
        if (stop.stop_requested()) break;
        const std::vector<float> lut = bake(settings, look, input, engine, size, stop);
        if (lut.empty()) break;  // stopped
        const std::string titleText = lutTitle(name, input);
        if (format != Format::dctl) {
            const fs::path file = folder / cubeFileName(name, input);
            LookLibrary::writeCube(lut, size, titleText, file);
            written.push_back(file);
        }
        if (format != Format::cube) {
            const fs::path file = folder / dctlFileName(name, input);
            writeFileAtomically(file, dctl(lut, size, titleText, input));
            written.push_back(file);
        }
    }
    return written;
}

}  // namespace k58::VideoLUT
