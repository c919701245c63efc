// The Lab's checks on the proof board's checks and proof sets, variants side by side and
// export from the Lab.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "looks/cube_file.h"
#include "looks/lab_store.h"
#include "looks/look_builder.h"
#include "looks/look_library.h"
#include "model/core_calls_current_url.h"
#include "model/lab_host.h"
#include "selftest/look_builder_checks.h"
#include "selftest/self_test.h"

namespace k58 {
namespace labcheck {

using T = SelfTest;

namespace {

namespace fs = std::filesystem;

// The ids keep the order of the board, so comparing the result with a list checks which tiles are
// there and their order at once.
std::vector<std::string> tileIDs(const LookBuilder& lab) {
    std::vector<std::string> ids;
    for (const auto& t : lab.proof()) ids.push_back(t.id);
    return ids;
}

// A photo's id is its path, so the message shows only the kind of tile: a path followed by "chart"
// gives ["photo", "chart"].
std::string kinds(const std::vector<std::string>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += std::string(i ? ", " : "") + "\"" + (ids[i] == "chart" ? "chart" : "photo") + "\"";
    return out + "]";
}

}  // namespace

// Reads s.proofChecks, set before this runs, then tries a proof set and removes it. It ends by
// setting up two variants and waiting for their pictures; sideBySideAndExport judges them, so it
// must follow.
Task proofSets(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    T::check(s.proofChecks, "the proof board shows its three checks");
    const auto& checks = lab.checks();
    // The check is found by its kind, so its place in the list doesn't matter. That banding is
    // flagged depends on the look already in the Lab on entry.
    const auto banding = std::find_if(checks.begin(), checks.end(),
                                      [](const ProofCheck& c) { return c.kind == ProofCheck::Kind::banding; });
    T::check(banding != checks.end() && !banding->ok, "\u2026with the banding flagged for this look");
    // With no photo open the proof set checks are skipped without a message, and the variants are
    // still set up.
    if (const auto url = core_calls::currentURL(model)) {
        const std::string path = labhost::pathOf(*url).string();
        // Counted before saving, so sets that were there already don't matter: one more after the
        // save, the same number again after the delete.
        const std::size_t setCount = lab.proofSets().size();
        lab.saveProofSet("Lab test set", std::vector<std::string>{path});
        // The sets are read again from the support directory, which shows that the save reached
        // the disk and not just the Lab's own list.
        const auto stored = LabStore::loadProofSets(LookLibrary::supportDirectory());
        T::check(lab.proofSets().size() == setCount + 1 && lab.proofSet() && lab.proofSet()->name == "Lab test set" &&
                     std::any_of(stored.begin(), stored.end(), [](const ProofSet& p) { return p.name == "Lab test set"; }),
                 "Proof sets: the photos are kept as a set (on disk)");
        // Both lists are captured by reference in the waits. They live in the coroutine's frame,
        // so they stay valid while it is suspended.
        const std::vector<std::string> withChart{path, "chart"}, photoOnly{path};
        const bool board = co_await T::waitFor(30, [&lab, &withChart] { return tileIDs(lab) == withChart; });
        T::check(board, "\u2026and the board shows that set, then the test chart");
        lab.setChartInProofSet(false);
        const bool left = co_await T::waitFor(60, [&lab, &photoOnly] { return tileIDs(lab) == photoOnly; });
        T::check(left, "\u2026with the chart left out if you like (" + kinds(tileIDs(lab)) + ")");
        // Deleting the set tests the way back and also takes the test set out of the stored ones.
        if (lab.proofSetID()) lab.deleteProofSet(*lab.proofSetID());
        T::check(!lab.proofSetID() && lab.proofSets().size() == setCount,
                 "\u2026and back to this photo and its folder when the set is deleted");
    }
    lab.setMode(LookBuilder::Mode::photo);
    lab.start(LookStack("Side by side"), std::nullopt);
    // The order makes the variants differ: matte is added to the first, then teal-orange once
    // addVariant has made the second.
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
    // A missing picture or average counts as black. If both are missing the distance is 0, which
    // fails the check instead of passing it.
    auto centre = [&](std::size_t i) {
        return i < images.size() ? LookBuilder::averageColour(images[i], {0.5, 0.5}, 20).value_or(Vec3{0, 0, 0})
                                 : Vec3{0, 0, 0};
    };
    const double d = distance(centre(0), centre(1));
    T::check(d > 0.005, T::format("\u2026each with its own look (they differ by %.3f)", d));
    lab.switchVariant(0);
    T::check(lab.variant() == 0 && lab.sideBySide(), "\u2026and clicking one works on it");

    // Cleared before use, so files from an interrupted run can't be counted, and removed again at
    // the end. Errors here are ignored; a folder that couldn't be made shows up in the exports.
    const fs::path folder = LookLibrary::supportDirectory() / "lab-export-test";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    lab.start(LookStack("Export test"), std::nullopt);
    lab.add(ing("teal-orange"));
    // One failure ends the export checks with its message; lines already printed stay.
    try {
        const auto files = lab.exportFiles(LookBuilder::ExportKind::cubeFile, folder);
        // An export that names no file fails the check that reads it, and the next goes on.
        const LookLibrary::CubeData cube = files.empty() ? LookLibrary::CubeData{} : LookLibrary::parseCube(files.front());
        // The same look is baked at 33 points a side and compared with the values read from the
        // file, with room for the rounding of numbers written as text. An empty cube would leave
        // same true, so the size of 33 is checked as well.
        const auto baked = lab.stack().bake(33);
        bool same = true;
        for (std::size_t i = 0; i < std::min(cube.values.size(), baked.size()); ++i)
            same = same && std::fabs(cube.values[i] - baked[i]) < 1e-4f;
        T::check(!files.empty() && cube.size == 33 && same, "Export: a .cube of the look as it is in the Lab");

        const auto lightroom = lab.exportFiles(LookBuilder::ExportKind::lightroomFolder, folder);
        // The export names a folder, whose files are counted by ending. A folder that can't be
        // read sets ec and ends the loop, so the counts stay too low and the check fails.
        std::size_t xmp = 0, cubes = 0;
        std::error_code ec;
        if (!lightroom.empty())
            for (auto it = fs::directory_iterator(lightroom.front(), ec); !ec && it != fs::directory_iterator();
                 it.increment(ec)) {
                const std::string name = it->path().filename().string();
                xmp += name.ends_with(".xmp") ? 1 : 0;
                cubes += name.ends_with(".cube") ? 1 : 0;
            }
        T::check(xmp == 2 && cubes >= 1, "\u2026a Lightroom profile and preset, with the .cube");

        const auto logs =
            lab.exportFiles(LookBuilder::ExportKind::logFootage, folder, {LogProfile::slog3, LogProfile::appleLog});
        const LookLibrary::CubeData slog3 = logs.empty() ? LookLibrary::CubeData{} : LookLibrary::parseCube(logs.front());
        // Both cubes have 33 points a side, so the same index is the same input colour. One value
        // more than 0.02 apart is enough to show that the log version isn't a copy of the plain
        // one. The first file has to be the S-Log3 one, as it was asked for first.
        bool forLog = false;
        for (std::size_t i = 0; i < std::min(slog3.values.size(), cube.values.size()); ++i)
            forLog = forLog || std::fabs(slog3.values[i] - cube.values[i]) > 0.02f;
        T::check(logs.size() == 2 && slog3.size == 33 &&
                     logs.front().filename().string().find("SLog3") != std::string::npos && forLog,
                 "\u2026and versions for log footage (S-Log3, Apple Log), made for log input");
    } catch (const std::exception& e) {
        T::check(false, std::string("Export from the Lab: ") + e.what());
    }
    // Placed after the catch, so the folder goes away whether or not an export threw.
    fs::remove_all(folder, ignored);
    // Nothing in this function waits, so this co_return is what makes it a coroutine, as its Task
    // return type needs.
    co_return;
}

}  // namespace labcheck
}  // namespace k58
