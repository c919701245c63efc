// Judging the edit against something else: a snapshot on the before side, a survey of the
// selected photos, and a reference photo beside the open one.
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/engine_calls.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/snapshots_model.h"
#include "model/looks_calls.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "library/photo_library.h"

namespace k58 {

namespace {

std::optional<Look> lookIn(const std::vector<Look>& looks, const std::optional<std::string>& id) {
    if (!id) return std::nullopt;
    for (const auto& l : looks)
        if (l.id == *id) return l;
    return std::nullopt;
}

// What the neighbour prefetch already holds of a photo with this edit: its rendered preview
// and its decoded proxy.
struct Prefetched {
    ImageRef preview, proxy;
};

// The caches as the main thread holds them, copied for a worker (a few shared pictures).
struct Caches {
    std::vector<PreviewCacheEntry> previews;
    std::vector<ProxyCacheEntry> proxies;
};

Caches cachesOf(const ModelState& m) { return {core_calls::previewCache(m), core_calls::proxyCache(m)}; }

Prefetched prefetched(const Caches& caches, const QUrl& url, const EditSettings& edit) {
    Prefetched out;
    const std::uint64_t hash = PhotosModel::editHash(edit);
    for (const auto& e : caches.previews)
        if (e.url == url && e.editHash == hash) out.preview = e.image;
    const DecodeKey key = edit.decodeKey(engine_calls::isRAW(url));
    for (const auto& e : caches.proxies)
        if (e.url == url && e.key == key) out.proxy = e.image;
    return out;
}

// The photo at `edge`: the prefetched preview when it is large enough, else rendered from the
// prefetched proxy, else decoded and rendered.
std::optional<QImage> picture(const Prefetched& p, const QUrl& url, const EditSettings& edit, const Look* look,
                              const Engine& engine, double edge) {
    if (p.preview && p.preview->extent().longEdge() >= edge) return PhotoLibrary::thumbnailOf(*p.preview, edge);
    if (p.proxy)
        if (auto made = PhotoLibrary::editedThumbnailOf(*p.proxy, fileOnly(url), edit, look, engine, edge)) return made;
    return PhotoLibrary::editedThumbnail(fileOnly(url), edit, look, engine, edge);
}

}  // namespace

void SnapshotsModel::setCompareSnapshot(const std::optional<Uuid>& id) {
    core_calls::setCompareSnapshotID(m_, id);
    core_calls::setCompareMode(m_, id ? CompareMode::snapshot : CompareMode::original);
    core_calls::setCompare(m_, true);
    core_calls::renderModel(m_).requestRender();
}

void SnapshotsModel::startSurvey() {
    std::vector<QUrl> chosen;
    for (const auto& item : core_calls::photos(m_))
        if (core_calls::selection(m_).count(item.url)) chosen.push_back(item.url);
    if (chosen.size() < 2) {
        core_calls::showToast(m_, "Ctrl-click two or more photos to survey them.");
        return;
    }
    core_calls::editModel(m_).commit();
    if (chosen.size() > surveyLimit) chosen.resize(surveyLimit);
    core_calls::setSurveyURLs(m_, chosen);
    // The strip's thumbnails stand in at once; each cell's own render replaces its picture.
    UrlImageMap standIns;
    for (const auto& url : chosen)
        if (auto it = core_calls::stripThumbs(m_).find(url); it != core_calls::stripThumbs(m_).end() && !it->second.isNull())
            standIns[url] = it->second;
    core_calls::setSurveyImages(m_, std::move(standIns));
    library_model_calls::setGridMode(m_, false);
    // A survey started again on the same photos must not take a slower, older render.
    const int generation = surveyGeneration() + 1;
    setSurveyGeneration(generation);
    const auto open = core_calls::currentURL(m_);
    const EditSettings shown = core_calls::settings(m_);
    ModelHandle self(m_);
    const auto caches = std::make_shared<const Caches>(cachesOf(m_));
    for (const auto& url : chosen) {
        core_calls::scheduler(m_).run<std::optional<QImage>>(
            TaskPriority::userInitiated,
            [engine = core_calls::engine(m_), looks = looks_calls::looks(m_), caches, open, shown, url] {
                EditSettings edit = open && *open == url ? shown : EditStore::load(url).value_or(EditSettings());
                auto look = lookIn(looks, edit.lookID);
                return picture(prefetched(*caches, url, edit), url, edit, look ? &*look : nullptr, *engine, surveyEdge);
            },
            [self, url, generation](TaskResult<std::optional<QImage>> done) {
                if (!self || core_calls::snapshotsModel(*self).surveyGeneration() != generation) return;
                const auto& urls = core_calls::surveyURLs(*self);
                if (std::find(urls.begin(), urls.end(), url) == urls.end()) return;
                auto images = core_calls::surveyImages(*self);
                if (done.value && *done.value) images[url] = std::move(**done.value);
                else images.erase(url);
                core_calls::setSurveyImages(*self, std::move(images));
            });
    }
}

void SnapshotsModel::endSurvey() {
    setSurveyGeneration(surveyGeneration() + 1);
    core_calls::setSurveyURLs(m_, {});
    core_calls::setSurveyImages(m_, {});
}

void SnapshotsModel::setReference(const std::optional<QUrl>& url) {
    // a, then b, then a again: only the newest render may store its picture.
    const int generation = referenceGeneration() + 1;
    setReferenceGeneration(generation);
    core_calls::setReferencePhoto(m_, url);
    core_calls::setReferenceImage(m_, {});
    if (!url) return;
    const EditSettings edit = EditStore::load(*url).value_or(EditSettings());
    const Prefetched have = prefetched(cachesOf(m_), *url, edit);
    ModelHandle self(m_);
    // A prefetched preview smaller than the reference stands in while the reference renders.
    auto finished = std::make_shared<bool>(false);
    if (have.preview && have.preview->extent().longEdge() < referenceEdge)
        core_calls::scheduler(m_).run<std::optional<QImage>>(
            TaskPriority::userInitiated,
            [preview = have.preview] { return PhotoLibrary::thumbnailOf(*preview, referenceEdge); },
            [self, url = *url, generation, finished](TaskResult<std::optional<QImage>> done) {
                if (!self || *finished || core_calls::snapshotsModel(*self).referenceGeneration() != generation || core_calls::referencePhoto(*self) != url)
                    return;
                if (done.value && *done.value) core_calls::setReferenceImage(*self, std::move(**done.value));
            });
    core_calls::scheduler(m_).run<std::optional<QImage>>(
        TaskPriority::userInitiated,
        [engine = core_calls::engine(m_), looks = looks_calls::looks(m_), have, edit, url = *url] {
            auto look = lookIn(looks, edit.lookID);
            return picture(have, url, edit, look ? &*look : nullptr, *engine, referenceEdge);
        },
        [self, url = *url, generation, finished](TaskResult<std::optional<QImage>> done) {
            *finished = true;
            if (!self || core_calls::snapshotsModel(*self).referenceGeneration() != generation || core_calls::referencePhoto(*self) != url) return;
            core_calls::setReferenceImage(*self, done.value && *done.value ? std::move(**done.value) : QImage());
        });
}

}  // namespace k58
