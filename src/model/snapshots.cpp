// Grade snapshots of the open photo: the automatic ones kept before a change that replaces
// much of the edit, the user's own, mixing one into the edit, going back to one whole or in
// parts, and carrying one to other photos.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/snapshots_model.h"

#include "colour/edit_blend.h"
#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "model/model_parts.h"
#include "model/colour_model.h"
#include "model/engine_calls.h"
#include "model/masks_model.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "tools/snapshot_rules.h"

#include <algorithm>

namespace k58 {

namespace {

std::string curlySnapshots(const std::string& s) { return "\u201C" + s + "\u201D"; }

// Spaces and tabs off both ends; line breaks stay.
std::string trimmedNameSnapshots(const std::string& s) {
    // Only these two count as blank, so a name of nothing but a line break passes as a name.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    auto b = std::find_if_not(s.begin(), s.end(), blank);
    // `base()` of the reverse search points one past the last kept character, the end a range
    // needs: " Warm " gives "Warm".
    auto e = std::find_if_not(s.rbegin(), s.rend(), blank).base();
    // For a name of blanks alone `b` runs to the end and `e` back to the start, so the test also
    // keeps the string from being built on a reversed range.
    return b < e ? std::string(b, e) : std::string();
}

}  // namespace

// False without an open photo, silently, and false with a toast when the store fails. The list in
// the model is untouched either way, so a later call tries again with the same snapshots.
bool SnapshotsModel::saveSnapshots() {
    auto url = m_.currentURL();
    if (!url) return false;
    if (SnapshotStore::save(snapshots(), *url)) return true;
    m_.showToast("Couldn't save the snapshots of this photo; they are kept while it is open.");
    return false;
}

// Hands out a copy, so it outlives a replacement of the list. The thumbnail task also uses it to
// ask whether a snapshot still exists.
std::optional<GradeSnapshot> SnapshotsModel::snapshot(const Uuid& id) const {
    for (const auto& s : snapshots())
        if (s.id == id) return s;
    return std::nullopt;
}

// Works only outside a mix, where the edit is a half-blended state. `kind` tells repeated actions
// apart when the wording of `before` is not enough; without it `before` serves as the kind.
void SnapshotsModel::autoSnapshot(const std::string& before, const std::optional<std::string>& kind) {
    // Logged ahead of the early returns, so the log names the last request even when no snapshot
    // came of it.
    m_.requestLog().lastAutoSnapshot = "Before " + before;
    if (!m_.currentURL() || mixing()) return;
    m_.editModel().commit();
    // The edit the last automatic action left behind, with its kind: the skip rule weighs them
    // against the edit and kind of this request.
    std::optional<std::pair<EditSettings, std::string>> last;
    if (m_.afterAutoAction()) last.emplace(m_.afterAutoAction()->settings, m_.afterAutoAction()->kind);
    if (autoSnapshotSkip(m_.settings(), kind.value_or(before), last, snapshots()) != AutoSkip::none) return;
    auto list = snapshots();
    list.push_back(makeSnapshot("Before " + before, m_.settings(), SnapshotKind::automatic));
    // Trimmed after the new one is appended, so it counts towards the limit too. The pictures of
    // the dropped ones go with them, or the map would keep images no snapshot owns.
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

// Keeps the edit under the next free name. The missing kind marks it as the user's own, unlike
// those `autoSnapshot` makes.
void SnapshotsModel::takeSnapshot() {
    if (!m_.currentURL()) return;
    m_.editModel().commit();
    auto list = snapshots();
    // Taken from the list before the new snapshot joins it.
    std::string name = nextSnapshotName(list);
    list.push_back(makeSnapshot(name, m_.settings(), std::nullopt));
    setSnapshots(std::move(list));
    bool saved = saveSnapshots();
    refreshSnapshotThumbs();
    // Only on success: otherwise this message would follow the one `saveSnapshots` shows for a
    // failed write.
    if (saved) m_.showToast("Saved " + curlySnapshots(name));
}

void SnapshotsModel::deleteSnapshot(const GradeSnapshot& given) {
    const GradeSnapshot gone = given;  // the caller's may be an element of the list replaced here
    if (!m_.currentURL()) return;
    // A mix with this snapshot ends first, keeping the blended edit; a mix with another one goes
    // on.
    if (mixing() && mixing()->id == gone.id) endMix();
    auto list = snapshots();
    std::erase_if(list, [&](const GradeSnapshot& s) { return s.id == gone.id; });
    setSnapshots(std::move(list));
    auto thumbs = snapshotThumbs();
    thumbs.erase(gone.id);
    setSnapshotThumbs(std::move(thumbs));
    saveSnapshots();
}

// A blank name leaves the old one standing. The snapshot is found again by its id, since the
// caller's copy may be older than the list; one deleted meanwhile is ignored.
void SnapshotsModel::renameSnapshot(const GradeSnapshot& renamed, const std::string& name) {
    std::string trimmed = trimmedNameSnapshots(name);
    if (trimmed.empty() || !m_.currentURL()) return;
    auto list = snapshots();
    auto it = std::find_if(list.begin(), list.end(), [&](const GradeSnapshot& s) { return s.id == renamed.id; });
    if (it == list.end()) return;
    it->name = trimmed;
    setSnapshots(std::move(list));
    saveSnapshots();
}

// Shows the snapshot's settings as a preview without touching the edit; none takes the preview
// away. During a mix the preview stays with the mix.
void SnapshotsModel::hoverSnapshot(const std::optional<GradeSnapshot>& hovered) {
    if (mixing()) return;
    m_.setPreviewSettings(hovered ? std::optional(hovered->settings()) : std::nullopt);
}

// Replaces the edit by what `goBackEdit` makes of it and the snapshot. Unlike `goBack` it keeps no
// automatic snapshot, records no automatic action and shows no toast.
void SnapshotsModel::applySnapshot(const GradeSnapshot& given) {
    const GradeSnapshot applied = given;  // the caller's may be an element of a list replaced below
    m_.setPreviewSettings(std::nullopt);
    endMix();
    // `endMix` commits only when a mix was running, so pending changes are committed here in any
    // case, before the new settings arrive.
    m_.editModel().commit();
    m_.setSettings(goBackEdit(m_.settings(), applied));
    m_.editModel().commit();
    m_.colourModel().setSelectedPinID(std::nullopt);
}

// The edit of this moment becomes the base that `setMix` blends from and `cancelMix` returns to,
// so it is read after the preview is gone and pending changes are committed. The amount is set
// directly, not through `setMix`: at 0 there is nothing to blend yet.
void SnapshotsModel::startMix(const GradeSnapshot& with) {
    m_.setPreviewSettings(std::nullopt);
    m_.editModel().commit();
    setMixBase(m_.settings());
    setMixing(with);
    setMixGroups(std::nullopt);
    setMixAmount(0);
}

// `amount` is in percent: 25 blends with a weight of 0.25. Each call starts from the base and not
// from the current edit, so moving the slider to 80 and back to 25 gives the same result as going
// to 25 at once. Nothing is committed here; `endMix` does that for the whole mix.
void SnapshotsModel::setMix(double amount) {
    setMixAmount(amount);
    if (!mixBase() || !mixing()) return;
    EditSettings blended = blend(*mixBase(), mixing()->settings(), amount / 100);
    // With groups chosen, only those take the blended values and the rest come from the base.
    if (mixGroups()) blended = merging(*mixBase(), blended, *mixGroups(), false);
    // A mix blends the grade; the photo keeps the crop it has now.
    if (!mixGroups() || !mixGroups()->count(EditGroup::crop)) blended.crop = mixBase()->crop;
    m_.setSettings(std::move(blended));
}

// Keeps the blended edit and commits it. Does nothing without a mix, so callers need not ask
// first.
void SnapshotsModel::endMix() {
    if (!mixing()) return;
    setMixing(std::nullopt);
    setMixBase(std::nullopt);
    setMixGroups(std::nullopt);
    m_.editModel().commit();
}

void SnapshotsModel::cancelMix() {
    if (!mixBase()) {
        endMix();
        return;
    }
    // Copied out first, because the base is cleared before it is put back as the edit.
    EditSettings base = *mixBase();
    setMixing(std::nullopt);
    setMixBase(std::nullopt);
    setMixGroups(std::nullopt);
    m_.setSettings(std::move(base));
    m_.editModel().commit();
}

// Works as a switch: asking again for the snapshot already compared, or for none, turns compare
// off and goes back to comparing with the original. Another snapshot takes the place of the
// present one.
void SnapshotsModel::compare(const std::optional<GradeSnapshot>& with) {
    if (!with || (m_.compare() && m_.compareSnapshotID() == with->id)) {
        m_.setCompare(false);
        m_.setCompareSnapshotID(std::nullopt);
        m_.setCompareMode(CompareMode::original);
        m_.renderModel().requestRender();
        return;
    }
    setCompareSnapshot(with->id);
}

// The clipboard gets all the settings, but its groups leave out the crop, so the photo pasted onto
// is meant to keep its own.
void SnapshotsModel::copySnapshot(const GradeSnapshot& copied) {
    m_.setClipboard(copied.settings());
    m_.setClipboardGroups(everythingButCrop());
    m_.showToast("Copied " + curlySnapshots(copied.name) + ": paste it onto any photo (Ctrl+Shift+V)");
}

// Writes straight to the stores of the other selected photos. The open photo is left out, as its
// edit lives in the model; `applySnapshot` is the way for that one.
void SnapshotsModel::applySnapshotToSelection(const GradeSnapshot& applied) {
    auto current = m_.currentURL();
    std::vector<QUrl> targets;
    for (const auto& url : m_.selection())
        if (!current || url != *current) targets.push_back(url);
    if (targets.empty()) {
        m_.showToast("Ctrl-click other photos in the strip first");
        return;
    }
    const EditSettings given = applied.settings();
    const std::string from = current ? fileOnly(*current).fileName().toStdString() : "another photo";
    // Collected in a copy and set once after the loop, so listeners see one change however many
    // photos there are.
    UrlSet edited = m_.editedURLs();
    std::size_t failed = 0;
    for (const auto& url : targets) {
        // A photo with no stored edit starts from fresh settings.
        EditSettings old = EditStore::load(url).value_or(EditSettings());
        // An untouched edit holds nothing to go back to, so it gets no snapshot.
        if (!(old == EditSettings::defaults())) {
            // The photo's own list; a damaged file is set aside by the store before it writes.
            auto list = SnapshotStore::load(url);
            list.push_back(makeSnapshot("Before " + curlySnapshots(applied.name) + " from " + from, old, SnapshotKind::automatic));
            // The snapshot is the only way back to the old edit: without it the edit stays.
            if (!SnapshotStore::save(list, url)) {
                ++failed;
                continue;
            }
        }
        // Merged into the photo's old edit, which keeps its own crop.
        if (!EditStore::save(merging(old, given, everythingButCrop(), false), url)) {
            ++failed;
            continue;
        }
        edited.insert(url);
    }
    m_.setEditedURLs(std::move(edited));
    m_.photosModel().refreshStripThumbs(targets);
    // With 5 targets and 2 failures the toast reads: “Warm” on 3 other photos; 2 couldn't be
    // changed.
    const std::size_t n = targets.size() - failed;
    std::string toast = curlySnapshots(applied.name) + " on " + std::to_string(n) + " other photo" + (n == 1 ? "" : "s");
    if (failed > 0) toast += "; " + std::to_string(failed) + " couldn't be changed";
    m_.showToast(toast);
}

// The automatic snapshot is asked for first, while the edit still is what the user is leaving.
void SnapshotsModel::goBack(const GradeSnapshot& given) {
    const GradeSnapshot target = given;  // the automatic snapshot replaces the list it may be in
    autoSnapshot("going back");
    m_.setPreviewSettings(std::nullopt);
    endMix();
    m_.editModel().commit();
    m_.setSettings(goBackEdit(m_.settings(), target));
    m_.editModel().commit();
    m_.colourModel().setSelectedPinID(std::nullopt);
    m_.editModel().commit();
    // Recorded after the commits, so it holds the edit as this step left it. The kind is the text
    // given to `autoSnapshot` above, which lets the next request recognise a repeat.
    m_.setAfterAutoAction(AutoAction{m_.settings(), "going back"});
    m_.showToast("Back to " + curlySnapshots(target.name) + " (Ctrl+Z undoes it)");
}

std::vector<EditGroup> SnapshotsModel::snapshotDifferences(const GradeSnapshot& s) const {
    // The namespace is needed: inside the class the bare name finds this method and hides the free
    // function.
    return k58::snapshotDifferences(m_.settings(), s);
}

// Like `goBack`, but only the given groups come from the snapshot and the selected pin stays. No
// groups means nothing to do, not everything.
void SnapshotsModel::restore(const GroupSet& groups, const GradeSnapshot& given) {
    const GradeSnapshot from = given;  // the automatic snapshot replaces the list it may be in
    if (groups.empty()) return;
    // One label for the snapshot's name, the recorded kind and the toast; the first two must agree
    // for a repeat to be recognised.
    const std::string label = restoreLabel(groups);
    autoSnapshot("bringing back " + label);
    m_.setPreviewSettings(std::nullopt);
    endMix();
    m_.editModel().commit();
    m_.setSettings(merging(m_.settings(), from.settings(), groups, false));
    m_.editModel().commit();
    m_.setAfterAutoAction(AutoAction{m_.settings(), "bringing back " + label});
    m_.showToast("Brought back " + label + " from " + curlySnapshots(from.name));
}

void SnapshotsModel::toggleSnapshots() {
    m_.setShowSnapshots(!m_.showSnapshots());
    // Closing stops here. Opening also brings up the column the snapshots sit in, and draws the
    // missing pictures.
    if (!m_.showSnapshots()) return;
    if (m_.layout() == WindowLayout::compact) m_.setCompactShowsLook(true);
    else if (!m_.showLookColumn()) m_.setShowLookColumn(true);
    refreshSnapshotThumbs();
}

// Renders the tile of the current edit and those of snapshots without a picture. Each call cancels
// the one before, so only the latest request delivers.
void SnapshotsModel::refreshSnapshotThumbs() {
    ++m_.requestLog().snapshotThumbs;
    snapshotThumbTask().cancel();
    // During a drag the pictures wait for its release: they would take the preview's cores.
    if (m_.sliderHeld()) {
        m_.parts().snapshotThumbs.start();
        return;
    }
    if (!m_.proxy() || !m_.info()) return;
    // Stored before the work starts, so the next call can cancel it; both lambdas below hold the
    // same handle.
    TaskHandle task = TaskHandle::make();
    setSnapshotThumbTask(task);
    struct Job {
        std::optional<Uuid> id;  // none: the current edit
        EditSettings settings;
        std::optional<Look> look;
    };
    // The current edit, then only the snapshots without a picture: a snapshot never changes.
    std::vector<Job> jobs{{std::nullopt, m_.settings(), m_.look(m_.settings().lookID)}};
    for (const auto& s : snapshots()) {
        if (snapshotThumbs().count(s.id)) continue;
        EditSettings e = s.settings();
        jobs.push_back({s.id, e, m_.look(e.lookID)});
    }
    struct Thumbs {
        IdImageMap snapshots;
        QImage current;
    };
    // Compared again on arrival: a different token means another photo was loaded meanwhile, and
    // these pictures are not its own.
    const LoadToken token = m_.loadToken();
    QPointer<ModelState> self(&m_);
    // The first lambda captures its inputs and never `self`, so the rendering does not reach into
    // the model. The second one puts the pictures in.
    m_.scheduler().run<Thumbs>(
        TaskPriority::utility,
        [engine = m_.engine(), proxy = m_.proxy(), info = *m_.info(), decoded = m_.proxyDecoded(), jobs = std::move(jobs), task,
         subject = m_.masksModel().subjectMask(), sky = m_.masksModel().skyMask()] {
            Thumbs out;
            // Twice the tile's edge for sharp tiles on dense screens, but never the whole proxy.
            const Image small = Offscreen::bake(Decoding::scaled(*proxy, 2 * snapshotThumbEdge));
            // The window's subject and sky, refined once on the small picture for every tile: an
            // edit on either shows in its tile (a mask's arrival renders the tiles again).
            const ImageRef smallSubject = subject ? engine_calls::refinedMask(*engine, *subject, small, 0.005) : nullptr;
            const ImageRef smallSky = sky ? engine_calls::refinedMask(*engine, *sky, small, 0.005) : nullptr;
            for (const auto& job : jobs) {
                // Asked between tiles; a partial result is harmless, since the second lambda drops
                // everything of a cancelled task.
                if (task.isCancelled()) break;
                ProcessOptions options;
                options.stage.raw = RenderStage::crop | RenderStage::effects;
                if (smallSubject) options.mask = *smallSubject;
                if (smallSky) options.sky = *smallSky;
                auto rendered = engine->process(small, job.settings,
                                                engine->cubes(job.settings, job.look ? &*job.look : nullptr, nullptr),
                                                info, decoded, options);
                // A tile that fails is left out and the others go on. Its snapshot still has no
                // picture, so the next refresh tries it again.
                if (!rendered) continue;
                auto image = Offscreen::render(*rendered);
                if (!image) continue;
                if (job.id) out.snapshots[*job.id] = std::move(*image);
                else out.current = std::move(*image);
            }
            return out;
        },
        [self, task, token](TaskResult<Thumbs> done) {
            if (!self || task.isCancelled() || self->loadToken() != token || !done.value) return;
            if (!done.value->snapshots.empty()) {
                // Starts from the pictures there are now, not those at the start, and skips
                // snapshots deleted during the rendering.
                IdImageMap thumbs = self->snapshotsModel().snapshotThumbs();
                for (auto& [id, image] : done.value->snapshots)
                    if (self->snapshotsModel().snapshot(id)) thumbs[id] = std::move(image);
                self->snapshotsModel().setSnapshotThumbs(std::move(thumbs));
            }
            // A failed render of the current edit leaves the former tile in place.
            if (!done.value->current.isNull()) self->snapshotsModel().setCurrentThumb(std::move(done.value->current));
        });
}

}  // namespace k58
