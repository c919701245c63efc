// Merging the selected photos into an HDR photo, a panorama or a focus stack.
#include "edit/photo_url.h"
#include "model/model_state.h"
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

std::vector<QUrl> MergeModel::mergeTargets() const {
    std::vector<QUrl> out;
    for (const PhotoItem& item : m_.photos()) {
        if (!m_.selection().count(item.url) || copyNumber(item.url) != 0) continue;
        if (Video::isVideo(fileOnly(item.url).toLocalFile().toStdString())) continue;
        out.push_back(item.url);
    }
    return out;
}

void MergeModel::merge(MergeKind kind) {
    // One merge at a time; the menus are disabled meanwhile.
    if (showingMerge()) return;
    const std::vector<QUrl> targets = mergeTargets();
    if (targets.size() < 2) {
        m_.showToast(kind == MergeKind::panorama ? "Select the overlapping photos first (Ctrl-click in the strip)."
                                              : "Select the bracketed photos first (Ctrl-click in the strip).");
        return;
    }
    setShowingMerge(kind);
    setMergeProgress(0.0);
    const std::filesystem::path to = Merge::output(targets, kind);
    m_.showToast("Merging " + std::to_string(targets.size()) + " photos to " + mergeTitle(kind) + "\u2026");

    auto stop = std::make_shared<std::stop_source>();
    mergeStop_ = stop;
    const std::uint64_t run = ++mergeRun_;
    QPointer<ModelState> self(&m_);
    Scheduler* scheduler = &m_.scheduler();
    MergeRun merging{[self, scheduler, run](double p) {
                         scheduler->post([self, run, p] {
                             // A report that arrives after the finish is dropped.
                             if (self && self->mergeModel().mergeRun_ == run && self->mergeModel().mergeProgress()) self->mergeModel().setMergeProgress(p);
                         });
                     },
                     stop->get_token()};
    m_.scheduler().run<bool>(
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
                return false;
            }
            return true;
        },
        [self, targets, to, run](TaskResult<bool> done) {
            if (!self || self->mergeModel().mergeRun_ != run) return;
            self->mergeModel().setShowingMerge(std::nullopt);
            self->mergeModel().setMergeProgress(std::nullopt);
            self->mergeModel().mergeStop_.reset();
            if (!done.value) {
                self->showToast(done.error);
                return;
            }
            if (!*done.value) {
                self->showToast("Stopped the merge; nothing was written.");
                return;
            }
            const QUrl url = urlOfPath(to);
            std::vector<PhotoItem> list = self->photos();
            auto last = std::find_if(list.rbegin(), list.rend(), [&](const PhotoItem& item) {
                return std::find(targets.begin(), targets.end(), item.url) != targets.end();
            });
            const auto at = last == list.rend() ? list.end() : last.base();
            PhotoItem item;
            item.url = url;
            list.insert(at, item);
            self->setPhotos(std::move(list));
            self->searchModel().indexPhotos({url});
            self->photosModel().wantThumb(url);
            const auto& now = self->photos();
            const auto found = std::find_if(now.begin(), now.end(), [&](const PhotoItem& p) { return p.url == url; });
            if (found != now.end()) self->photosModel().select(int(found - now.begin()));
            self->showToast("Made " + to.filename().string());
        },
        "Couldn't merge the photos.");
}

void MergeModel::cancelMerge() {
    if (mergeStop_) mergeStop_->request_stop();
}

}  // namespace k58
