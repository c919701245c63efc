// The Lab's checks on the proof board's checks and proof sets, variants side by side and
// export from the Lab.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "looks/cube_file.h"
#include "looks/lab_store.h"
#include "looks/look_builder.h"
#include "looks/look_library.h"
#include "model/model_state.h"
#include "model/lab_host.h"
#include "selftest/look_builder_checks.h"
#include "selftest/self_test.h"

namespace k58 {
namespace labcheck {

using T = SelfTest;

namespace {

namespace fs = std::filesystem;

std::vector<std::string> tileIDs(const LookBuilder& lab) {
    std::vector<std::string> ids;
    for (const auto& t : lab.proof()) ids.push_back(t.id);
    return ids;
}

std::string kinds(const std::vector<std::string>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += std::string(i ? ", " : "") + "\"" + (ids[i] == "chart" ? "chart" : "photo") + "\"";
    return out + "]";
}

}  // namespace

Task proofSets(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    T::check(s.proofChecks, "the proof board shows its three checks");
    const auto& checks = lab.checks();
    const auto banding = std::find_if(checks.begin(), checks.end(),
                                      [](const ProofCheck& c) { return c.kind == ProofCheck::Kind::banding; });
    T::check(banding != checks.end() && !banding->ok, "\u2026with the banding flagged for this look");
    if (const auto url = model.currentURL()) {
        const std::string path = labhost::pathOf(*url).string();
        const std::size_t setCount = lab.proofSets().size();
        lab.saveProofSet("Lab test set", std::vector<std::string>{path});
        const auto stored = LabStore::loadProofSets(LookLibrary::supportDirectory());
        T::check(lab.proofSets().size() == setCount + 1 && lab.proofSet() && lab.proofSet()->name == "Lab test set" &&
                     std::any_of(stored.begin(), stored.end(), [](const ProofSet& p) { return p.name == "Lab test set"; }),
                 "Proof sets: the photos are kept as a set (on disk)");
        const std::vector<std::string> withChart{path, "chart"}, photoOnly{path};
        const bool board = co_await T::waitFor(30, [&lab, &withChart] { return tileIDs(lab) == withChart; });
        T::check(board, "\u2026and the board shows that set, then the test chart");
        lab.setChartInProofSet(false);
        const bool left = co_await T::waitFor(60, [&lab, &photoOnly] { return tileIDs(lab) == photoOnly; });
        T::check(left, "\u2026with the chart left out if you like (" + kinds(tileIDs(lab)) + ")");
        if (lab.proofSetID()) lab.deleteProofSet(*lab.proofSetID());
        T::check(!lab.proofSetID() && lab.proofSets().size() == setCount,
                 "\u2026and back to this photo and its folder when the set is deleted");
    }
    lab.setMode(LookBuilder::Mode::photo);
    lab.start(LookStack("Side by side"), std::nullopt);
    lab.add(ing("matte"));
    lab.addVariant(true);
    lab.add(ing("teal-orange"));
    lab.setSideBySide(true);
    s.sideBySide = co_await T::waitFor(30, [&lab] {
        const auto& v = lab.variantImages();
        return v.size() == 2 && !v[0].isNull() && !v[1].isNull() && !lab.rendering();
    });
}

Task sideBySideAndExport(State& s) {
    LookBuilder& lab = *s.builder;
    T::check(s.sideBySide, "Side by side: each variant is drawn on the photo");
    const auto& images = lab.variantImages();
    auto centre = [&](std::size_t i) {
        return i < images.size() ? LookBuilder::averageColour(images[i], {0.5, 0.5}, 20).value_or(Vec3{0, 0, 0})
                                 : Vec3{0, 0, 0};
    };
    const double d = distance(centre(0), centre(1));
    T::check(d > 0.005, T::format("\u2026each with its own look (they differ by %.3f)", d));
    lab.switchVariant(0);
    T::check(lab.variant() == 0 && lab.sideBySide(), "\u2026and clicking one works on it");

    const fs::path folder = LookLibrary::supportDirectory() / "lab-export-test";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    lab.start(LookStack("Export test"), std::nullopt);
    lab.add(ing("teal-orange"));
    try {
        const auto files = lab.exportFiles(LookBuilder::ExportKind::cubeFile, folder);
        if (files.empty()) throw std::runtime_error("no file was written");
        const auto cube = LookLibrary::parseCube(files.front());
        const auto baked = lab.stack().bake(33);
        bool same = true;
        for (std::size_t i = 0; i < std::min(cube.values.size(), baked.size()); ++i)
            same = same && std::fabs(cube.values[i] - baked[i]) < 1e-4f;
        T::check(cube.size == 33 && same, "Export: a .cube of the look as it is in the Lab");
    } catch (const std::exception& e) {
        T::check(false, std::string("Export from the Lab: ") + e.what());
    }
    try {
        const auto lightroom = lab.exportFiles(LookBuilder::ExportKind::lightroomFolder, folder);
        const auto logs = lab.exportFiles(LookBuilder::ExportKind::logFootage, folder, {LogProfile::slog3, LogProfile::vlog});
        std::error_code ec;
        std::size_t xmp = 0;
        for (const auto& f : lightroom)
            for (auto it = fs::directory_iterator(f, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
                xmp += it->path().extension() == ".xmp" ? 1 : 0;
        T::check(lightroom.size() == 1 && xmp == 2 && logs.size() == 2 && fs::exists(logs.front(), ec),
                 "\u2026a Lightroom profile and preset, and versions for log footage");
    } catch (const std::exception& e) {
        T::check(false, std::string("Lightroom and log-footage exports from the Lab: ") + e.what());
    }
    fs::remove_all(folder, ignored);
    co_return;
}

}  // namespace labcheck
}  // namespace k58
