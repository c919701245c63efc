// Judging the edit against something else: a snapshot on the before side, a survey of the
// selected photos, and a reference photo beside the open one.
#include "model/app_model.h"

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

void AppModel::setCompareSnapshot(const std::optional<Uuid>& id) {
    setCompareSnapshotID(id);
    setCompareMode(id ? CompareMode::snapshot : CompareMode::original);
    setCompare(true);
    requestRender();
}

void AppModel::startSurvey() {
    std::vector<QUrl> chosen;
    for (const auto& item : photos())
        if (selection().count(item.url)) chosen.push_back(item.url);
    if (chosen.size() < 2) {
        showToast("Ctrl-click two or more photos to survey them.");
        return;
    }
    commit();
    if (chosen.size() > surveyLimit) chosen.resize(surveyLimit);
    setSurveyURLs(chosen);
    // The strip's thumbnails stand in at once; each cell's own render replaces its picture.
    UrlImageMap standIns;
    for (const auto& url : chosen)
        if (auto it = stripThumbs().find(url); it != stripThumbs().end() && !it->second.isNull())
            standIns[url] = it->second;
    setSurveyImages(std::move(standIns));
    setGridMode(false);
    // A survey started again on the same photos must not take a slower, older render.
    const int generation = surveyGeneration() + 1;
    setSurveyGeneration(generation);
    const auto open = currentURL();
    const EditSettings shown = settings();
    QPointer<AppModel> self(this);
    for (const auto& url : chosen) {
        scheduler_->run<std::optional<QImage>>(
            TaskPriority::userInitiated,
            [engine = engine_, looks = looks(), open, shown, url] {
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

void AppModel::endSurvey() {
    setSurveyGeneration(surveyGeneration() + 1);
    setSurveyURLs({});
    setSurveyImages({});
}

void AppModel::setReference(const std::optional<QUrl>& url) {
    // a, then b, then a again: only the newest render may store its picture.
    const int generation = referenceGeneration() + 1;
    setReferenceGeneration(generation);
    setReferencePhoto(url);
    setReferenceImage({});
    if (!url) return;
    const EditSettings edit = EditStore::load(*url).value_or(EditSettings());
    QPointer<AppModel> self(this);
    scheduler_->run<std::optional<QImage>>(
        TaskPriority::userInitiated,
        [engine = engine_, looks = looks(), edit, url = *url] {
            auto look = lookIn(looks, edit.lookID);
            return PhotoLibrary::editedThumbnail(fileOnly(url), edit, look ? &*look : nullptr, *engine, referenceEdge);
        },
        [self, url = *url, generation](TaskResult<std::optional<QImage>> done) {
            if (!self || self->referenceGeneration() != generation || self->referencePhoto() != url) return;
            self->setReferenceImage(done.value && *done.value ? std::move(**done.value) : QImage());
        });
}

}  // namespace k58
