// The compare, survey and reference checks of the workflow group, on the open photo and the
// one beside it in the strip.
#include <algorithm>

#include "model/model_state.h"
#include "model/snapshots_model.h"
#include "selftest/self_test.h"

namespace k58 {

Task SelfTest::compareChecks(ModelState& m) {
    m.snapshotsModel().takeSnapshot();
    if (!m.snapshotsModel().snapshots().empty()) {
        const GradeSnapshot taken = m.snapshotsModel().snapshots().back();
        const int rendered = m.renderCount();
        m.snapshotsModel().setCompareSnapshot(taken.id);
        bool shown = co_await waitFor(30, [&m, rendered] { return m.renderCount() > rendered && m.original(); });
        check(shown, "Compare can show a snapshot as \u201Cbefore\u201D");
        m.snapshotsModel().compare(std::nullopt);
        m.snapshotsModel().deleteSnapshot(taken);
    }
    const auto open = m.currentURL();
    std::optional<QUrl> other;
    for (const auto& item : m.photos())
        if (item.url != open) {
            other = item.url;
            break;
        }
    if (!open || !other) co_return;
    const UrlSet selected = m.selection();
    m.setSelection({*open, *other});
    m.snapshotsModel().startSurvey();
    // The strip's thumbnails stand in at first: wait for both cells' own renders.
    std::map<QUrl, qint64> standIns;
    for (const auto& [url, image] : m.surveyImages()) standIns[url] = image.cacheKey();
    bool surveyed = co_await waitFor(30, [&m, &standIns] {
        if (m.surveyImages().size() != 2) return false;
        return std::all_of(m.surveyImages().begin(), m.surveyImages().end(), [&](const auto& entry) {
            auto was = standIns.find(entry.first);
            return was == standIns.end() || was->second != entry.second.cacheKey();
        });
    });
    check(surveyed, "survey renders both selected photos");
    m.snapshotsModel().endSurvey();
    m.snapshotsModel().setReference(*other);
    bool referenced = co_await waitFor(30, [&m] { return !m.referenceImage().isNull(); });
    check(referenced, "a reference photo shows beside the current one");
    m.snapshotsModel().setReference(std::nullopt);
    m.setSelection(selected);
}

}  // namespace k58
