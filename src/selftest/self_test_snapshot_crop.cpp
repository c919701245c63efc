// Grade snapshots carry the grade of a photo, not its crop: a snapshot taken while cropped,
// mixed with and gone back to after the crop came off, brings its exposure and leaves the
// present crop alone.
#include <algorithm>
#include <cmath>
#include <set>

#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/snapshots_model.h"
#include "selftest/self_test.h"

namespace k58 {

void SelfTest::snapshotCropTests(ModelState& m) {
    if (!m.hasPhoto()) return;
    if (m.info() && m.info()->isVideo) return;
    const EditSettings saved = m.settings();
    std::set<Uuid> before;
    for (const GradeSnapshot& s : m.snapshotsModel().snapshots()) before.insert(s.id);
    // Snapshots this group made (going back keeps one of its own too) go again.
    auto tidy = [&m, &before, &saved] {
        std::vector<GradeSnapshot> made;
        for (const GradeSnapshot& s : m.snapshotsModel().snapshots())
            if (!before.count(s.id)) made.push_back(s);
        for (const GradeSnapshot& s : made) m.snapshotsModel().deleteSnapshot(s);
        m.editModel().commit();
        m.setSettings(saved);
        m.editModel().commit();
    };
    m.editModel().commit();
    change(m, [](EditSettings& s) {
        s.exposure = 0.5;
        s.crop.rect = Rect{{0.1, 0.1}, {0.6, 0.6}};
    });
    m.editModel().commit();
    m.snapshotsModel().takeSnapshot();
    if (m.snapshotsModel().snapshots().empty()) {
        check(false, "snapshot crop: a snapshot is taken");
        tidy();
        return;
    }
    const GradeSnapshot taken = m.snapshotsModel().snapshots().back();
    const Rect fullFrame = EditSettings().crop.rect;
    m.editModel().commit();
    change(m, [&fullFrame](EditSettings& s) {
        s.exposure = 0;
        s.crop.rect = fullFrame;
    });
    m.editModel().commit();
    m.snapshotsModel().startMix(taken);
    m.snapshotsModel().setMix(80);
    const Rect mixedCrop = m.settings().crop.rect;
    const double mixedExposure = m.settings().exposure;
    m.snapshotsModel().endMix();
    check(mixedCrop == fullFrame && std::abs(mixedExposure - 0.4) < 0.000001,
          format("mixing with a snapshot blends the grade but keeps this photo's crop (exposure %.2f)", mixedExposure));
    m.snapshotsModel().goBack(taken);
    check(m.settings().crop.rect == fullFrame && m.settings().exposure == 0.5,
          "going back to a snapshot keeps this photo's crop");
    tidy();
}

}  // namespace k58
