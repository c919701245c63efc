// Grade snapshots of the open photo: the automatic ones kept before a change that replaces
// much of the edit, the user's own, mixing one into the edit, going back to one whole or in
// parts, and carrying one to other photos.
#include "model/app_model.h"

#include "colour/edit_blend.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "model/model_parts.h"
#include "model/slider_hover.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "tools/snapshot_rules.h"

#include <algorithm>

namespace k58 {

namespace {

std::string curly(const std::string& s) { return "\u201C" + s + "\u201D"; }

// Spaces and tabs off both ends; line breaks stay.
std::string trimmedName(const std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto b = std::find_if_not(s.begin(), s.end(), blank);
    auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    return b < e ? std::string(b, e) : std::string();
}

}  // namespace

bool AppModel::saveSnapshots() {
    auto url = currentURL();
    if (!url) return false;
    if (SnapshotStore::save(snapshots(), *url)) return true;
    showToast("Couldn't save the snapshots of this photo; they are kept while it is open.");
    return false;
}

std::optional<GradeSnapshot> AppModel::snapshot(const Uuid& id) const {
    for (const auto& s : snapshots())
        if (s.id == id) return s;
    return std::nullopt;
}

void AppModel::autoSnapshot(const std::string& before, const std::optional<std::string>& kind) {
    requests_.lastAutoSnapshot = "Before " + before;
    if (!currentURL() || mixing()) return;
    commit();
    std::optional<std::pair<EditSettings, std::string>> last;
    if (afterAutoAction()) last.emplace(afterAutoAction()->settings, afterAutoAction()->kind);
    if (autoSnapshotSkip(settings(), kind.value_or(before), last, snapshots()) != AutoSkip::none) return;
    auto list = snapshots();
    list.push_back(makeSnapshot("Before " + before, settings(), SnapshotKind::automatic));
    auto dropped = trimAutomatic(list);
    if (!dropped.empty()) {
        auto thumbs = snapshotThumbs();
        for (const auto& id : dropped) thumbs.erase(id);
        setSnapshotThumbs(std::move(thumbs));
    }
    setSnapshots(std::move(list));
    saveSnapshots();
    refreshSnapshotThumbs();
}

void AppModel::takeSnapshot() {
    if (!currentURL()) return;
    commit();
    auto list = snapshots();
    std::string name = nextSnapshotName(list);
    list.push_back(makeSnapshot(name, settings(), std::nullopt));
    setSnapshots(std::move(list));
    bool saved = saveSnapshots();
    refreshSnapshotThumbs();
    if (saved) showToast("Saved " + curly(name));
}

void AppModel::deleteSnapshot(const GradeSnapshot& given) {
    const GradeSnapshot gone = given;  // the caller's may be an element of the list replaced here
    if (!currentURL()) return;
    if (mixing() && mixing()->id == gone.id) endMix();
    auto list = snapshots();
    std::erase_if(list, [&](const GradeSnapshot& s) { return s.id == gone.id; });
    setSnapshots(std::move(list));
    auto thumbs = snapshotThumbs();
    thumbs.erase(gone.id);
    setSnapshotThumbs(std::move(thumbs));
    saveSnapshots();
}

void AppModel::renameSnapshot(const GradeSnapshot& renamed, const std::string& name) {
    std::string trimmed = trimmedName(name);
    if (trimmed.empty() || !currentURL()) return;
    auto list = snapshots();
    auto it = std::find_if(list.begin(), list.end(), [&](const GradeSnapshot& s) { return s.id == renamed.id; });
    if (it == list.end()) return;
    it->name = trimmed;
    setSnapshots(std::move(list));
    saveSnapshots();
}

void AppModel::hoverSnapshot(const std::optional<GradeSnapshot>& hovered) {
    if (mixing()) return;
    setPreviewSettings(hovered ? std::optional(hovered->settings()) : std::nullopt);
}

void AppModel::applySnapshot(const GradeSnapshot& given) {
    const GradeSnapshot applied = given;  // the caller's may be an element of a list replaced below
    setPreviewSettings(std::nullopt);
    endMix();
    commit();
    setSettings(goBackEdit(settings(), applied));
    commit();
    setSelectedPinID(std::nullopt);
}

void AppModel::startMix(const GradeSnapshot& with) {
    setPreviewSettings(std::nullopt);
    commit();
    setMixBase(settings());
    setMixing(with);
    setMixGroups(std::nullopt);
    setMixAmount(0);
}

void AppModel::setMix(double amount) {
    setMixAmount(amount);
    if (!mixBase() || !mixing()) return;
    EditSettings blended = blend(*mixBase(), mixing()->settings(), amount / 100);
    if (mixGroups()) blended = merging(*mixBase(), blended, *mixGroups(), false);
    // A mix blends the grade; the photo keeps the crop it has now.
    if (!mixGroups() || !mixGroups()->count(EditGroup::crop)) blended.crop = mixBase()->crop;
    setSettings(std::move(blended));
}

void AppModel::endMix() {
    if (!mixing()) return;
    setMixing(std::nullopt);
    setMixBase(std::nullopt);
    setMixGroups(std::nullopt);
    commit();
}

void AppModel::cancelMix() {
    if (!mixBase()) {
        endMix();
        return;
    }
    EditSettings base = *mixBase();
    setMixing(std::nullopt);
    setMixBase(std::nullopt);
    setMixGroups(std::nullopt);
    setSettings(std::move(base));
    commit();
}

void AppModel::compare(const std::optional<GradeSnapshot>& with) {
    if (!with || (state_.compare && compareSnapshotID() == with->id)) {
        setCompare(false);
        setCompareSnapshotID(std::nullopt);
        setCompareMode(CompareMode::original);
        requestRender();
        return;
    }
    setCompareSnapshot(with->id);
}

void AppModel::copySnapshot(const GradeSnapshot& copied) {
    setClipboard(copied.settings());
    setClipboardGroups(everythingButCrop());
    showToast("Copied " + curly(copied.name) + ": paste it onto any photo (Ctrl+Shift+V)");
}

void AppModel::applySnapshotToSelection(const GradeSnapshot& applied) {
    auto current = currentURL();
    std::vector<QUrl> targets;
    for (const auto& url : selection())
        if (!current || url != *current) targets.push_back(url);
    if (targets.empty()) {
        showToast("Ctrl-click other photos in the strip first");
        return;
    }
    const EditSettings given = applied.settings();
    const std::string from = current ? fileOnly(*current).fileName().toStdString() : "another photo";
    UrlSet edited = editedURLs();
    std::size_t failed = 0;
    for (const auto& url : targets) {
        EditSettings old = EditStore::load(url).value_or(EditSettings());
        if (!(old == EditSettings::defaults())) {
            // The photo's own list; a damaged file is set aside by the store before it writes.
            auto list = SnapshotStore::load(url);
            list.push_back(makeSnapshot("Before " + curly(applied.name) + " from " + from, old, SnapshotKind::automatic));
            // The snapshot is the only way back to the old edit: without it the edit stays.
            if (!SnapshotStore::save(list, url)) {
                ++failed;
                continue;
            }
        }
        if (!EditStore::save(merging(old, given, everythingButCrop(), false), url)) {
            ++failed;
            continue;
        }
        edited.insert(url);
    }
    setEditedURLs(std::move(edited));
    refreshStripThumbs(targets);
    const std::size_t n = targets.size() - failed;
    std::string toast = curly(applied.name) + " on " + std::to_string(n) + " other photo" + (n == 1 ? "" : "s");
    if (failed > 0) toast += "; " + std::to_string(failed) + " couldn't be changed";
    showToast(toast);
}

void AppModel::goBack(const GradeSnapshot& given) {
    const GradeSnapshot target = given;  // the automatic snapshot replaces the list it may be in
    autoSnapshot("going back");
    setPreviewSettings(std::nullopt);
    endMix();
    commit();
    setSettings(goBackEdit(settings(), target));
    commit();
    setSelectedPinID(std::nullopt);
    commit();
    setAfterAutoAction(AutoAction{settings(), "going back"});
    showToast("Back to " + curly(target.name) + " (Ctrl+Z undoes it)");
}

std::vector<EditGroup> AppModel::snapshotDifferences(const GradeSnapshot& s) const {
    return k58::snapshotDifferences(settings(), s);
}

void AppModel::restore(const GroupSet& groups, const GradeSnapshot& given) {
    const GradeSnapshot from = given;  // the automatic snapshot replaces the list it may be in
    if (groups.empty()) return;
    const std::string label = restoreLabel(groups);
    autoSnapshot("bringing back " + label);
    setPreviewSettings(std::nullopt);
    endMix();
    commit();
    setSettings(merging(settings(), from.settings(), groups, false));
    commit();
    setAfterAutoAction(AutoAction{settings(), "bringing back " + label});
    showToast("Brought back " + label + " from " + curly(from.name));
}

void AppModel::toggleSnapshots() {
    setShowSnapshots(!showSnapshots());
    if (!showSnapshots()) return;
    if (layout() == WindowLayout::compact) setCompactShowsLook(true);
    else if (!showLookColumn()) setShowLookColumn(true);
    refreshSnapshotThumbs();
}

void AppModel::refreshSnapshotThumbs() {
    ++requests_.snapshotThumbs;
    snapshotThumbTask().cancel();
    // During a drag the pictures wait for its release: they would take the preview's cores.
    if (SliderHover::shared().dragging()) {
        parts_->snapshotThumbs.start();
        return;
    }
    if (!proxy() || !info()) return;
    TaskHandle task = TaskHandle::make();
    setSnapshotThumbTask(task);
    struct Job {
        std::optional<Uuid> id;  // none: the current edit
        EditSettings settings;
        std::optional<Look> look;
    };
    // The current edit, then only the snapshots without a picture: a snapshot never changes.
    std::vector<Job> jobs{{std::nullopt, settings(), look(settings().lookID)}};
    for (const auto& s : snapshots()) {
        if (snapshotThumbs().count(s.id)) continue;
        EditSettings e = s.settings();
        jobs.push_back({s.id, e, look(e.lookID)});
    }
    struct Thumbs {
        IdImageMap snapshots;
        QImage current;
    };
    const LoadToken token = loadToken_;
    QPointer<AppModel> self(this);
    scheduler_->run<Thumbs>(
        TaskPriority::utility,
        [engine = engine_, proxy = proxy(), info = *info(), decoded = proxyDecoded(), jobs = std::move(jobs), task] {
            Thumbs out;
            // Twice the tile's edge for sharp tiles on dense screens, but never the whole proxy.
            const Image small = Offscreen::bake(Decoding::scaled(*proxy, 2 * snapshotThumbEdge));
            for (const auto& job : jobs) {
                if (task.isCancelled()) break;
                ProcessOptions options;
                options.stage.raw = RenderStage::crop | RenderStage::effects;
                auto rendered = engine->process(small, job.settings,
                                                engine->cubes(job.settings, job.look ? &*job.look : nullptr, nullptr),
                                                info, decoded, options);
                if (!rendered) continue;
                auto image = Offscreen::render(*rendered);
                if (!image) continue;
                if (job.id) out.snapshots[*job.id] = std::move(*image);
                else out.current = std::move(*image);
            }
            return out;
        },
        [self, task, token](TaskResult<Thumbs> done) {
            if (!self || task.isCancelled() || self->loadToken_ != token || !done.value) return;
            if (!done.value->snapshots.empty()) {
                IdImageMap thumbs = self->snapshotThumbs();
                for (auto& [id, image] : done.value->snapshots)
                    if (self->snapshot(id)) thumbs[id] = std::move(image);
                self->setSnapshotThumbs(std::move(thumbs));
            }
            if (!done.value->current.isNull()) self->setCurrentThumb(std::move(done.value->current));
        });
}

}  // namespace k58
