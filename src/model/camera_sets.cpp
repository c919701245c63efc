// Studio sets and the shoot overlay as the window keeps them.
#include "model/camera_model.h"
#include "colour/look.h"

#include "camera/shoot_overlay.h"
#include "camera/studio_set.h"
#include "colour/grade_snapshot.h"
#include "edit/edit_store.h"
#include "library/photo_item.h"
#include "library/photo_library.h"
#include "model/edit_model.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/photos_model.h"
#include "model/studio_model.h"
#include "platform/file_url.h"
#include "tools/snapshot_rules.h"
#include "engine/source_info.h"

#include <QPointer>

namespace k58 {

namespace fs = std::filesystem;

const std::vector<StudioSet>& CameraModel::sets() const { return *sets_; }

// The list in memory is replaced before the file is written and changed() goes out last, so a
// listener that reads sets() already gets the new list. The other methods here that alter sets end
// in this one.
void CameraModel::setSets(std::vector<StudioSet> sets) {
    *sets_ = std::move(sets);
    SetStore::save(*sets_);
    emitChanged();
}

// Drops the list in memory for what the file holds and writes nothing back.
void CameraModel::reloadSets() {
    *sets_ = SetStore::load();
    emitChanged();
}

// Does nothing without an open photo. The edit model commits before the settings are read, so the
// set is built from the edit as it stands after that commit.
void CameraModel::saveSetFromCurrent(const std::string& name, const std::string& client, const std::string& notes) {
    const auto url = core_calls::currentURL(m_);
    if (!url) return;
    core_calls::editModel(m_).commit();
    const EditSettings settings = core_calls::settings(m_);
    std::optional<std::string> lookName;
    if (auto look = core_calls::look(m_, settings.lookID)) lookName = look->name;
    const std::string camera = core_calls::info(m_) ? core_calls::info(m_)->camera : std::string();
    StudioSet set = setFromPhoto(name, client, notes, pathOfUrl(*url), camera, lookName, settings);
    // Saved over the file as it stands now, so sets another window added are kept.
    std::vector<StudioSet> list = SetStore::load();
    // With A in memory and A, B in the file, the new set is saved ahead of A, B. A load that
    // yields nothing falls back to the list in memory, so those sets aren't dropped by the save.
    if (list.empty()) list = *sets_;
    list.insert(list.begin(), std::move(set));
    setSets(std::move(list));
}

void CameraModel::useSet(const StudioSet& given) {
    // A copy, since the argument may refer into sets(), and a list replaced during the calls below
    // would leave it dangling.
    const StudioSet set = given;
    if (!set.settings) return;
    const auto current = core_calls::currentURL(m_);
    std::vector<QUrl> targets;
    // A selection of two or more decides alone: if the open photo isn't part of it, its edit stays
    // untouched.
    if (core_calls::selection(m_).size() >= 2) {
        for (const PhotoItem& p : core_calls::photos(m_))
            if (core_calls::selection(m_).count(p.url)) targets.push_back(p.url);
    } else if (current) {
        targets.push_back(*current);
    }
    if (targets.empty()) return;
    UrlSet edited = core_calls::editedURLs(m_);
    std::size_t done = 0;
    std::vector<QUrl> others;
    for (const QUrl& url : targets) {
        // The open photo's edit is live in the edit model, so it is changed there after the loop
        // and not through the store.
        if (current && url == *current) continue;
        const EditSettings old = EditStore::load(url).value_or(EditSettings());
        if (!(old == EditSettings::defaults())) {
            // The photo's own way back to its edit: without the snapshot its edit stays.
            auto list = SnapshotStore::load(url);
            list.push_back(makeSnapshot("Before \u201C" + set.name + "\u201D", old, SnapshotKind::automatic));
            if (!SnapshotStore::save(list, url)) continue;
        }
        // A failed save leaves the photo out of the count, the edited marks and the thumbnails.
        // With three chosen, one of them open, and one failed save, the toast is given 2.
        if (!EditStore::save(setEditFor(*set.settings, old), url)) continue;
        edited.insert(url);
        others.push_back(url);
        ++done;
    }
    core_calls::setEditedURLs(m_, std::move(edited));
    if (current && std::find(targets.begin(), targets.end(), *current) != targets.end()) {
        core_calls::editModel(m_).commit();
        core_calls::setSettings(m_, setEditFor(*set.settings, core_calls::settings(m_)));
        core_calls::editModel(m_).commit();
        ++done;
    }
    if (!others.empty()) core_calls::photosModel(m_).refreshStripThumbs(others);
    core_calls::showToast(m_, usedSetText(set.name, done));
}

// The picture is made first, so a failure leaves the sets as they were and only shows a toast.
void CameraModel::keepSetPhoto(const Uuid& id, const QUrl& photo) {
    const auto path = SetStore::keepPhoto(photo, id);
    if (!path) {
        core_calls::showToast(m_, "Couldn't make a picture of \u201C" + photo.fileName().toStdString() + "\u201D");
        return;
    }
    std::vector<StudioSet> list = *sets_;
    for (StudioSet& s : list)
        if (s.id == id) s.setPhoto = *path;
    setSets(std::move(list));
}

// ---- the shoot overlay ----

const ShootOverlay& CameraModel::overlay() const { return *overlay_; }

void CameraModel::setOverlay(const ShootOverlay& overlay) {
    *overlay_ = overlay;
    overlay_->save(core_calls::defaults(m_));
    // Reads the overlay just stored, so it has to come after the assignment.
    refreshGhost();
    emitChanged();
}

void CameraModel::chooseCustomOverlay() {
    if (!pngPanel) return;
    const auto file = pngPanel();
    if (!file) return;
    // Starts from the present overlay, so what isn't set here carries over. A cancelled panel has
    // already returned and changes nothing.
    ShootOverlay next = *overlay_;
    next.kind = OverlayKind::custom;
    next.customPath = file->string();
    setOverlay(next);
}

void CameraModel::refreshGhost() {
    std::optional<std::size_t> index;
    // A negative index counts as no open photo; cast to an unsigned type it would become a huge
    // position.
    if (core_calls::currentIndex(m_) && *core_calls::currentIndex(m_) >= 0)
        index = ghostSourceIndex(*overlay_, std::size_t(*core_calls::currentIndex(m_)), core_calls::photos(m_).size());
    if (!index) {
        // Raised though nothing is started: a thumbnail still loading then finds its number
        // outdated and can't bring back the ghost cleared here.
        ++ghostGeneration_;
        if (!core_calls::studioModel(m_).ghostImage().isNull()) core_calls::studioModel(m_).setGhostImage(QImage());
        return;
    }
    startGhost(core_calls::photos(m_)[*index].url);
}

void CameraModel::startGhost(const QUrl& photo) {
    // If request 7 is still loading when 8 starts, 7 comes back, finds 8 and is dropped, whichever
    // finishes first.
    const std::uint64_t run = ++ghostGeneration_;
    QPointer<CameraModel> self(this);
    // The work captures only the photo's URL, not the model, which may be gone by the time the
    // result arrives; the guarded pointer covers that.
    core_calls::scheduler(m_).run<QImage>(
        TaskPriority::utility, [photo] { return PhotoLibrary::quickThumbnail(photo, 1600).value_or(QImage()); },
        [self, run](TaskResult<QImage> done) {
            // Only the latest request publishes: the strip may have moved on meanwhile.
            if (!self || run != self->ghostGeneration_) return;
            // A photo that gives no thumbnail publishes an empty image, so the previous photo's
            // ghost doesn't linger.
            core_calls::studioModel(self->m_).setGhostImage(done.value ? *done.value : QImage());
        });
}

}  // namespace k58
