// Judging the edit against something else: a snapshot on the before side, a survey of the
// selected photos, and a reference photo beside the open one.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/snapshots_model.h"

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
    m_.setGridMode(false);
    // A survey started again on the same photos must not take a slower, older render.
    const int generation = m_.surveyGeneration() + 1;
    m_.setSurveyGeneration(generation);
    const auto open = m_.currentURL();
    const EditSettings shown = m_.settings();
    QPointer<ModelState> self(&m_);
    for (const auto& url : chosen) {
        m_.scheduler_->run<std::optional<QImage>>(
            TaskPriority::userInitiated,
            [engine = m_.engine_, looks = m_.looks(), open, shown, url] {
                EditSettings edit = open && *open == url ? shown : EditStore::load(url).value_or(EditSettings());
                auto look = lookIn(looks, edit.lookID);
                return PhotoLibrary::editedThumbnail(fileOnly(url), edit, look ? &*look : nullptr, *engine, surveyEdge);
            },
            [self, url, generation](TaskResult<std::optional<QImage>> done) {
                if (!self || self->surveyGeneration() != generation) return;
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
    m_.setSurveyGeneration(m_.surveyGeneration() + 1);
    m_.setSurveyURLs({});
    m_.setSurveyImages({});
}

void SnapshotsModel::setReference(const std::optional<QUrl>& url) {
    // a, then b, then a again: only the newest render may store its picture.
    const int generation = m_.referenceGeneration() + 1;
    m_.setReferenceGeneration(generation);
    m_.setReferencePhoto(url);
    m_.setReferenceImage({});
    if (!url) return;
    const EditSettings edit = EditStore::load(*url).value_or(EditSettings());
    QPointer<ModelState> self(&m_);
    m_.scheduler_->run<std::optional<QImage>>(
        TaskPriority::userInitiated,
        [engine = m_.engine_, looks = m_.looks(), edit, url = *url] {
            auto look = lookIn(looks, edit.lookID);
            return PhotoLibrary::editedThumbnail(fileOnly(url), edit, look ? &*look : nullptr, *engine, referenceEdge);
        },
        [self, url = *url, generation](TaskResult<std::optional<QImage>> done) {
            if (!self || self->referenceGeneration() != generation || self->referencePhoto() != url) return;
            self->setReferenceImage(done.value && *done.value ? std::move(**done.value) : QImage());
        });
}

}  // namespace k58
