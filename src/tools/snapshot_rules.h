#pragma once
// The rules grade snapshots are kept, compared and named by. Two edits count as the same
// when their compact sorted JSON is equal byte for byte, a snapshot's edit being decoded
// over the defaults and encoded again first. Snapshots carry the grade, not the geometry:
// the crop is set aside wherever an edit is compared with a snapshot.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "colour/grade_snapshot.h"
#include "edit/edit_group.h"
#include "edit/edit_settings.h"

namespace k58 {

// The compact, sorted-key JSON of an edit, or of a snapshot's decoded edit (the default
// edit when its JSON does not read).
std::string compactJSON(const EditSettings& edit);
std::string compactJSON(const GradeSnapshot& snapshot);

// The edit with another crop, or with the default crop.
EditSettings withCrop(EditSettings edit, const CropSettings& crop);
EditSettings withoutCrop(EditSettings edit);

// The first snapshot, in list order, whose edit is the same as `edit`; with `cropAside`
// both sides are compared with the default crop.
std::optional<std::size_t> snapshotHolding(const std::vector<GradeSnapshot>& snapshots, const EditSettings& edit,
                                           bool cropAside);

// Why an automatic snapshot is not taken before a change; `none` when it is.
enum class AutoSkip : std::uint8_t { none, sameRun, unedited, alreadyHeld };
// `key` is the change's key, `last` the edit and key the last automatic action left.
AutoSkip autoSnapshotSkip(const EditSettings& edit, const std::string& key,
                          const std::optional<std::pair<EditSettings, std::string>>& last,
                          const std::vector<GradeSnapshot>& snapshots);

// At most this many automatic snapshots a photo.
inline constexpr std::size_t autoSnapshotLimit = 10;
// Drops the oldest automatic snapshots above `limit`; the ids dropped. Snapshots of other
// kinds, or of none, neither count nor move.
std::vector<Uuid> trimAutomatic(std::vector<GradeSnapshot>& snapshots, std::size_t limit = autoSnapshotLimit);

// A new snapshot of an edit, dated now, holding its pretty JSON.
GradeSnapshot makeSnapshot(std::string name, const EditSettings& edit, std::optional<SnapshotKind> kind);

// "Snapshot N": the smallest N from count + 1 up that no snapshot's name uses.
std::string nextSnapshotName(const std::vector<GradeSnapshot>& snapshots);

// The short display name of a group ("White balance", "Spots").
std::string_view shortTitle(EditGroup group);
// The words of bringing back parts: one part's short title in lower case, else "N parts".
std::string restoreLabel(const std::set<EditGroup>& groups);

// The groups, in group order and never the crop, in which the snapshot differs from the
// current edit, the snapshot taking the current crop first.
std::vector<EditGroup> snapshotDifferences(const EditSettings& current, const GradeSnapshot& snapshot);

// The edit going back to a snapshot gives: the snapshot's grade with the current crop.
EditSettings goBackEdit(const EditSettings& current, const GradeSnapshot& snapshot);

}  // namespace k58
