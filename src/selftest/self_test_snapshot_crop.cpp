// Grade snapshots carry the grade of a photo, not its crop: a snapshot taken while cropped,
// mixed with and gone back to after the crop came off, brings its exposure and leaves the
// present crop alone.
#include <algorithm>
#include <cmath>
#include <set>

#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/edit_model.h"
#include "model/snapshots_model.h"
#include "selftest/self_test.h"

namespace k58 {

void SelfTest::snapshotCropTests(ModelState& m) {
    if (!core_calls::hasPhoto(m)) return;
    if (core_calls::info(m) && core_calls::info(m)->isVideo) return;
    const EditSettings saved = core_calls::settings(m);
    std::set<Uuid> before;
    for (const GradeSnapshot& s : core_calls::snapshotsModel(m).snapshots()) before.insert(s.id);
    // Snapshots this group made (going back keeps one of its own too) go again.
    auto tidy = [&m, &before, &saved] {
        std::vector<GradeSnapshot> made;
        for (const GradeSnapshot& s : core_calls::snapshotsModel(m).snapshots())
            if (!before.count(s.id)) made.push_back(s);
        for (const GradeSnapshot& s : made) core_calls::snapshotsModel(m).deleteSnapshot(s);
        core_calls::editModel(m).commit();
        core_calls::setSettings(m, saved);
        core_calls::editModel(m).commit();
    };
    core_calls::editModel(m).commit();
    change(m, [](EditSettings& s) {
        s.exposure = 0.5;
        s.crop.rect = Rect{{0.1, 0.1}, {0.6, 0.6}};
    });
    core_calls::editModel(m).commit();
    core_calls::snapshotsModel(m).takeSnapshot();
    if (core_calls::snapshotsModel(m).snapshots().empty()) {
        check(false, "snapshot crop: a snapshot is taken");
        tidy();
        return;
    }
    const GradeSnapshot taken = core_calls::snapshotsModel(m).snapshots().back();
    const Rect fullFrame = EditSettings().crop.rect;
    core_calls::editModel(m).commit();
    change(m, [&fullFrame](EditSettings& s) {
        s.exposure = 0;
        s.crop.rect = fullFrame;
    });
    core_calls::editModel(m).commit();
    core_calls::snapshotsModel(m).startMix(taken);
    core_calls::snapshotsModel(m).setMix(80);
    const Rect mixedCrop = core_calls::settings(m).crop.rect;
    const double mixedExposure = core_calls::settings(m).exposure;
    core_calls::snapshotsModel(m).endMix();
    check(mixedCrop == fullFrame && std::abs(mixedExposure - 0.4) < 0.000001,
          format("mixing with a snapshot blends the grade but keeps this photo's crop (exposure %.2f)", mixedExposure));
    core_calls::snapshotsModel(m).goBack(taken);
    check(core_calls::settings(m).crop.rect == fullFrame && core_calls::settings(m).exposure == 0.5,
          "going back to a snapshot keeps this photo's crop");
    tidy();
}

}  // namespace k58
