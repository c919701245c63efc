// The Lightroom hand-off of all the user's looks (30 looks: 30 profile tables of 32³, the
// installs and the zip; wanted under 3 s on 8 cores) and the import of a folder of 500
// presets and profiles (wanted under 5 s), both in a private support folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "colour/lut_builder.h"
#include "looks/lightroom_cloud.h"
#include "looks/lightroom_import_job.h"
#include "looks/lightroom_xmp.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using namespace k58;

namespace lightroom_bench {
namespace {

const fs::path& benchFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("k58-lightroom-bench-" + std::to_string(::getpid()));
        fs::create_directories(f / "support");
        setenv("QUILLFERN_SUPPORT", (f / "support").c_str(), 1);
        setenv("QUILLFERN_CAMERARAW", (f / "CameraRaw").c_str(), 1);
        // Gone when the run ends.
        static const struct Remover {
            fs::path folder;
            ~Remover() {
                std::error_code ec;
                fs::remove_all(folder, ec);
            }
        } remover{f};
        return f;
    }();
    return folder;
}

// Look i: a warm or cool shift with its own curve, so no two tables are alike.
std::vector<float> lookCube(int i) {
    const double k = 0.02 + 0.003 * i;
    return LUTBuilder::bake(33, [&](const Vec3& c) {
        Vec3 out;
        for (int ch = 0; ch < 3; ++ch) out[std::size_t(ch)] = c[std::size_t(ch)] + k * std::sin(c[std::size_t(ch)] * 6.283 + i);
        out[0] += (i % 2 ? 0.03 : -0.02) * c[0];
        return out;
    });
}

std::vector<Look> myLooks() {
    std::vector<Look> looks;
    for (int i = 0; i < 30; ++i) {
        Look l;
        l.id = "my-" + std::to_string(i);
        l.name = "Look " + std::to_string(i);
        l.lightroomGroup = i % 3 ? "K-58 \u2013 My Looks" : "K-58 \u2013 Film";
        l.cube = ColourCube(33, lookCube(i));
        l.isMine = true;
        looks.push_back(std::move(l));
    }
    return looks;
}

void BM_HandOffAllMyLooks(benchmark::State& state) {
    benchFolder();
    const std::vector<Look> looks = myLooks();
    for (auto _ : state) benchmark::DoNotOptimize(Lightroom::handOffLooks(looks));
}
BENCHMARK(BM_HandOffAllMyLooks)->Unit(benchmark::kMillisecond)->UseRealTime();

// 400 presets without a table and 100 look profiles, as a bought collection arrives.
const fs::path& presetFolder() {
    static const fs::path folder = [] {
        const fs::path f = benchFolder() / "presets";
        for (int i = 0; i < 100; ++i) {
            const auto p = Lightroom::package("Profile " + std::to_string(i), "Bought", lookCube(i), 33, false, std::nullopt);
            writeFileAtomically(f / "Profiles" / ("Profile " + std::to_string(i) + ".xmp"), p.profile);
        }
        for (int i = 0; i < 400; ++i) {
            const std::string name = "Preset " + std::to_string(i);
            writeFileAtomically(f / "Presets" / (name + ".xmp"),
                                "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                "<rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\" "
                                "crs:Exposure2012=\"+0." + std::to_string(i % 10) + "0\" crs:Contrast2012=\"+" +
                                    std::to_string(i % 40) + "\" crs:Clarity2012=\"+10\" crs:HueAdjustmentRed=\"-5\">"
                                "<crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">" + name + "</rdf:li></rdf:Alt></crs:Name>"
                                "<crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 10</rdf:li><rdf:li>128, 130</rdf:li>"
                                "<rdf:li>255, 250</rdf:li></rdf:Seq></crs:ToneCurvePV2012>"
                                "</rdf:Description></rdf:RDF></x:xmpmeta>\n");
        }
        return f;
    }();
    return folder;
}

void BM_ImportFolderOf500(benchmark::State& state) {
    const fs::path folder = presetFolder();
    int round = 0;
    for (auto _ : state) {
        // Each round into an empty support folder, as the looks it saves would pile up.
        state.PauseTiming();
        const fs::path support = benchFolder() / ("import-" + std::to_string(round++));
        setenv("QUILLFERN_SUPPORT", support.c_str(), 1);
        state.ResumeTiming();
        const LightroomImportResult r = LightroomImportJob{{folder}}.run();
        if (r.looks.size() != 100 || r.presets.size() != 400) state.SkipWithError("the import made the wrong things");
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(support, ec);
        setenv("QUILLFERN_SUPPORT", (benchFolder() / "support").c_str(), 1);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImportFolderOf500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace lightroom_bench
