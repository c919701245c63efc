// Studio sets and the shoot overlay as the window keeps them.
#include "model/camera_model.h"

#include "camera/shoot_overlay.h"
#include "camera/studio_set.h"
#include "colour/grade_snapshot.h"
#include "edit/edit_store.h"
#include "library/photo_item.h"
#include "library/photo_library.h"
#include "model/edit_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/studio_model.h"
#include "platform/file_url.h"
#include "tools/snapshot_rules.h"

#include <QPointer>

namespace k58 {

namespace fs = std::filesystem;

const std::vector<StudioSet>& CameraModel::sets() const { return *sets_; }

void CameraModel::setSets(std::vector<StudioSet> sets) {
    *sets_ = std::move(sets);
    SetStore::save(*sets_);
    emitChanged();
}

void CameraModel::reloadSets() {
    *sets_ = SetStore::load();
    emitChanged();
}

void CameraModel::saveSetFromCurrent(const std::string& name, const std::string& client, const std::string& notes) {
    const auto url = m_.currentURL();
    if (!url) return;
    m_.editModel().commit();
    const EditSettings settings = m_.settings();
    std::optional<std::string> lookName;
    if (auto look = m_.look(settings.lookID)) lookName = look->name;
    const std::string camera = m_.info() ? m_.info()->camera : std::string();
    StudioSet set = setFromPhoto(name, client, notes, pathOfUrl(*url), camera, lookName, settings);
    // Saved over the file as it stands now, so sets another window added are kept.
    std::vector<StudioSet> list = SetStore::load();
    if (list.empty()) list = *sets_;
    list.insert(list.begin(), std::move(set));
    setSets(std::move(list));
}

void CameraModel::useSet(const StudioSet& given) {
    const StudioSet set = given;
    if (!set.settings) return;
    const auto current = m_.currentURL();
    std::vector<QUrl> targets;
    if (m_.selection().size() >= 2) {
        for (const PhotoItem& p : m_.photos())
            if (m_.selection().count(p.url)) targets.push_back(p.url);
    } else if (current) {
        targets.push_back(*current);
    }
    if (targets.empty()) return;
    UrlSet edited = m_.editedURLs();
    std::size_t done = 0;
    std::vector<QUrl> others;
    for (const QUrl& url : targets) {
        if (current && url == *current) continue;
        const EditSettings old = EditStore::load(url).value_or(EditSettings());
        if (!(old == EditSettings::defaults())) {
            // The photo's own way back to its edit: without the snapshot its edit stays.
            auto list = SnapshotStore::load(url);
            list.push_back(makeSnapshot("Before \u201C" + set.name + "\u201D", old, SnapshotKind::automatic));
            if (!SnapshotStore::save(list, url)) continue;
        }
        if (!EditStore::save(setEditFor(*set.settings, old), url)) continue;
        edited.insert(url);
        others.push_back(url);
        ++done;
    }
    m_.setEditedURLs(std::move(edited));
    if (current && std::find(targets.begin(), targets.end(), *current) != targets.end()) {
        m_.editModel().commit();
        m_.setSettings(setEditFor(*set.settings, m_.settings()));
        m_.editModel().commit();
        ++done;
    }
    if (!others.empty()) m_.photosModel().refreshStripThumbs(others);
    m_.showToast(usedSetText(set.name, done));
}

void CameraModel::keepSetPhoto(const Uuid& id, const QUrl& photo) {
    const auto path = SetStore::keepPhoto(photo, id);
    if (!path) {
        m_.showToast("Couldn't make a picture of \u201C" + photo.fileName().toStdString() + "\u201D");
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
    overlay_->save(m_.defaults());
    refreshGhost();
    emitChanged();
}

void CameraModel::chooseCustomOverlay() {
    if (!pngPanel) return;
    const auto file = pngPanel();
    if (!file) return;
    ShootOverlay next = *overlay_;
    next.kind = OverlayKind::custom;
    next.customPath = file->string();
    setOverlay(next);
}

void CameraModel::refreshGhost() {
    std::optional<std::size_t> index;
    if (m_.currentIndex() && *m_.currentIndex() >= 0)
        index = ghostSourceIndex(*overlay_, std::size_t(*m_.currentIndex()), m_.photos().size());
    if (!index) {
        ++ghostGeneration_;
        if (!m_.studioModel().ghostImage().isNull()) m_.studioModel().setGhostImage(QImage());
        return;
    }
    startGhost(m_.photos()[*index].url);
}

void CameraModel::startGhost(const QUrl& photo) {
    const std::uint64_t run = ++ghostGeneration_;
    QPointer<CameraModel> self(this);
    m_.scheduler().run<QImage>(
        TaskPriority::utility, [photo] { return PhotoLibrary::quickThumbnail(photo, 1600).value_or(QImage()); },
        [self, run](TaskResult<QImage> done) {
            // Only the latest request publishes: the strip may have moved on meanwhile.
            if (!self || run != self->ghostGeneration_) return;
            self->m_.studioModel().setGhostImage(done.value ? *done.value : QImage());
        });
}

}  // namespace k58
