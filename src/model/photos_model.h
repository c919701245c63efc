#pragma once
// Bringing photos into the window, opening and selecting them, their decoded proxies, neighbours and strip thumbnails.
// Owned by the window's model (ModelState::photosModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QImage>

#include "library/photo_item.h"
#include "model/model_part.h"
#include "model/model_types.h"
#include "platform/tasks.h"

namespace k58 {

class VisiblePhotos;
struct VisibleStamp;
class ModelState;
struct LibrarySource;
class SharedPaths;

class PhotosModel {
public:
    K58_MODEL_PART(PhotosModel)

    // ---- stored state (app_model_state.h) ----
    // A photo's stored edit; the default edit when it has none that reads.
    static EditSettings storedEdit(const QUrl& photo);

    // ---- bringing photos into the window (library.cpp) ----
    // Whatever the user handed over: one folder shows its photos, one photo its folder with it
    // open, anything else is filtered down to photos, raw files and clips.
    void open(const std::vector<QUrl>& urls);
    // Installs a photo list for a library source and opens the start photo (or the first).
    // `keys` are the photos' catalogue keys in order when the caller has them (a list made of
    // keys), so they are not worked out again; empty otherwise. The list shown, as the work
    // beside the window shares it (empty when the list was empty).
    PhotoList present(PhotoList list, const std::optional<QUrl>& start, LibrarySource source, SharedPaths keys);
    PhotoList present(PhotoList list, const std::optional<QUrl>& start, LibrarySource source);

    // ---- opening and selecting photos (photos.cpp) ----
    // Opens the photo at an index: leaves the previous one, saves its edit, reads this one's.
    void select(int index);
    // Shows a photo with a given edit: resets the per-photo state, installs the edit and the
    // photo's stored history, shows a placeholder and decodes the proxy in the background.
    void load(const QUrl& url, const EditSettings& edit);
    // The strip's and grid's click: command toggles membership, shift selects a range.
    void click(int index, bool command, bool shift);
    // Moves through the visible photos, clamped at both ends.
    void stepPhoto(int step);
    // Closes the open photo's pending step and stores its history and strip thumbnail.
    void saveCurrent();
    // These photos' files were written again: their thumbnails and previews are made anew from
    // the files, the open one's too.
    void filesRewritten(const std::vector<QUrl>& urls);
    // The indices of the photos the library filter and search let through, in strip order.
    std::vector<int> visibleIndices() const;
    // Of `urls`, those the strip and the grid show now (all while nothing is filtered), in
    // the given order; and whether the photo at an index is shown.
    std::vector<QUrl> shownOf(const std::vector<QUrl>& urls) const;
    bool indexShown(int index) const;
    // Drops from the selection the photos a search or filter hides, so no command acts on a
    // photo the user cannot see selected.
    void dropHiddenSelection();
    // The photo list's keys and where each key is listed, made once per list.
    const VisiblePhotos& visiblePhotos() const;
    // The stamp the filtered list is memoised under; none while nothing was filtered.
    std::optional<VisibleStamp> visibleStamp() const;
    // The proxy's long edge: 0.85 of the largest screen's long edge, within 2400…4096.
    int proxyLongEdge() const;
    // The largest attached screen's long edge in pixels (0: none); the window sets it.
    void setLargestScreenEdge(double pixels) { largestScreenEdge_ = pixels; }
    static constexpr std::size_t proxyCacheSize = 4;

    // ---- what the render side and the neighbouring features provide (render_requests.cpp) ----
    void refreshStripThumbs(const std::vector<QUrl>& urls);

    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    // A cell on screen asks for its photo's thumbnail; the newest 400 wishes are kept and
    // served newest first by at most 3 workers, each thumbnail published in stripThumbs
    // (at most 900, the open photo's never evicted) and announced by thumbnailChanged.
    void wantThumb(const QUrl& url);
    void pumpThumbs();
    void storeThumb(const QUrl& url, const QImage& image);
    // A photo whose file is there but does not decode: the reason it can't be read, shown
    // on its tile and its canvas until a thumbnail of it is stored. Blocking; for a worker.
    static std::optional<std::string> whyUnreadable(const QUrl& url);
    void markUnreadable(const QUrl& url, const std::string& reason);
    // Forgets every thumbnail and wish; workers of the old generation publish nothing.
    void resetThumbs();
    // Withdraws the queued wishes `keep` says no to (cells scrolled out of view); the
    // workers already running finish.
    void withdrawThumbWishes(const std::function<bool(const QUrl&)>& keep);
    // The first 40 photos of a new list are wished up front.
    void loadStripThumbnails(const std::vector<QUrl>& urls);
    // The pump at work: the queued wishes (newest last), the photos asked for, the stored
    // thumbnails oldest first, the workers running.
    const std::vector<QUrl>& thumbQueue() const;
    const UrlSet& thumbWanted() const;
    const std::vector<QUrl>& thumbOrder() const;
    int thumbWorkers() const;
    static constexpr std::size_t thumbWishLimit = 400;
    static constexpr std::size_t thumbKeepLimit = 900;
    static constexpr int thumbWorkerLimit = 3;
    // A ready picture of the photo with this edit while its proxy decodes, if one is at hand.
    ImageRef instantStandIn(const QUrl& url, const EditSettings& edit) const;
    // Keeps a decoded proxy: one per photo, newest first, at most proxyCacheSize.
    void remember(ImageRef proxy, const QUrl& url, const DecodeKey& key);
    // Decodes (and, for edits without masks, renders) the photos beside the open one in the
    // direction of the last step, 120 ms after it opened, one at a time (prefetcher.cpp).
    void prefetchNeighbours();
    // The photos the next prefetch would take, in order (next, the one after, the one behind).
    std::vector<QUrl> prefetchCandidates() const;
    // Any 64-bit hash of the edit's pretty JSON; only compared within one run.
    static std::uint64_t editHash(const EditSettings& edit);
    static constexpr std::size_t previewCacheSize = 6;
    static constexpr Millis prefetchDelay{120};
    // Publishes the shown preview as the photo's strip thumbnail; false when it cannot.
    // `made` is that preview's thumbnail when the render made it already (off this thread).
    bool storeStripThumbFromDisplay(const QUrl& url, std::optional<QImage> made = std::nullopt);
    // After the open photo's edit was stored: its strip and grid thumbnail follow, from the
    // shown preview when that is the stored edit with nothing drawn over it, else through
    // the thumbnail pump.
    void refreshOpenThumb();

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    friend class CatalogueModel;
    ModelState& m_;
    // Makes `list` the photo list and the visible list of it, with the photos' keys in order
    // when given (one a photo); a long list shown before is let go of beside the window.
    const VisiblePhotos& installPhotos(PhotoList list, std::shared_ptr<const std::vector<std::string>> keys);
    struct ProxyResult;
    void publishProxy(const QUrl& url, ProxyResult&& result);
    double largestScreenEdge_ = 0;
    std::unique_ptr<VisiblePhotos> visible_;
    mutable bool visiblePhotosStale_ = true;
    bool dropPending_ = false;
};

namespace core_calls {
// The core's PhotosModel (ModelState::photosModel), for a view that holds only the core.
PhotosModel& photosModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
