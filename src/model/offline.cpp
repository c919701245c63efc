// Offline copies kept and removed from the window's side: one run at a time on a utility
// worker with its progress, the toast at the end.
#include "model/core_calls_toast.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/catalogue_model.h"
#include "model/library_model_calls.h"

#include "edit/photo_url.h"
#include "library/offline_copy.h"
#include "platform/video.h"

#include <QPointer>

namespace k58 {

void CatalogueModel::makeOfflineCopies(const std::optional<std::vector<QUrl>>& given) {
    std::vector<QUrl> list;
    if (given) {
        list = *given;
    } else {
        std::vector<QUrl> all;
        std::vector<QUrl> selected;
        for (const auto& p : core_calls::photos(m_)) {
            all.push_back(p.url);
            if (core_calls::selection(m_).count(p.url)) selected.push_back(p.url);
        }
        list = selected.size() >= 2 ? selected : all;
    }
    // Clips and virtual copies are told by their names here; whether each original is still
    // there is asked on the worker, since a sleeping drive can take seconds to answer.
    std::erase_if(list, [](const QUrl& url) {
        return copyNumber(url) >= 1 || Video::isVideo(std::filesystem::path(fileOnly(url).toLocalFile().toStdString()));
    });
    if (list.empty() || library_model_calls::offlineProgress(m_)) return;
    library_model_calls::setOfflineProgress(m_, 0.0);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    std::shared_ptr<Engine> engine = core_calls::engine(m_);
    ModelHandle self(m_);
    core_calls::scheduler(m_).detach(TaskPriority::utility, [=] {
        const std::vector<QUrl> kept = OfflineCopy::candidates(list, {}, {});
        if (kept.empty()) {
            scheduler->post([self] {
                if (self) library_model_calls::setOfflineProgress(*self, std::nullopt);
            });
            return;
        }
        const int made = OfflineCopy::makeAll(kept, *engine, [&](double share) {
            scheduler->post([self, share] {
                if (self && library_model_calls::offlineProgress(*self)) library_model_calls::setOfflineProgress(*self, share);
            });
        });
        const std::int64_t bytes = OfflineCopy::totalSize();
        scheduler->post([self, made, bytes] {
            if (!self) return;
            library_model_calls::setOfflineProgress(*self, std::nullopt);
            core_calls::showToast(*self, OfflineCopy::keptMessage(made, bytes));
        });
    });
}

void CatalogueModel::removeOfflineCopies(const std::optional<std::vector<QUrl>>& given) {
    std::vector<QUrl> list;
    if (given) {
        list = *given;
    } else {
        for (const auto& p : core_calls::photos(m_)) list.push_back(p.url);
    }
    for (const QUrl& url : list) OfflineCopy::remove(url);
    core_calls::showToast(m_, OfflineCopy::removedMessage(list.size()));
}

}  // namespace k58
