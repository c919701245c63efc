// The compare, survey and reference checks of the workflow group, on the open photo and the
// one beside it in the strip.
#include <algorithm>

#include "model/core_calls_current_url.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_selection.h"
#include "model/snapshots_model.h"
#include "selftest/self_test.h"

namespace k58 {

// Works on the live model, so it undoes its own changes: the snapshot is deleted, the survey
// ended, the reference cleared and the earlier selection put back.
Task SelfTest::compareChecks(ModelState& m) {
    core_calls::snapshotsModel(m).takeSnapshot();
    if (!core_calls::snapshotsModel(m).snapshots().empty()) {
        // Copied, because the snapshot is still needed by value when it is deleted below. The
        // render count is also read before the switch, so only a render that comes after it can
        // end the wait.
        const GradeSnapshot taken = core_calls::snapshotsModel(m).snapshots().back();
        const int rendered = core_calls::renderCount(m);
        core_calls::snapshotsModel(m).setCompareSnapshot(taken.id);
        bool shown = co_await waitFor(30, [&m, rendered] { return core_calls::renderCount(m) > rendered && core_calls::original(m); });
        check(shown, "Compare can show a snapshot as \u201Cbefore\u201D");
        core_calls::snapshotsModel(m).compare(std::nullopt);
        core_calls::snapshotsModel(m).deleteSnapshot(taken);
    }
    const auto open = core_calls::currentURL(m);
    std::optional<QUrl> other;
    for (const auto& item : core_calls::photos(m))
        if (item.url != open) {
            other = item.url;
            break;
        }
    // With a single photo in the list there is nothing to compare against, and the survey and
    // reference checks are skipped without counting as failures.
    if (!open || !other) co_return;
    const UrlSet selected = core_calls::selection(m);
    core_calls::setSelection(m, {*open, *other});
    core_calls::snapshotsModel(m).startSurvey();
    // The strip's thumbnails stand in at first: wait for both cells' own renders.
    std::map<QUrl, qint64> standIns;
    // A cacheKey changes when an image's content is replaced, so a cell counts as rendered once
    // its key differs from the one noted here. A cell with no image yet has no entry and counts as
    // soon as it appears.
    for (const auto& [url, image] : core_calls::surveyImages(m)) standIns[url] = image.cacheKey();
    bool surveyed = co_await waitFor(30, [&m, &standIns] {
        if (core_calls::surveyImages(m).size() != 2) return false;
        return std::all_of(core_calls::surveyImages(m).begin(), core_calls::surveyImages(m).end(), [&](const auto& entry) {
            auto was = standIns.find(entry.first);
            return was == standIns.end() || was->second != entry.second.cacheKey();
        });
    });
    check(surveyed, "survey renders both selected photos");
    core_calls::snapshotsModel(m).endSurvey();
    core_calls::snapshotsModel(m).setReference(*other);
    bool referenced = co_await waitFor(30, [&m] { return !core_calls::referenceImage(m).isNull(); });
    check(referenced, "a reference photo shows beside the current one");
    core_calls::snapshotsModel(m).setReference(std::nullopt);
    core_calls::setSelection(m, selected);
}

}  // namespace k58
