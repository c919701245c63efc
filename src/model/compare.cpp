// Judging the edit against something else: a snapshot on the before side, a survey of the
// selected photos, and a reference photo beside the open one.
#include "model/model_state.h"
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

Caches cachesOf(const ModelState& m) { return {m.previewCache(), m.proxyCache()}; }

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
    m_.setCompareSnapshotID(id);
    m_.setCompareMode(id ? CompareMode::snapshot : CompareMode::original);
    m_.setCompare(true);
    m_.renderModel().requestRender();
}

void SnapshotsModel::startSurvey() {
    std::vector<QUrl> chosen;
    for (const auto& item : m_.photos())
        if (m_.selection().count(item.url)) chosen.push_back(item.url);
    if (chosen.size() < 2) {
        m_.showToast("Ctrl-click two or more photos to survey them.");
        return;
    }
    m_.editModel().commit();
    if (chosen.size() > surveyLimit) chosen.resize(surveyLimit);
    m_.setSurveyURLs(chosen);
    // The strip's thumbnails stand in at once; each cell's own render replaces its picture.
    UrlImageMap standIns;
    for (const auto& url : chosen)
        if (auto it = m_.stripThumbs().find(url); it != m_.stripThumbs().end() && !it->second.isNull())
            standIns[url] = it->second;
    m_.setSurveyImages(std::move(standIns));
    library_model_calls::setGridMode(m_, false);
    // A survey started again on the same photos must not take a slower, older render.
    const int generation = surveyGeneration() + 1;
    setSurveyGeneration(generation);
    const auto open = m_.currentURL();
    const EditSettings shown = m_.settings();
    QPointer<ModelState> self(&m_);
    const auto caches = std::make_shared<const Caches>(cachesOf(m_));
    for (const auto& url : chosen) {
        m_.scheduler().run<std::optional<QImage>>(
            TaskPriority::userInitiated,
            [engine = m_.engine(), looks = looks_calls::looks(m_), caches, open, shown, url] {
                EditSettings edit = open && *open == url ? shown : EditStore::load(url).value_or(EditSettings());
                auto look = lookIn(looks, edit.lookID);
                return picture(prefetched(*caches, url, edit), url, edit, look ? &*look : nullptr, *engine, surveyEdge);
            },
            [self, url, generation](TaskResult<std::optional<QImage>> done) {
                if (!self || self->snapshotsModel().surveyGeneration() != generation) return;
                const auto& urls = self->surveyURLs();
                if (std::find(urls.begin(), urls.end(), url) == urls.end()) return;
                auto images = self->surveyImages();
                if (done.value && *done.value) images[url] = std::move(**done.value);
                else images.erase(url);
                self->setSurveyImages(std::move(images));
            });
    }
}

void SnapshotsModel::endSurvey() {
    setSurveyGeneration(surveyGeneration() + 1);
    m_.setSurveyURLs({});
    m_.setSurveyImages({});
}

void SnapshotsModel::setReference(const std::optional<QUrl>& url) {
    // a, then b, then a again: only the newest render may store its picture.
    const int generation = referenceGeneration() + 1;
    setReferenceGeneration(generation);
    m_.setReferencePhoto(url);
    m_.setReferenceImage({});
    if (!url) return;
    const EditSettings edit = EditStore::load(*url).value_or(EditSettings());
    const Prefetched have = prefetched(cachesOf(m_), *url, edit);
    QPointer<ModelState> self(&m_);
    // A prefetched preview smaller than the reference stands in while the reference renders.
    auto finished = std::make_shared<bool>(false);
    if (have.preview && have.preview->extent().longEdge() < referenceEdge)
        m_.scheduler().run<std::optional<QImage>>(
            TaskPriority::userInitiated,
            [preview = have.preview] { return PhotoLibrary::thumbnailOf(*preview, referenceEdge); },
            [self, url = *url, generation, finished](TaskResult<std::optional<QImage>> done) {
                if (!self || *finished || self->snapshotsModel().referenceGeneration() != generation || self->referencePhoto() != url)
                    return;
                if (done.value && *done.value) self->setReferenceImage(std::move(**done.value));
            });
    m_.scheduler().run<std::optional<QImage>>(
        TaskPriority::userInitiated,
        [engine = m_.engine(), looks = looks_calls::looks(m_), have, edit, url = *url] {
            auto look = lookIn(looks, edit.lookID);
            return picture(have, url, edit, look ? &*look : nullptr, *engine, referenceEdge);
        },
        [self, url = *url, generation, finished](TaskResult<std::optional<QImage>> done) {
            *finished = true;
            if (!self || self->snapshotsModel().referenceGeneration() != generation || self->referencePhoto() != url) return;
            self->setReferenceImage(done.value && *done.value ? std::move(**done.value) : QImage());
        });
}

}  // namespace k58
