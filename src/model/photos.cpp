// Opening and selecting photos: the strip's click rules, stepping through the visible
// photos, and the load itself, whose proxy is decoded in the background and published only
// while the photo is still the one being shown.
#include "model/app_model.h"

#include "library/offline_copy.h"
#include "library/offline_store.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "library/known_photo.h"
#include "model/engine_calls.h"
#include "model/library_calls.h"
#include "platform/damage_reason.h"
#include "platform/error.h"
#include "platform/video.h"

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

std::filesystem::path pathOf(const QUrl& url) { return url.toLocalFile().toStdString(); }

std::string cameraNameOf(const QUrl& url) {
    std::string camera = KnownPhoto::read(url).camera;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!camera.empty() && blank(camera.front())) camera.erase(camera.begin());
    while (!camera.empty() && blank(camera.back())) camera.pop_back();
    return camera.empty() ? "Unknown camera" : camera;
}

}  // namespace

std::string AppModel::cameraName(const QUrl& url) { return cameraNameOf(url); }

// What the proxy task hands back to the main thread.
struct AppModel::ProxyResult {
    bool skipped = false;  // the photo was no longer current when the decode would have started
    SourceInfo facts;
    ImageRef proxy;
    DecodeKey key;
    bool offline = false;
};

int AppModel::proxyLongEdge() const {
    double edge = largestScreenEdge_ > 0 ? 0.85 * largestScreenEdge_ : 2040;
    return int(std::clamp(edge, 2400.0, 4096.0));
}

void AppModel::select(int index) {
    if (index < 0 || index >= int(photos().size())) return;
    if (currentIndex() && *currentIndex() == index) return;
    leaveLookEditing();
    leaveMatch();
    stopPlayback();
    saveCurrent();
    const QUrl url = photos()[std::size_t(index)].url;
    setCurrentIndex(index);
    setSelection({url});
    EditSettings edit = storedEdit(url);
    // Whether an edit file exists, not whether it read: a damaged file that fell back to the
    // defaults takes neither first-open adjustment.
    std::error_code ec;
    bool hasEditFile = std::filesystem::exists(EditStore::file(url), ec);
    bool video = Video::isVideo(pathOf(fileOnly(url)));
    if (video && !hasEditFile) edit.logProfile = library_calls::suggestedProfile(url);
    if (!video && !hasEditFile) {
        std::string camera = cameraName(fileOnly(url));
        for (const auto& match : cameraMatchList())
            if (match.camera == camera) {
                edit.cameraMatch = camera;
                break;
            }
    }
    load(url, edit);
    saveSession();
}

void AppModel::load(const QUrl& url, const EditSettings& edit) {
    loadToken_ = loadTokens_.next();
    engine_->endInteractive();
    setFaceShapes(std::nullopt);
    setFindingFaces(false);
    setVideoTime(0);
    setVideoThumbs({});
    setProxy(nullptr);
    setFullBase(nullptr);
    dropDisplayBase();
    setAfterAutoAction(std::nullopt);
    setBypassed({});
    setInfo(std::nullopt);
    // Opening a photo never counts as an edit.
    setApplyingHistory(true);
    setSettings(edit);
    setApplyingHistory(false);
    setCommitted(edit);
    refreshUndoFlags();
    setUndoStack(library_calls::loadHistory(url));
    setRedoStack({});
    snapshotThumbTask().cancel();
    setMixing(std::nullopt);
    setMixBase(std::nullopt);
    setMixGroups(std::nullopt);
    setRenamingSnapshot(std::nullopt);
    setSnapshots(SnapshotStore::load(url));
    setSnapshotThumbs({});
    setCurrentThumb({});
    if (compareMode() == CompareMode::snapshot) setCompareMode(CompareMode::original);
    setCompareSnapshotID(std::nullopt);
    setZoom(ZoomMode::fit);
    setZoomImage({});
    setCropMode(false);
    setCompare(false);
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    setSubjectMask(nullptr);
    setMaskLoading(false);
    setMaskFailed(false);
    setSkyMask(nullptr);
    setSkyLoading(false);
    setSkyFailed(false);
    setSubjectInstances({});
    setPeopleMask(nullptr);
    setPeopleLoading(false);
    setPeopleFailed(false);
    setDepthMask(nullptr);
    setDepthChecked(false);
    setSelectedMaskID(std::nullopt);
    setSelectedPartID(std::nullopt);
    setMaskPainting(false);
    setBrushMode(false);
    setPalette(std::nullopt);
    setHistogram(std::nullopt);
    setPreviewLookID(std::nullopt);
    setPreviewSettings(std::nullopt);
    resetColourState(url);
    if (ImageRef standIn = instantStandIn(url, edit)) {
        setDisplay(standIn);
        setOriginal(nullptr);
        setInstantPreview(true);
    }

    const DecodeKey key = edit.decodeKey(engine_calls::isRAW(url));
    ImageRef cached;
    for (const auto& entry : proxyCache())
        if (entry.url == url && entry.key == key) {
            cached = entry.image;
            break;
        }
    const LoadToken token = loadToken_;
    const LoadTokens tokens = loadTokens_;
    const int longEdge = proxyLongEdge();
    auto engine = engine_;
    QPointer<AppModel> self(this);
    auto damaged = std::make_shared<std::string>();  // written by the task, read after it
    // Never cancelled: a later load makes this one stale and its result is dropped. A decode
    // that has not started by then is skipped, so stepping quickly through raw photos does
    // not develop every one of them.
    scheduler_->run<ProxyResult>(
        TaskPriority::userInitiated,
        [url, key, cached, token, tokens, longEdge, engine, damaged] {
            ProxyResult result;
            if (!tokens.isCurrent(token)) {
                result.skipped = true;
                return result;
            }
            const QUrl file = fileOnly(url);
            result.key = key;
            // A photo whose drive is gone opens from its offline copy, edits and all.
            if (OfflineStore::isOffline(url)) {
                result.offline = true;
                result.facts = OfflineCopy::sourceInfo(url).value_or(SourceInfo::read(file));
                result.proxy = std::make_shared<const Image>(OfflineCopy::proxy(url));
                return result;
            }
            result.facts = SourceInfo::read(file);
            try {
                result.proxy = cached ? cached
                                      : std::make_shared<const Image>(engine_calls::makeProxy(*engine, file, longEdge, key, 0));
            } catch (const std::exception& e) {
                // The decoder names the file; the reason says what is wrong with it.
                *damaged = unreadableReason(file.toLocalFile().toStdString());
                throw QuillfernError(std::string(e.what()) + " " + *damaged);
            }
            return result;
        },
        [self, token, url, damaged](TaskResult<ProxyResult> done) {
            if (!self || self->loadToken_ != token) return;
            if (!done.value) {
                self->setIsLoading(false);
                self->setDisplay(nullptr);
                self->setErrorMessage(done.error);
                self->showToast(done.error);
                if (!damaged->empty()) self->markUnreadable(url, *damaged);
                return;
            }
            if (done.value->skipped) return;
            self->publishProxy(url, std::move(*done.value));
        },
        "Couldn't prepare a preview of this photo.");
}

void AppModel::publishProxy(const QUrl& url, ProxyResult&& result) {
    setInfo(result.facts);
    setProxy(result.proxy);
    bool video = result.facts.isVideo;
    setLooksNegative(!video && !settings().negative.enabled && engine_calls::looksLikeNegative(*engine_, *result.proxy));
    dropDisplayBase();
    setProxyKey(result.key);
    setIsOfflineCopy(result.offline);
    setIsLoading(false);
    requestRender();
    refreshLookThumbs(0);
    refreshPalette(0);
    if (showSnapshots() || tab() == PanelTab::colour) refreshSnapshotThumbs();
    if (!video) {
        if (settings().needsMask()) ensureMask();
        if (settings().needsSky()) ensureSky();
    }
    ensureLayerMasks();
    // Remember the proxy: one entry per photo, newest first, a few at most.
    auto cache = proxyCache();
    cache.erase(std::remove_if(cache.begin(), cache.end(), [&](const ProxyCacheEntry& e) { return e.url == url; }),
                cache.end());
    cache.insert(cache.begin(), ProxyCacheEntry{url, result.key, result.proxy});
    if (cache.size() > proxyCacheSize) cache.resize(proxyCacheSize);
    setProxyCache(std::move(cache));
    prefetchNeighbours();
}

void AppModel::click(int index, bool command, bool shift) {
    if (index < 0 || index >= int(photos().size())) return;
    const QUrl url = photos()[std::size_t(index)].url;
    if (command) {
        UrlSet chosen = selection();
        // The only selected photo stays selected.
        if (chosen.count(url) && chosen.size() >= 2) chosen.erase(url);
        else chosen.insert(url);
        setSelection(std::move(chosen));
        return;
    }
    if (shift && currentIndex()) {
        int from = std::min(*currentIndex(), index), to = std::max(*currentIndex(), index);
        UrlSet range;
        for (int i = from; i <= to && i < int(photos().size()); ++i) range.insert(photos()[std::size_t(i)].url);
        setSelection(std::move(range));
        return;
    }
    select(index);
}

void AppModel::stepPhoto(int step) {
    if (step != 0) setLastStep(step > 0 ? 1 : -1);
    std::vector<int> visible = visibleIndices();
    if (visible.empty()) return;
    int count = int(visible.size());
    int from = step <= 0 ? count : -1;
    if (currentIndex()) {
        auto at = std::find(visible.begin(), visible.end(), *currentIndex());
        if (at != visible.end()) from = int(at - visible.begin());
    }
    int to = std::clamp(from + step, 0, count - 1);
    select(visible[std::size_t(to)]);
}

void AppModel::saveCurrent() {
    commit();
    auto url = currentURL();
    if (!url) return;
    library_calls::saveHistory(undoStack(), *url);
    refreshOpenThumb();
}

}  // namespace k58
