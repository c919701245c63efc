#include "packs/video_lut.h"

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/log_footage.h"
#include "looks/cube_file.h"
#include "looks/lut_stats.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"
#include "lut_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using namespace k58;

namespace video_lut_test {
namespace {

const Engine& engine() {
    static const Engine e;
    return e;
}

std::vector<float> rampLUT(int n) {
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                v.insert(v.end(), {float(r) / float(n - 1) * 0.9f + 0.05f, float(g) / float(n - 1), float(b) / float(n - 1) * 0.5f, 1});
    return v;
}

Look warmLook() {
    Look look;
    look.id = "warm";
    look.name = "Warm";
    std::vector<float> cube;
    for (int b = 0; b < 9; ++b)
        for (int g = 0; g < 9; ++g)
            for (int r = 0; r < 9; ++r) cube.insert(cube.end(), {std::min(1.0f, r / 8.0f * 1.1f + 0.02f), g / 8.0f, b / 8.0f * 0.85f, 1.0f});
    look.cube = ColourCube(9, cube);
    return look;
}

std::size_t countNumbers(const std::string& table) {
    static const std::regex number(R"([0-9]+\.[0-9]{5}f)");
    return std::size_t(std::distance(std::sregex_iterator(table.begin(), table.end(), number), std::sregex_iterator()));
}

}  // namespace

TEST(VideoLUT, NeutralRec709FootageBakesToTheIdentity) {
    const int n = 17;
    const auto lut = VideoLUT::bake(EditSettings(), nullptr, LogProfile::none, engine(), n);
    ASSERT_EQ(lut.size(), std::size_t(4 * n * n * n));
    double worst = 0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float* e = &lut[4 * (r + n * (g + n * b))];
                worst = std::max({worst, std::fabs(e[0] - r / 16.0), std::fabs(e[1] - g / 16.0), std::fabs(e[2] - b / 16.0)});
                ASSERT_EQ(e[3], 1.0f);
            }
    EXPECT_LT(worst, 0.003);
}

TEST(VideoLUT, LogFootageComesOutBrighterAndInRange) {
    const int n = 17;
    const auto lut = VideoLUT::bake(EditSettings(), nullptr, LogProfile::slog3, engine(), n);
    const int mid = 7;  // 0.4375, near S-Log3's grey
    const float* grey = &lut[4 * (mid + n * (mid + n * mid))];
    EXPECT_GT(grey[1], 0.4375f + 0.02f);
    for (float v : lut) EXPECT_TRUE(v >= 0 && v <= 1);
}

TEST(VideoLUT, SizesOutsideTheRangeAreRefused) {
    for (int n : {-3, 0, 1, 130})
        EXPECT_THROW(VideoLUT::bake(EditSettings(), nullptr, LogProfile::none, engine(), n), QuillfernError) << n;
}

TEST(VideoLUT, TheGradeGoesInButNotThePartsOfThePicture) {
    EditSettings s;
    s.highlights = -80;
    s.subjectLight = 40;
    s.crop.rect = {{0.2, 0.2}, {0.5, 0.5}};
    s.brush.strokes.push_back({{{0.5, 0.5}}, 0.2, false});
    const EditSettings lut = VideoLUT::lutSettings(s, LogProfile::vlog);
    EXPECT_EQ(lut.highlights, 0);
    EXPECT_EQ(lut.subjectLight, 0);
    EXPECT_EQ(lut.crop, CropSettings{});
    EXPECT_TRUE(lut.brush.strokes.empty());
    EXPECT_EQ(lut.brush.feather, 50);
    EXPECT_EQ(lut.logProfile, LogProfile::vlog);
    const Look look = warmLook();
    EditSettings withLook;
    withLook.lookID = look.id;
    const auto graded = VideoLUT::bake(withLook, &look, LogProfile::none, engine(), 9);
    const float* grey = &graded[4 * (4 + 9 * (4 + 9 * 4))];
    EXPECT_GT(grey[0], grey[2] + 0.03f);  // the warm look reaches the table
}

TEST(VideoLUT, FormatsAndNames) {
    EXPECT_EQ(VideoLUT::formatNamed("both"), VideoLUT::Format::both);
    EXPECT_EQ(VideoLUT::formatNamed("Cube"), std::nullopt);
    EXPECT_EQ(VideoLUT::title(VideoLUT::Format::dctl), "DaVinci DCTL");
    const std::tuple<LogProfile, const char*, const char*> codes[] = {
        {LogProfile::none, "Rec709", "Rec.709"},          {LogProfile::slog3, "SLog3", "Sony S-Log3"},
        {LogProfile::appleLog, "AppleLog", "Apple Log"},  {LogProfile::vlog, "VLog", "Panasonic V-Log"},
        {LogProfile::canonLog3, "CLog3", "Canon Log 3"},  {LogProfile::fLog, "FLog", "Fujifilm F-Log"},
        {LogProfile::fLog2, "FLog2", "Fujifilm F-Log2"}, {LogProfile::nLog, "NLog", "Nikon N-Log"},
    };
    for (const auto& [p, code, input] : codes) {
        EXPECT_EQ(VideoLUT::code(p), code);
        EXPECT_EQ(VideoLUT::inputName(p), input);
    }
    EXPECT_EQ(VideoLUT::cubeFileName("A/B: C", LogProfile::slog3), "A-B- C \u2013 SLog3.cube");
    EXPECT_EQ(VideoLUT::dctlFileName("A/B: C", LogProfile::slog3), "A-B-_C_SLog3.dctl");
    EXPECT_EQ(VideoLUT::dctlFileName("Warm Film", LogProfile::none), "Warm_Film_Rec709.dctl");
    EXPECT_EQ(VideoLUT::lutTitle("Warm Film", LogProfile::slog3), "Warm Film (Sony S-Log3 to Rec.709)");
    EXPECT_EQ(VideoLUT::lutTitle("A/B: C", LogProfile::none), "A/B: C (Rec.709 to Rec.709)");
}

// Our own log LUTs judged by what a log-to-display table does: stretching the flat signal
// and clipping what lies above the display's white is their work, not a fault; a real jump
// in one still shows.
TEST(VideoLUT, ALogTableIsJudgedAgainstThePlainConversion) {
    const Look look = warmLook();
    EditSettings withLook;
    withLook.lookID = look.id;
    for (LogProfile input : {LogProfile::slog3, LogProfile::vlog, LogProfile::appleLog}) {
        SCOPED_TRACE(std::string(VideoLUT::code(input)));
        const int n = 33;
        for (const Look* graded : {static_cast<const Look*>(nullptr), &look}) {
            const auto lut = VideoLUT::bake(graded ? withLook : EditSettings(), graded, input, engine(), n);
            const auto reference = logToDisplayCube(input, n);
            const LUTStats plain = LUTStats::analyse(lut, n);
            const LUTStats judged = LUTStats::analyse(lut, n, reference);
            EXPECT_TRUE(plain.warns(LUTMeasure::breaks) || plain.warns(LUTMeasure::clipped))
                << "as a display table it looks broken: " << plain.breaks << " jumps, " << plain.clipped * 100 << " % clipped";
            // A warm look tints the greys, and says so.
            EXPECT_EQ(judged.warns(LUTMeasure::greyCast), graded != nullptr) << judged.greyCast;
            for (LUTMeasure m : {LUTMeasure::breaks, LUTMeasure::roughness, LUTMeasure::clipped})
                EXPECT_FALSE(judged.warns(m)) << int(m) << ": " << judged.breaks << " jumps, roughness " << judged.roughness
                                              << ", " << judged.clipped * 100 << " % clipped, grey cast " << judged.greyCast;
            if (!graded) {
                EXPECT_LT(judged.meanShift, 3) << "no look changes little";
            }
        }
        // A step put into the table is still a jump.
        auto broken = VideoLUT::bake(EditSettings(), nullptr, input, engine(), n);
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                broken[std::size_t(4 * (16 + n * (g + n * b)))] = std::min(1.0f, broken[std::size_t(4 * (16 + n * (g + n * b)))] + 0.3f);
        EXPECT_TRUE(LUTStats::analyse(broken, n, logToDisplayCube(input, n)).warns(LUTMeasure::breaks));
    }
    // Which signal a table takes, from its title or its file's name.
    const std::tuple<const char*, const char*, std::optional<LogProfile>> names[] = {
        {"Night (Sony S-Log3 to Rec.709)", "Night \u2013 SLog3", LogProfile::slog3},
        {"", "Night \u2013 FLog2", LogProfile::fLog2},
        {"", "Night_FLog", LogProfile::fLog},
        {"", "SLog3SGamut3.CineToLC-709", LogProfile::slog3},
        {"Night (Fujifilm F-Log2 to Rec.709)", "x", LogProfile::fLog2},
        {"Night (Rec.709 to Rec.709)", "Night \u2013 Rec709", std::nullopt},
        {"Vlogger teal", "Vlogger", std::nullopt},
        {"", "Teal & Orange", std::nullopt},
    };
    for (const auto& [title, stem, want] : names) EXPECT_EQ(VideoLUT::cubeInput(title, stem), want) << title << " " << stem;
}

TEST(VideoLUT, TheDCTLText) {
    struct Case {
        int n;
        bool emptyLineBeforeEnd;
    };
    for (Case c : {Case{17, false}, Case{4, true}, Case{33, false}}) {
        const std::string text = VideoLUT::dctl(rampLUT(c.n), c.n, "Warm \"Film\"\nnight", LogProfile::slog3);
        const std::size_t open = text.find("] = {\n"), close = text.find("};\n");
        ASSERT_NE(open, std::string::npos);
        const std::string table = text.substr(open + 6, close - open - 6);
        EXPECT_EQ(countNumbers(table), std::size_t(3 * c.n * c.n * c.n)) << c.n;
        EXPECT_NE(text.find("__CONSTANT__ float QF_LUT[" + std::to_string(3 * c.n * c.n * c.n) + "] = {"), std::string::npos);
        const std::string lastRow = table.substr(table.rfind('\n', table.size() - 2) + 1);
        EXPECT_EQ(lastRow == "\n", c.emptyLineBeforeEnd) << c.n;
        if (!c.emptyLineBeforeEnd) { EXPECT_EQ(countNumbers(lastRow), 3u) << c.n; }  // one point left over
    }
    const std::string text = VideoLUT::dctl(rampLUT(17), 17, "Warm \"Film\"\nnight", LogProfile::slog3);
    EXPECT_EQ(text.substr(0, text.find("#define")),
              "// Warm \"Film\" night \u2014 made with K-58\n"
              "// Input: Sony S-Log3 (camera original, before any conversion)   Output: Rec.709 (gamma 2.4)\n"
              "// Colour only: add grain, halation and other texture in Resolve if you want them.\n\n");
    EXPECT_NE(VideoLUT::dctl(rampLUT(2), 2, "t", LogProfile::none).find("// Input: Rec.709   Output"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_NE(text.find("#define QF_N 17\n"), std::string::npos);
}

TEST(VideoLUT, WritingCubesAndDCTLsThatOtherProgramsRead) {
    test::TempDir dir;
    const Look look = warmLook();
    EditSettings s;
    s.lookID = look.id;
    EXPECT_TRUE(VideoLUT::write(s, &look, "Warm", {}, VideoLUT::Format::both, 9, engine(), dir.path()).empty());
    const auto files = VideoLUT::write(s, &look, "Warm \"Dusk\"/A", {LogProfile::none, LogProfile::appleLog},
                                       VideoLUT::Format::both, 17, engine(), dir.path());
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].filename(), "Warm \"Dusk\"-A \u2013 Rec709.cube");
    EXPECT_EQ(files[1].filename(), "Warm_\"Dusk\"-A_Rec709.dctl");
    EXPECT_EQ(files[2].extension(), ".cube");
    EXPECT_EQ(files[3].filename(), "Warm_\"Dusk\"-A_AppleLog.dctl");
    EXPECT_EQ(*LookLibrary::cubeTitle(files[0]), "Warm 'Dusk'/A (Rec.709 to Rec.709)");
    EXPECT_NE(readFile(files[1])->find("// Warm \"Dusk\"/A (Rec.709 to Rec.709) \u2014"), std::string::npos);
    for (const auto& f : {files[0], files[2]}) ASSERT_NO_FATAL_FAILURE(test::expectOCIOAgrees(f));

    // The DCTL's own kernel, compiled as C after the few Resolve types it uses, samples what
    // the cube beside it does.
    const fs::path program = dir / "dctl_check";
    {
        std::ofstream c(dir / "dctl_check.c");
        c << "#include <stdio.h>\n#include <stdlib.h>\n"
             "typedef struct { float x, y, z; } float3;\n"
             "static float3 make_float3(float x, float y, float z) { float3 v = {x, y, z}; return v; }\n"
             "#define __DEVICE__ static\n#define __CONSTANT__ static const\n"
          << *readFile(files[3])
          << "\nint main(int argc, char** argv) {\n"
             "    for (int i = 1; i + 2 < argc; i += 3) {\n"
             "        float3 o = transform(1, 1, 0, 0, strtof(argv[i], 0), strtof(argv[i + 1], 0), strtof(argv[i + 2], 0));\n"
             "        printf(\"%.6f %.6f %.6f\\n\", o.x, o.y, o.z);\n"
             "    }\n    return 0;\n}\n";
    }
    const auto compiled = test::runProgram("cc", {"-std=c99", "-Wall", "-Werror", "-Wno-unused-parameter",
                                                  "-Wno-unused-function", "-O1", "-o", program.string(),
                                                  (dir / "dctl_check.c").string(), "-lm"});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    std::vector<std::string> args;
    for (const auto& p : test::probeColours())
        for (float v : p) args.push_back(std::to_string(v));
    args.push_back("1.5");  // values outside 0…1 clamp as the cube's lookup does
    args.push_back("-0.5");
    args.push_back("0.5");
    const auto run = test::runProgram(program.string(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto cube = LookLibrary::parseCube(files[2]);
    const ColourCube sampler(cube.size, cube.values);
    std::istringstream out(run.out);
    for (std::size_t i = 0; i + 2 < args.size(); i += 3) {
        float got[3];
        ASSERT_TRUE(out >> got[0] >> got[1] >> got[2]);
        const auto want = sampler.sample(std::stof(args[i]), std::stof(args[i + 1]), std::stof(args[i + 2]));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 2e-5) << args[i] << " " << args[i + 1] << " " << args[i + 2];
    }
}
}  // namespace video_lut_test
