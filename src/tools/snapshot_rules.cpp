/*
 * These functions hold no state of their own: each works on the edit and the list it is given, and
 * only trimAutomatic changes a list in place. Comparison goes through compactJSON, after
 * withoutCrop where the crop is set aside. snapshotDifferences and goBackEdit lay the current crop
 * over the snapshot in the same way, so the groups listed are the ones that going back would
 * change.
 */
#include "tools/snapshot_rules.h"

#include <algorithm>
#include <cctype>

namespace k58 {

std::string compactJSON(const EditSettings& edit) { return edit.json(false); }

std::string compactJSON(const GradeSnapshot& snapshot) { return snapshot.settings().json(false); }

EditSettings withCrop(EditSettings edit, const CropSettings& crop) {
    edit.crop = crop;
    return edit;
}

EditSettings withoutCrop(EditSettings edit) { return withCrop(std::move(edit), CropSettings{}); }

std::optional<std::size_t> snapshotHolding(const std::vector<GradeSnapshot>& snapshots, const EditSettings& edit,
                                           bool cropAside) {
    const std::string wanted = compactJSON(cropAside ? withoutCrop(edit) : edit);
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        EditSettings held = snapshots[i].settings();
        if (compactJSON(cropAside ? withoutCrop(std::move(held)) : held) == wanted) return i;
    }
    return std::nullopt;
}

AutoSkip autoSnapshotSkip(const EditSettings& edit, const std::string& key,
                          const std::optional<std::pair<EditSettings, std::string>>& last,
                          const std::vector<GradeSnapshot>& snapshots) {
    // Both the key and the edit must match, and this test comes first, so an untouched edit the
    // last action left gives sameRun, not unedited.
    if (last && last->second == key && last->first == edit) return AutoSkip::sameRun;
    if (edit == EditSettings::defaults()) return AutoSkip::unedited;
    // With the crop set aside, an edit that differs from a held snapshot only in its crop counts
    // as held.
    if (snapshotHolding(snapshots, edit, true)) return AutoSkip::alreadyHeld;
    return AutoSkip::none;
}

std::vector<Uuid> trimAutomatic(std::vector<GradeSnapshot>& snapshots, std::size_t limit) {
    std::vector<Uuid> automatic;
    for (const auto& s : snapshots)
        if (s.kind == SnapshotKind::automatic) automatic.push_back(s.id);
    if (automatic.size() <= limit) return {};
    // Keeps the ids at the front, so list order is taken as age, oldest first. With 13 automatic
    // snapshots and a limit of 10, the first 3 stay here and are erased below. The early return
    // above keeps this unsigned subtraction from wrapping.
    automatic.resize(automatic.size() - limit);
    std::erase_if(snapshots, [&](const GradeSnapshot& s) {
        return std::find(automatic.begin(), automatic.end(), s.id) != automatic.end();
    });
    return automatic;
}

GradeSnapshot makeSnapshot(std::string name, const EditSettings& edit, std::optional<SnapshotKind> kind) {
    GradeSnapshot s;
    s.name = std::move(name);
    s.settingsJSON = edit.json(true);
    s.kind = kind;
    return s;
}

std::string nextSnapshotName(const std::vector<GradeSnapshot>& snapshots) {
    // With three snapshots, one of them called "Snapshot 4", the search starts at 4, finds it used
    // and returns "Snapshot 5".
    for (std::size_t n = snapshots.size() + 1;; ++n) {
        std::string name = "Snapshot " + std::to_string(n);
        if (std::none_of(snapshots.begin(), snapshots.end(), [&](const GradeSnapshot& s) { return s.name == name; }))
            return name;
    }
}

std::string_view shortTitle(EditGroup group) {
    // Indexed by the numeric value of the group, so the order must follow EditGroup and a new
    // group needs its title here.
    static constexpr std::array<std::string_view, 14> titles{
        "Look",  "Light",       "White balance",   "Presence", "Curve, grading, mixer", "Colour tab", "Masks",
        "Grain and glow", "Film colour", "Detail and lens", "Footage", "Crop", "Spots", "Portrait"};
    return titles[std::size_t(group)];
}

std::string restoreLabel(const std::set<EditGroup>& groups) {
    if (groups.size() == 1) {
        std::string label(shortTitle(*groups.begin()));
        // tolower is undefined for negative values, which a plain char can hold, hence the cast.
        for (char& c : label) c = char(std::tolower(static_cast<unsigned char>(c)));
        return label;
    }
    return std::to_string(groups.size()) + " parts";
}

std::vector<EditGroup> snapshotDifferences(const EditSettings& current, const GradeSnapshot& snapshot) {
    std::set<EditGroup> changed = changedGroups(current, withCrop(snapshot.settings(), current.crop));
    changed.erase(EditGroup::crop);
    return {changed.begin(), changed.end()};
}

EditSettings goBackEdit(const EditSettings& current, const GradeSnapshot& snapshot) {
    return withCrop(snapshot.settings(), current.crop);
}

}  // namespace k58
