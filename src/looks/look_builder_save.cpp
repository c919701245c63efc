// A look built in the Lab leaving it: saved to My Looks with its layers and variants, put on
// the open photo, written as a .cube, or handed to the look-pack sheet.
#include <algorithm>
#include <cctype>

#include "colour/lut_builder.h"
#include "looks/cube_file.h"
#include "looks/lightroom_install.h"
#include "looks/lightroom_xmp.h"
#include "looks/look_builder.h"
#include "looks/look_library.h"

namespace k58 {

namespace {

bool blank(const std::string& s) {
    // An empty string counts as blank, since `all_of` is true of nothing. Taking each character as
    // unsigned keeps `isspace` defined for bytes above 0x7f.
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

// Only a wholly blank name is replaced; spaces around a real one are kept.
std::string LookBuilder::exportName() const { return blank(stack_.name) ? "Built Look" : stack_.name; }

std::optional<FilmPreset> LookBuilder::film(const LookExtras& e) {
    // Sizes and softness do not count: with all four strengths at zero there is no film preset at
    // all, rather than one that does nothing.
    if (e.grain == 0 && e.halation == 0 && e.bloom == 0 && e.vignette == 0) return std::nullopt;
    FilmPreset p;
    p.grain = e.grain;
    p.grainSize = e.grainSize;
    p.grainSoftness = e.grainSoftness;
    p.halation = e.halation;
    p.halationSize = e.halationSize;
    p.bloom = e.bloom;
    p.vignette = e.vignette;
    return p;
}

std::string LookBuilder::fileName(const std::string& name) {
    std::string out;
    for (char c : name) {
        // "Warm/Cool: v2" becomes "Warm-Cool- v2", while control characters are dropped. Without
        // the unsigned cast, the bytes of accented letters could be negative and would be dropped
        // as well.
        if (c == '/' || c == ':') out += '-';
        else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    }
    // "." and ".." would name the chosen folder or its parent.
    if (blank(out) || out == "." || out == "..") return "Built Look";
    return out;
}

LookStack LookBuilder::savedStack() {
    storeCurrentVariant();
    LookStack saved = stack_;
    // Solo is a way of viewing, so it is not saved. Alternatives and position are emptied first,
    // so a stack with a single variant does not carry old ones along.
    saved.solo.reset();
    saved.alternatives.reset();
    saved.position.reset();
    if (variants_.size() > 1) {
        std::vector<LookStack> others;
        for (std::size_t i = 0; i < variants_.size(); ++i) {
            // The open variant is the saved stack itself and the others go in its alternatives.
            // With the second of three open, alternatives holds the first and third, and position
            // is 1, where the open one belongs.
            if (int(i) == variant_) continue;
            LookStack v = variants_[i];
            v.solo.reset();
            v.alternatives.reset();
            v.position.reset();
            others.push_back(std::move(v));
        }
        saved.alternatives = std::move(others);
        saved.position = variant_;
    }
    return saved;
}

std::optional<Look> LookBuilder::save(bool asNew) {
    if (!host_) return std::nullopt;
    const LookStack saved = savedStack();
    const std::string name = exportName();
    std::string note;
    for (const LookLayer& l : saved.layers)
        if (l.enabled) note += (note.empty() ? "" : " + ") + l.name;
    note = note.empty() ? "Made in the Lab" : "Made in the Lab: " + note;
    std::optional<Look> replacing;
    // Only a look of the user's own is updated in place; editing any other saves a new look.
    if (!asNew && editing_ && editing_->isMine) replacing = editing_;
    LookStack bakeable = saved;
    const std::vector<float> cube = bakeable.bake(savedCubePoints);
    // A cube that returns each colour unchanged.
    const ColourCube identity(17, LUTBuilder::bake(17, [](const Vec3& c) { return c; }));
    Look look;
    try {
        // If saving throws, the message is shown and `editing_` and `dirty_` stay as they were, so
        // the edits still count as unsaved.
        look = LookLibrary::save(name, note, cube, savedCubePoints, film(saved.extras), "Lab", identity, LookRecipe{},
                                 replacing, "Updated in the Lab", saved);
    } catch (const std::exception& e) {
        host_->showToast(e.what());
        return std::nullopt;
    }
    host_->lookSaved(look);
    // From here on the builder is editing the saved look, so the next plain save can update it,
    // and applying or packing it needs no further save.
    editing_ = look;
    dirty_ = false;
    notify(Change::stack);
    notify(Change::history);
    host_->showToast(replacing ? "Saved \u201c" + name + "\u201d " + look.version
                               : "Saved \u201c" + name + "\u201d to My Looks");
    return look;
}

void LookBuilder::applyToPhoto() {
    if (!host_) return;
    // Unsaved edits, or a stack that was never saved, are saved first, because the host is given a
    // finished look.
    std::optional<Look> look = dirty_ || !editing_ ? save(false) : editing_;
    if (!look) return;
    // Three answers: empty means nothing to announce, true that the look is simply on the photo,
    // and false that the photo's own adjustments still sit over it.
    const std::optional<bool> plain = host_->applyLook(*look, normalise_);
    if (!plain) return;
    host_->showToast("\u201c" + look->name + (*plain ? "\u201d is on the photo"
                                                      : "\u201d is on the photo, under its own curve, grading and mixer"));
}

void LookBuilder::exportLook(ExportKind kind, const std::vector<LogProfile>& logs) {
    if (!host_) return;
    if (kind == ExportKind::lookPack) {
        std::optional<Look> look = dirty_ || !editing_ ? save(false) : editing_;
        if (look) host_->openPackSheet(look->id);
        return;
    }
    const auto folder = host_->chooseFolder("Choose a folder for \u201c" + stack_.name + "\u201d");
    // No folder chosen ends the export without a message.
    if (!folder) return;
    try {
        const auto files = exportFiles(kind, *folder, logs);
        host_->reveal(files);
        host_->showToast("Exported \u201c" + stack_.name + "\u201d");
    } catch (const std::exception& e) {
        host_->showToast(e.what());
    }
}

std::vector<std::filesystem::path> LookBuilder::exportFiles(ExportKind kind, const std::filesystem::path& folder,
                                                            const std::vector<LogProfile>& logs) {
    if (kind == ExportKind::lookPack) return {};
    // Only log footage is written by the host; the Lightroom folder and the plain .cube work
    // without one.
    if (kind == ExportKind::logFootage && !host_) return {};
    LookStack s = stack_;
    // The whole look is exported even while one layer is soloed on screen.
    s.solo.reset();
    const std::vector<float> cube = s.bake(savedCubePoints);
    if (kind == ExportKind::lightroomFolder) {
        static constexpr const char* group = "K-58 \u2013 My Looks";
        const bool mono = LookLibrary::isMono(cube);
        // A cube holds colours only, so grain, halation, bloom and vignette travel separately as a
        // film preset.
        Lightroom::Package p = Lightroom::package(exportName(), group, cube, savedCubePoints, mono, film(stack_.extras));
        return {Lightroom::exportFolder(p, exportName(), cube, savedCubePoints, folder)};
    }
    if (kind == ExportKind::logFootage) {
        // A temporary look that only carries the cube to the host; it is not saved to the library
        // here.
        Look look;
        look.id = "lab-export";
        look.name = exportName();
        look.cube = ColourCube(savedCubePoints, cube);
        look.isMono = LookLibrary::isMono(cube);
        return host_->writeVideoLUTs(look, logs, folder);
    }
    const std::filesystem::path file = folder / (fileName(exportName()) + ".cube");
    LookLibrary::writeCube(cube, savedCubePoints, exportName(), file);
    return {file};
}

}  // namespace k58
