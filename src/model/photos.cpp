// Opening and selecting photos: the strip's click rules, stepping through the visible
// photos, and the load itself, whose proxy is decoded in the background and published only
// while the photo is still the one being shown.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/masks_model.h"
#include "model/colour_calls.h"
#include "model/match_model.h"
#include "model/snapshots_model.h"
#include "model/looks_calls.h"
#include "model/catalogue_model.h"
#include "model/video_model.h"

#include "library/offline_copy.h"
#include "library/offline_store.h"
#include "library/thumb_cache.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "engine/engine.h"
#include "library/known_photo.h"
#include "model/engine_calls.h"
#include "model/library_calls.h"
#include "model/library_model.h"
#include "model/model_row_type.h"
#include "platform/damage_reason.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/video.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

std::filesystem::path pathOfPhotos(const QUrl& url) { return pathOfUrl(url); }

std::string cameraNameOf(const QUrl& url) {
    std::string camera = KnownPhoto::read(url).camera;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!camera.empty() && blank(camera.front())) camera.erase(camera.begin());
    while (!camera.empty() && blank(camera.back())) camera.pop_back();
    return camera.empty() ? "Unknown camera" : camera;
}

}  // namespace

std::string MatchModel::cameraName(const QUrl& url) { return cameraNameOf(url); }

// What the proxy task hands back to the main thread.
struct PhotosModel::ProxyResult {
    bool skipped = false;  // the photo was no longer current when the decode would have started
    SourceInfo facts;
    ImageRef proxy;
    DecodeKey key;
    bool offline = false;
};

int PhotosModel::proxyLongEdge() const {
    double edge = largestScreenEdge_ > 0 ? 0.85 * largestScreenEdge_ : 2040;
    return int(std::clamp(edge, 2400.0, 4096.0));
}

void PhotosModel::select(int index) {
    if (index < 0 || index >= int(m_.photos().size())) return;
    if (m_.currentIndex() && *m_.currentIndex() == index) return;
    looks_calls::leaveLookEditing(m_);
    m_.matchModel().leaveMatch();
    m_.videoModel().stopPlayback();
    saveCurrent();
    const QUrl url = m_.photos()[std::size_t(index)].url;
    m_.setCurrentIndex(index);
    m_.setSelection({url});
    EditSettings edit = storedEdit(url);
    // Whether an edit file exists, not whether it read: a damaged file that fell back to the
    // defaults takes neither first-open adjustment.
    std::error_code ec;
    bool hasEditFile = std::filesystem::exists(EditStore::file(url), ec);
    bool video = Video::isVideo(pathOfPhotos(fileOnly(url)));
    if (video && !hasEditFile) edit.logProfile = library_calls::suggestedProfile(url);
    if (!video && !hasEditFile) {
        std::string camera = MatchModel::cameraName(fileOnly(url));
        for (const auto& match : m_.snapshotsModel().cameraMatchList())
            if (match.camera == camera) {
                edit.cameraMatch = camera;
                break;
            }
    }
    load(url, edit);
    m_.catalogueModel().saveSession();
}

void PhotosModel::load(const QUrl& url, const EditSettings& edit) {
    m_.beginLoad();
    m_.engine()->endInteractive();
    m_.masksModel().setFaceShapes(std::nullopt);
    m_.masksModel().setFindingFaces(false);
    m_.videoModel().setVideoTime(0);
    m_.videoModel().setVideoThumbs({});
    m_.setProxy(nullptr);
    m_.setFullBase(nullptr);
    m_.renderModel().dropDisplayBase();
    m_.setAfterAutoAction(std::nullopt);
    m_.setBypassed({});
    m_.setInfo(std::nullopt);
    // Opening a photo never counts as an edit.
    m_.setApplyingHistory(true);
    m_.setSettings(edit);
    m_.setApplyingHistory(false);
    m_.setCommitted(edit);
    m_.editModel().refreshUndoFlags();
    m_.setUndoStack(library_calls::loadHistory(url));
    m_.setRedoStack({});
    m_.snapshotsModel().snapshotThumbTask().cancel();
    m_.snapshotsModel().setMixing(std::nullopt);
    m_.snapshotsModel().setMixBase(std::nullopt);
    m_.snapshotsModel().setMixGroups(std::nullopt);
    m_.snapshotsModel().setRenamingSnapshot(std::nullopt);
    m_.snapshotsModel().setSnapshots(SnapshotStore::load(url));
    m_.snapshotsModel().setSnapshotThumbs({});
    m_.snapshotsModel().setCurrentThumb({});
    if (m_.compareMode() == CompareMode::snapshot) m_.setCompareMode(CompareMode::original);
    m_.setCompareSnapshotID(std::nullopt);
    m_.setZoom(ZoomMode::fit);
    m_.setZoomImage({});
    m_.setCropMode(false);
    m_.setCompare(false);
    m_.setIsLoading(true);
    m_.setErrorMessage(std::nullopt);
    m_.masksModel().setSubjectMask(nullptr);
    m_.masksModel().setMaskLoading(false);
    m_.masksModel().setMaskFailed(false);
    m_.masksModel().setSkyMask(nullptr);
    m_.masksModel().setSkyLoading(false);
    m_.masksModel().setSkyFailed(false);
    m_.masksModel().setSubjectInstances({});
    m_.masksModel().setPeopleMask(nullptr);
    m_.masksModel().setPeopleLoading(false);
    m_.masksModel().setPeopleFailed(false);
    m_.masksModel().setDepthMask(nullptr);
    m_.masksModel().setDepthChecked(false);
    m_.masksModel().setSelectedMaskID(std::nullopt);
    m_.masksModel().setSelectedPartID(std::nullopt);
    m_.masksModel().setMaskPainting(false);
    m_.masksModel().setBrushMode(false);
    m_.setPalette(std::nullopt);
    m_.setHistogram(std::nullopt);
    m_.setPreviewLookID(std::nullopt);
    m_.setPreviewSettings(std::nullopt);
    colour_calls::resetColourState(m_, url);
    if (ImageRef standIn = instantStandIn(url, edit)) {
        m_.setDisplay(standIn);
        m_.setOriginal(nullptr);
        m_.setInstantPreview(true);
    }

    const DecodeKey key = edit.decodeKey(engine_calls::isRAW(url));
    ImageRef cached;
    for (const auto& entry : m_.proxyCache())
        if (entry.url == url && entry.key == key) {
            cached = entry.image;
            break;
        }
    const LoadToken token = m_.loadToken();
    const LoadTokens tokens = m_.loadTokens();
    const int longEdge = proxyLongEdge();
    auto engine = m_.engine();
    QPointer<ModelState> self(&m_);
    auto damaged = std::make_shared<std::string>();  // written by the task, read after it
    // Never cancelled: a later load makes this one stale and its result is dropped. A decode
    // that has not started by then is skipped, so stepping quickly through raw photos does
    // not develop every one of them.
    m_.scheduler().run<ProxyResult>(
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
                // A decoder that only names the file is told what is wrong with it.
                const std::string said = e.what();
                *damaged = whyRefused(pathOfUrl(file), said);
                if (!refusalGivesNoReason(said)) throw;
                throw QuillfernError(said + " " + *damaged);
            }
            return result;
        },
        [self, token, url, damaged](TaskResult<ProxyResult> done) {
            if (!self || self->loadToken() != token) return;
            if (!done.value) {
                self->setIsLoading(false);
                self->setDisplay(nullptr);
                self->setErrorMessage(done.error);
                self->showToast(done.error);
                if (!damaged->empty()) self->photosModel().markUnreadable(url, *damaged);
                return;
            }
            if (done.value->skipped) return;
            self->photosModel().publishProxy(url, std::move(*done.value));
        },
        "Couldn't prepare a preview of this photo.");
}

void PhotosModel::publishProxy(const QUrl& url, ProxyResult&& result) {
    m_.setInfo(result.facts);
    m_.setProxy(result.proxy);
    bool video = result.facts.isVideo;
    m_.masksModel().setLooksNegative(!video && !m_.settings().negative.enabled && engine_calls::looksLikeNegative(*m_.engine(), *result.proxy));
    // A log clip opened as Rec.709 looks flat: the panels say so until its log format is chosen.
    m_.masksModel().setLooksLog(video && m_.settings().logProfile == LogProfile::none && engine_calls::looksLikeLog(*result.proxy));
    m_.renderModel().dropDisplayBase();
    m_.setProxyKey(result.key);
    m_.setIsOfflineCopy(result.offline);
    m_.setIsLoading(false);
    m_.renderModel().requestRender();
    looks_calls::refreshLookThumbs(m_, 0);
    colour_calls::refreshPalette(m_, 0);
    if (m_.showSnapshots() || m_.tab() == PanelTab::colour) m_.snapshotsModel().refreshSnapshotThumbs();
    if (video) m_.videoModel().loadThumbnails();
    if (!video) {
        if (m_.settings().needsMask()) m_.masksModel().ensureMask();
        if (m_.settings().needsSky()) m_.masksModel().ensureSky();
    }
    m_.masksModel().ensureLayerMasks();
    // Remember the proxy: one entry per photo, newest first, a few at most.
    auto cache = m_.proxyCache();
    cache.erase(std::remove_if(cache.begin(), cache.end(), [&](const ProxyCacheEntry& e) { return e.url == url; }),
                cache.end());
    cache.insert(cache.begin(), ProxyCacheEntry{url, result.key, result.proxy});
    if (cache.size() > proxyCacheSize) cache.resize(proxyCacheSize);
    m_.setProxyCache(std::move(cache));
    prefetchNeighbours();
}

void PhotosModel::filesRewritten(const std::vector<QUrl>& files) {
    // Virtual copies of a file show its pixels too.
    std::vector<QUrl> urls;
    for (const PhotoItem& p : m_.photos())
        if (std::find(files.begin(), files.end(), fileOnly(p.url)) != files.end()) urls.push_back(p.url);
    const auto named = [&](const QUrl& url) { return std::find(urls.begin(), urls.end(), url) != urls.end(); };
    std::vector<QUrl> shown;
    for (const QUrl& url : urls) {
        // The edited thumbnail is named by the edit alone, so the old file's would be found.
        if (const auto edit = EditStore::load(url)) {
            std::error_code ec;
            std::filesystem::remove(ThumbCache::file(url, *edit), ec);
        }
        if (m_.stripThumbs().count(url)) shown.push_back(url);
        else wantThumb(url);
    }
    refreshStripThumbs(shown);
    auto proxies = m_.proxyCache();
    std::erase_if(proxies, [&](const ProxyCacheEntry& e) { return named(e.url); });
    m_.setProxyCache(std::move(proxies));
    auto previews = m_.previewCache();
    std::erase_if(previews, [&](const PreviewCacheEntry& e) { return named(e.url); });
    m_.setPreviewCache(std::move(previews));
    if (const auto open = m_.currentURL(); open && named(*open)) {
        saveCurrent();
        load(*open, m_.settings());
    }
}

void PhotosModel::click(int index, bool command, bool shift) {
    if (index < 0 || index >= int(m_.photos().size())) return;
    const QUrl url = m_.photos()[std::size_t(index)].url;
    if (command) {
        UrlSet chosen = m_.selection();
        // The only selected photo stays selected.
        if (chosen.count(url) && chosen.size() >= 2) chosen.erase(url);
        else chosen.insert(url);
        m_.setSelection(std::move(chosen));
        return;
    }
    if (shift && m_.currentIndex()) {
        int from = std::min(*m_.currentIndex(), index), to = std::max(*m_.currentIndex(), index);
        UrlSet range;
        for (int i = from; i <= to && i < int(m_.photos().size()); ++i) range.insert(m_.photos()[std::size_t(i)].url);
        m_.setSelection(std::move(range));
        return;
    }
    select(index);
}

void PhotosModel::stepPhoto(int step) {
    if (step != 0) m_.setLastStep(step > 0 ? 1 : -1);
    std::vector<int> visible = visibleIndices();
    if (visible.empty()) return;
    int count = int(visible.size());
    int from = step <= 0 ? count : -1;
    if (m_.currentIndex()) {
        auto at = std::find(visible.begin(), visible.end(), *m_.currentIndex());
        if (at != visible.end()) from = int(at - visible.begin());
    }
    int to = std::clamp(from + step, 0, count - 1);
    select(visible[std::size_t(to)]);
}

void PhotosModel::saveCurrent() {
    m_.editModel().commit();
    auto url = m_.currentURL();
    if (!url) return;
    library_calls::saveHistory(m_.undoStack(), *url);
    refreshOpenThumb();
}

PhotosModel::PhotosModel(ModelState& model) : m_(model) {
    // A search or filter that hides selected photos drops them at once; a mark that takes one
    // out of the filter (a rating under the minimum) drops it once the change has settled.
    QObject::connect(&m_.libraryModel(), &LibraryModel::changed, &m_, [this](LibraryProp p) {
        if (p == LibraryProp::searchText || p == LibraryProp::libraryFilter) dropHiddenSelection();
        if (p != LibraryProp::filterRevision || dropPending_ || m_.selection().empty()) return;
        dropPending_ = true;
        QPointer<ModelState> self(&m_);
        m_.scheduler().post([self, this] {
            if (!self) return;
            dropPending_ = false;
            dropHiddenSelection();
        });
    });
}

PhotosModel::~PhotosModel() = default;

}  // namespace k58
