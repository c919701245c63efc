// Merging the selected photos into an HDR photo, a panorama or a focus stack.
#include "edit/photo_url.h"
#include "model/model_handle.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/photos_model.h"
#include "model/search_model.h"
#include "model/merge_model.h"
#include "platform/file_url.h"
#include "platform/video.h"
#include "tools/focus_stack.h"
#include "tools/merge.h"

#include <QPointer>

#include <algorithm>

namespace k58 {

// The result follows the order of the photo list, not the order of selecting. With three photos
// and a virtual copy of one of them selected, it holds three.
std::vector<QUrl> MergeModel::mergeTargets() const {
    std::vector<QUrl> out;
    for (const PhotoItem& item : core_calls::photos(m_)) {
        if (!core_calls::selection(m_).count(item.url) || copyNumber(item.url) != 0) continue;
        if (Video::isVideo(fileOnly(item.url).toLocalFile().toStdString())) continue;
        out.push_back(item.url);
    }
    return out;
}

// Sets the merge's state here, lets a scheduled job write the file, and leaves the list, the
// selection and the closing message to the completion.
void MergeModel::merge(MergeKind kind) {
    // One merge at a time; the menus are disabled meanwhile.
    if (showingMerge()) return;
    const std::vector<QUrl> targets = mergeTargets();
    if (targets.size() < 2) {
        core_calls::showToast(m_, kind == MergeKind::panorama ? "Select the overlapping photos first (Ctrl-click in the strip)."
                                              : "Select the bracketed photos first (Ctrl-click in the strip).");
        return;
    }
    // Set before the job starts, since this is the state the check at the top reads to refuse a
    // second merge.
    setShowingMerge(kind);
    setMergeProgress(0.0);
    // Fixed once here, so the job writes to the same path the completion adds to the list.
    const std::filesystem::path to = Merge::output(targets, kind);
    core_calls::showToast(m_, "Merging " + std::to_string(targets.size()) + " photos to " + mergeTitle(kind) + "\u2026");

    // Shared between this call and the member, through which cancelMerge reaches it; the job gets
    // only a token from it.
    auto stop = std::make_shared<std::stop_source>();
    mergeStop_ = stop;
    // Each merge gets its own number. If merge 1 reports late while merge 2 runs, 1 no longer
    // equals mergeRun_ and the report is ignored.
    const std::uint64_t run = ++mergeRun_;
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    MergeRun merging{[self, scheduler, run](double p) {
                         // Posted through the scheduler instead of written on the spot, because
                         // the merge calls this from its job while the model's state belongs to
                         // the main thread.
                         scheduler->post([self, run, p] {
                             // A report that arrives after the finish is dropped.
                             if (self && core_calls::mergeModel(*self).mergeRun_ == run && core_calls::mergeModel(*self).mergeProgress()) core_calls::mergeModel(*self).setMergeProgress(p);
                         });
                     },
                     stop->get_token()};
    core_calls::scheduler(m_).run<bool>(
        TaskPriority::userInitiated,
        [kind, targets, to, merging] {
            try {
                // The name was free when the merge started; a file that took it since is kept.
                switch (kind) {
                case MergeKind::hdr: Merge::hdr(targets, true, to, merging, false); break;
                case MergeKind::panorama: Merge::panorama(targets, to, merging, false); break;
                case MergeKind::focus: FocusStack::merge(targets, to, merging, false); break;
                }
            } catch (const MergeCancelled&) {
                // False stands for a stop the user asked for. Other exceptions are not caught here
                // and reach the completion as a result without a value.
                return false;
            }
            return true;
        },
        [self, targets, to, run](TaskResult<bool> done) {
            if (!self || core_calls::mergeModel(*self).mergeRun_ != run) return;
            // Cleared before the outcome is looked at, so failure, stop and success alike allow
            // the next merge.
            core_calls::mergeModel(*self).setShowingMerge(std::nullopt);
            core_calls::mergeModel(*self).setMergeProgress(std::nullopt);
            core_calls::mergeModel(*self).mergeStop_.reset();
            if (!done.value) {
                core_calls::showToast(*self, done.error);
                return;
            }
            if (!*done.value) {
                core_calls::showToast(*self, "Stopped the merge; nothing was written.");
                return;
            }
            const QUrl url = urlOfPath(to);
            std::vector<PhotoItem> list = core_calls::photos(*self);
            // Searches from the back for the last source, and base() of that reverse iterator
            // points just past it. With A, B, C, D listed and A and C merged, the new photo lands
            // between C and D; when no source is listed any more, it goes to the end.
            auto last = std::find_if(list.rbegin(), list.rend(), [&](const PhotoItem& item) {
                return std::find(targets.begin(), targets.end(), item.url) != targets.end();
            });
            const auto at = last == list.rend() ? list.end() : last.base();
            PhotoItem item;
            item.url = url;
            list.insert(at, item);
            core_calls::setPhotos(*self, std::move(list));
            core_calls::searchModel(*self).indexPhotos({url});
            core_calls::photosModel(*self).wantThumb(url);
            // The list was moved into the model, so the position is looked up afresh there; select
            // needs an index.
            const auto& now = core_calls::photos(*self);
            const auto found = std::find_if(now.begin(), now.end(), [&](const PhotoItem& p) { return p.url == url; });
            if (found != now.end()) core_calls::photosModel(*self).select(int(found - now.begin()));
            core_calls::showToast(*self, "Made " + to.filename().string());
        },
        "Couldn't merge the photos.");
}

// Only asks the job to stop and returns at once; the completion resets the state and shows the
// message. Without a running merge the pointer is null and nothing happens.
void MergeModel::cancelMerge() {
    if (mergeStop_) mergeStop_->request_stop();
}

}  // namespace k58
