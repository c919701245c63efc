/*
 * Builds the texts and default choices of the look sheets from plain arguments, with no widgets
 * involved. Only the two camera LUT target functions touch lasting state: they read and write one
 * list of ids under cameraLUTTargetsKey in the DefaultsStore. For a look pack, packPreselection
 * settles which looks start ticked, and packCanMake then judges that set together with the typed
 * name.
 */
#include "ui/sheets/look_sheet_rules.h"

#include "colour/look.h"
#include "looks/lightroom_cloud.h"
#include "packs/camera_luts.h"
#include "platform/defaults_store.h"

#include <algorithm>

namespace k58 {

namespace {

std::string trimmedLookSheetRules(const std::string& s) {
    // "  My pack\t" becomes "My pack". A string of only spaces and tabs has no first character to
    // keep and must return here, before npos reaches substr.
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string cameraLUTDescription(const std::optional<std::string>& lookName) {
    return "\u201C" + lookName.value_or("This grade") +
           "\u201D as a preview LUT, so the viewfinder or monitor shows the look while you shoot. Colour only: grain, "
           "glow and vignette stay in K-58.";
}

std::set<std::string> storedCameraLUTTargets(const DefaultsStore& store) {
    std::set<std::string> out;
    // A stored list wins even when it is empty, so having unticked every target is remembered. The
    // defaults apply only when there is no list at all. Entries that are not strings are skipped.
    if (auto list = store.array(cameraLUTTargetsKey)) {
        for (const DefaultsValue& v : *list)
            if (auto* text = std::get_if<std::string>(&v.value)) out.insert(*text);
        return out;
    }
    const auto& defaults = CameraLUTs::defaultTargets();
    return {defaults.begin(), defaults.end()};
}

void storeCameraLUTTargets(DefaultsStore& store, const std::set<std::string>& ids) {
    DefaultsArray list;
    for (const std::string& id : ids) list.push_back(DefaultsValue(id));
    store.set(cameraLUTTargetsKey, DefaultsValue(std::move(list)));
}

std::string packPreviewsLine(std::size_t samples, std::size_t selected) {
    if (samples == 0) return "Open some photos to show the looks on.";
    // One sample gives "Previews on 1 photo", three give "3 photos". A single selected photo does
    // not count as a selection here; it takes two.
    return "Previews on " + std::to_string(samples) + " photo" + (samples == 1 ? "" : "s") + " (" +
           (selected >= 2 ? "the ones selected" : "picks and starred first, from this folder") + ").";
}

PackPreselection packPreselection(const std::vector<Look>& own, const std::optional<std::string>& preselect,
                                  const std::optional<std::string>& photoLook, const std::set<std::string>& chosen) {
    auto isOwn = [&](const std::optional<std::string>& id) {
        return id && std::any_of(own.begin(), own.end(), [&](const Look& l) { return l.id == *id; });
    };
    // The order of these tests is the rule. With own looks a and b, b ticked and a preselected,
    // the result is only a, and true tells the caller that the preselection is spent. An id that
    // is not among the own looks is passed over.
    if (isOwn(preselect)) return {{*preselect}, true};
    if (!chosen.empty()) return {chosen, false};
    if (isOwn(photoLook)) return {{*photoLook}, false};
    // With no own looks this stays empty, which packCanMake refuses.
    PackPreselection all;
    for (const Look& l : own) all.chosen.insert(l.id);
    return all;
}

bool packCanMake(const std::set<std::string>& chosen, const std::string& name) {
    return !chosen.empty() && !trimmedLookSheetRules(name).empty();
}

std::string promoDescription(const std::optional<std::string>& lookName, std::size_t samples) {
    return "\u201C" + lookName.value_or("This edit") + "\u201D on " + std::to_string(samples) + " photo" +
           (samples == 1 ? "" : "s") +
           ": 4:5 slides for Instagram, a before/after for your shop, and a slider video for Reels and Stories.";
}

std::string handoffTitle(const LightroomHandoff& h) {
    if (h.count == 1) return "\u201C" + h.title + "\u201D is ready for Lightroom";
    return std::to_string(h.count) + " looks are ready for Lightroom";
}

std::vector<std::string> handoffSteps(const LightroomHandoff& h) {
    // Only the zip's name and its last folder are shown: /home/me/Looks/a.zip reads as "a.zip" in
    // "Looks".
    return {"In Lightroom, choose File \u203A Import Profiles & Presets\u2026",
            "Choose \u201C" + h.zip.filename().string() + "\u201D in " + h.zip.parent_path().filename().string() +
                ", then click Import. (You can also drag it from the file manager onto that window.)",
            "Find it in the Edit panel under Presets \u203A " + h.group + ", and the profile under Profile \u203A Browse."};
}

std::string handoffClassicNote(const LightroomHandoff& h, const std::filesystem::path& settingsFolder) {
    return std::string("Lightroom Classic and Photoshop (Camera Raw) don't run on Linux: ") +
           (h.count == 1 ? "the profile and preset for them are" : "the profiles and presets for them are") + " in \u201C" +
           settingsFolder.string() +
           "\u201D. Copy that folder into Camera Raw's Settings folder on the computer that runs them, then restart them.";
}

}  // namespace k58
