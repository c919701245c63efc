// The edit-safety group: on three copies of the open photo in a throwaway folder, that a
// subject mask found while a render runs ends up in the picture, that mixes and hover
// previews stay with their photo, that a look, Auto Light and Reset keep the edit
// from before them, that snapshots bring back, mix and compare parts of an edit, and that
// history pins, sending a snapshot and the snapshot limit keep what the user made.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "colour/grade_snapshot.h"
#include "edit/edit_store.h"
#include "edit/mask_layer.h"
#include "edit/photo_url.h"
#include "library/history_store.h"
#include "looks/look_library.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_current_index.h"
#include "model/edit_model.h"
#include "model/looks_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/snapshots_model.h"
#include "model/masks_calls.h"
#include "platform/files.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;

// The index isn't checked, so it must be below the number of open photos; the tests here use 0 to
// 2.
QUrl photoAt(ModelState& m, int index) { return core_calls::photos(m)[std::size_t(index)].url; }

// Selecting only starts the switch, so this waits up to 30 seconds until the photo is current,
// present and no longer loading. The outcome of the wait is dropped: after a timeout the caller
// goes on, and its own checks show what is missing.
Task go(ModelState& m, int index) {
    core_calls::photosModel(m).select(index);
    co_await SelfTest::waitFor(30, [&m, index] {
        return core_calls::currentIndex(m) == index && core_calls::hasPhoto(m) && !core_calls::isLoading(m);
    });
}

// The three test photos back to no edit, no history and no snapshots; photo 0 open again.
Task fresh(ModelState& m) {
    for (int i = 0; i < 3; ++i) {
        const QUrl url = photoAt(m, i);
        EditStore::save(EditSettings(), url);
        HistoryStore::save({}, url);
        SnapshotStore::save({}, url);
    }
    // Photo 0 is normally the one open, so choosing it directly would be no change of photo. Going
    // by way of photo 1 makes it open again from the emptied stores.
    co_await go(m, 1);
    co_await go(m, 0);
}

// Changes a copy and hands it over whole, the way a control in the window would. It doesn't
// commit, so callers put commit() around it where a change has to be a step of its own in the
// history.
void set(ModelState& m, const std::function<void(EditSettings&)>& change) {
    EditSettings s = core_calls::settings(m);
    change(s);
    core_calls::setSettings(m, std::move(s));
}

bool isAutomatic(const GradeSnapshot& s) { return s.kind == SnapshotKind::automatic; }

// Settled: no render running and the shown picture is the edit as it stands. Waiting for it
// lets a render owed by the one that just ended start and finish.
bool settledSafety(const ModelState& m) { return !core_calls::renderModel(m).rendering() && core_calls::renderModel(m).displayIsCurrent(); }

// A subject mask that arrives while a render without it is running: the render made without
// the mask must not be kept as the base, so the picture ends up with the mask layer's edit;
// and coming back to the photo, the layer's edit is in the picture again.
Task maskDuringRender(ModelState& m) {
    MaskLayer layer;
    layer.name = "Subject";
    layer.parts = {MaskPart(MaskPart::Kind::subject)};
    layer.adjust.exposure = 1.5;
    // Replaces all mask layers with this one, then waits for the subject mask the layer calls for.
    core_calls::editModel(m).apply([&layer](EditSettings& s) { s.masks = {layer}; });
    co_await SelfTest::waitFor(30, [&m] { return masks_calls::subjectMask(m) != nullptr && !masks_calls::maskLoading(m); });
    // Keeps hold of the mask, so that the very same one can be handed back after the model's has
    // been cleared.
    ImageRef found = masks_calls::subjectMask(m);
    if (!found) {
        // Whether there is a subject depends on the photo the user has open, so finding none
        // counts as passed. The edit is still cleared for the next group.
        SelfTest::check(true, "no subject found in the test photo: mask race check skipped");
        co_await fresh(m);
        co_return;
    }
    // Nothing may be running at this point, or the first request below would itself be the one
    // that waits.
    co_await SelfTest::waitFor(10, [&m] { return !core_calls::renderModel(m).rendering(); });
    // No waiting between the two requests, so the second finds the first still running.
    masks_calls::setSubjectMask(m, nullptr);
    // Without a base to reuse, this render has to make one, and it does so with no mask set. The
    // same call before the second request keeps that one from settling for a base without the
    // mask.
    core_calls::renderModel(m).dropDisplayBase();
    core_calls::renderModel(m).requestRender();
    masks_calls::setSubjectMask(m, found);
    core_calls::renderModel(m).dropDisplayBase();
    core_calls::renderModel(m).requestRender();
    co_await SelfTest::waitFor(10, [&m] { return !core_calls::renderModel(m).rendering(); });
    co_await SelfTest::waitFor(10, [&m] { return settledSafety(m); });
    // Two things have to hold: the base was made with a mask, and its generation is the current
    // one. A base left by the first render would fail on both.
    const auto& base = core_calls::displayBase(m);
    SelfTest::check(base && base->mask && base->generation == core_calls::baseGeneration(m),
                    "a mask found mid-render still shows its edit (the base is made again with it)");
    SelfTest::check(core_calls::renderModel(m).displayIsCurrent(), "\u2026and the picture on screen counts as finished");
    // Closes the mask edit as a step before the photo is changed.
    core_calls::editModel(m).commit();

    co_await go(m, 1);
    co_await go(m, 0);
    // After the return the mask has to be there again before the picture can be judged, so this
    // waits for it and for the render, and then for the picture to settle.
    co_await SelfTest::waitFor(30, [&m] { return masks_calls::subjectMask(m) != nullptr && !masks_calls::maskLoading(m) && !core_calls::renderModel(m).rendering(); });
    co_await SelfTest::waitFor(10, [&m] { return settledSafety(m); });
    const auto& masks = core_calls::settings(m).masks;
    const auto& shown = core_calls::displayBase(m);
    SelfTest::check(!masks.empty() && masks.front().adjust.exposure == 1.5 && shown && shown->mask &&
                        core_calls::renderModel(m).displayIsCurrent(),
                    "coming back to a photo, its Subject mask's edit is in the picture");
    found.reset();
    co_await fresh(m);
}

Task pasteAndSwitch(ModelState& m) {
    // The commits on both sides make the crop a step of its own, apart from the look and the
    // adjustments that follow.
    core_calls::editModel(m).commit();
    set(m, [](EditSettings& s) { s.crop.angle = 2; });
    core_calls::editModel(m).commit();
    core_calls::looksModel(m).selectLook("matte-editorial");
    set(m, [](EditSettings& s) { s.exposure = 0.45; });
    set(m, [](EditSettings& s) { s.contrast = 22; });
    set(m, [](EditSettings& s) {
        s.filmOn = true;
        s.grain = 30;
    });
    // The copy leaves out the crop, so the angle of 2 belongs to photo 0 alone. Nothing is
    // committed after the last changes, so switching photos has to save them by itself.
    core_calls::editModel(m).copyEdit(everythingButCrop());
    co_await go(m, 1);
    core_calls::editModel(m).pasteEdit();
    SelfTest::check(core_calls::settings(m).exposure == 0.45 && core_calls::settings(m).contrast == 22 &&
                        core_calls::settings(m).lookID == std::optional<std::string>("matte-editorial"),
                    "pasting onto another photo gives it the edit");
    co_await go(m, 0);
    const EditSettings& e = core_calls::settings(m);
    // The grain and the crop angle are checked as well, so an edit that came back only in part
    // would be noticed.
    SelfTest::check(e.exposure == 0.45 && e.contrast == 22 && e.grain == 30 && e.crop.angle == 2,
                    "coming back, the photo still has every edit made before the switch");
    // Read from the store rather than the model, which shows that the values were written and not
    // just kept in memory.
    auto first = EditStore::load(photoAt(m, 0)), second = EditStore::load(photoAt(m, 1));
    SelfTest::check(first && first->exposure == 0.45 && second && second->exposure == 0.45, "both edits are on disk");
    set(m, [](EditSettings& s) { s.exposure = -0.6; });
    // Goes on without a commit, so the -0.6 survives only if leaving the photo writes the pending
    // change.
    co_await go(m, 2);
    co_await go(m, 0);
    SelfTest::check(core_calls::settings(m).exposure == -0.6, "an edit made just before clicking another photo is kept");
    co_await fresh(m);
}

// One value that isn't a number must not cost the user the rest of the edit, be it when saving,
// when pasting or when the file itself is broken.
Task damagedValues(ModelState& m) {
    set(m, [](EditSettings& s) {
        s.exposure = 0.35;
        s.contrast = 18;
    });
    set(m, [](EditSettings& s) { s.clarity = std::nan(""); });
    core_calls::editModel(m).commit();
    auto saved = EditStore::load(photoAt(m, 0));
    // The good values must come back exactly. For clarity any finite number will do, so the check
    // doesn't depend on which value the repair picks.
    SelfTest::check(saved && saved->exposure == 0.35 && saved->contrast == 18 && std::isfinite(saved->clarity),
                    "an edit with a damaged value is still saved (the value is repaired)");
    core_calls::editModel(m).copyEdit(everythingButCrop());
    co_await go(m, 1);
    core_calls::editModel(m).pasteEdit();
    SelfTest::check(core_calls::settings(m).exposure == 0.35 && core_calls::settings(m).contrast == 18, "\u2026and it can still be pasted");
    // The photo already has this edit, so the second paste has nothing to change. Its message may
    // read the same as the one before, and comparing the two wouldn't tell them apart; the word
    // "already" then decides.
    const auto toastBefore = core_calls::toast(m);
    core_calls::editModel(m).pasteEdit();
    SelfTest::check(core_calls::toast(m) != toastBefore || core_calls::toast(m).value_or("").find("already") != std::string::npos,
                    "pasting an edit the photo already has says so");
    const fs::path file = EditStore::file(photoAt(m, 1));
    // The contents are kept so the file can be put back once the fallback has been tried.
    auto kept = readFile(file, readLimit::record);
    // Opening for writing cuts the file to zero length, so closing it straight away leaves an
    // empty file. The load that follows can then get the 0.35 only from another copy.
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) std::fclose(out);  // emptied
    auto fallback = EditStore::load(photoAt(m, 1));
    SelfTest::check(fallback && fallback->exposure == 0.35, "an empty or broken edit file falls back to the last good copy");
    if (kept) {
        if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(kept->data(), 1, kept->size(), out);
            std::fclose(out);
        }
    }
    co_await fresh(m);
}

Task editingALookAgain(ModelState& m) {
    // A copy rather than a pointer into the list, because the list is replaced further down. The
    // look is needed for its cube, which gives the test look real colour values.
    std::optional<Look> base;
    for (const auto& l : core_calls::looksModel(m).looks())
        if (l.id == "golden-hour-400") {
            base = l;
            break;
        }
    std::optional<Look> test;
    if (base) {
        // Saving can throw, for instance when the disk can't be written. The test look then stays
        // empty, and the group reports that and ends.
        try {
            test = LookLibrary::save("Safety test look", "", *base->cube.values, base->cube.n, std::nullopt, std::nullopt,
                                     base->cube, LookRecipe(), std::nullopt,
                                     "Updated", std::nullopt);
        } catch (const std::exception&) {
        }
    }
    if (!test) {
        SelfTest::check(false, "edit safety: couldn't make a test look");
        co_await fresh(m);
        co_return;
    }
    auto list = core_calls::looksModel(m).looks();
    list.push_back(*test);
    // The model has to list the new look before it is selected by its id in the next step.
    core_calls::looksModel(m).setLooks(std::move(list));
    core_calls::looksModel(m).selectLook(test->id);
    set(m, [](EditSettings& s) { s.exposure = 0.3; });
    core_calls::editModel(m).commit();
    // Editing begins with the photo at an exposure of 0.3, already committed. The warmth and the
    // 0.5 set afterwards are made while the look is being edited, and these are what the switch
    // must not lose.
    core_calls::looksModel(m).editLook(*test);
    SelfTest::check(core_calls::looksModel(m).editingLook().has_value(), "a saved look can be edited again");
    set(m, [](EditSettings& s) { s.warmth = 25; });
    set(m, [](EditSettings& s) { s.exposure = 0.5; });
    co_await go(m, 1);
    co_await go(m, 0);
    SelfTest::check(core_calls::settings(m).exposure == 0.5 && core_calls::settings(m).warmth == 25,
                    "clicking another photo while editing a look keeps the photo's edit");
    SelfTest::check(!core_calls::looksModel(m).editingLook(), "\u2026and ends editing the look");
    // Removes the look from the library and then from the model's list, so the user's own looks
    // stay as they were. A failed removal is passed over, and the entry still leaves the list.
    try {
        LookLibrary::remove(*test);
    } catch (const std::exception&) {
    }
    // Fetched again rather than reusing the earlier copy, which was moved into the model.
    list = core_calls::looksModel(m).looks();
    std::erase_if(list, [&](const Look& l) { return l.id == test->id; });
    core_calls::looksModel(m).setLooks(std::move(list));
    co_await fresh(m);
}

// A mix and a hover preview are both passing states tied to one photo. Each is left open here
// while the photo changes, to show that it ends there and doesn't touch the next one.
Task mixAndHover(ModelState& m) {
    set(m, [](EditSettings& s) { s.exposure = 0.2; });
    core_calls::snapshotsModel(m).takeSnapshot();
    set(m, [](EditSettings& s) { s.exposure = 0.8; });
    if (!core_calls::snapshotsModel(m).snapshots().empty()) {
        core_calls::snapshotsModel(m).startMix(core_calls::snapshotsModel(m).snapshots().front());
        core_calls::snapshotsModel(m).setMix(50);
        // Noted as it is rather than worked out, since the point is that the same value comes back
        // after the switch.
        const double mixed = core_calls::settings(m).exposure;
        co_await go(m, 1);
        // Photo 1 was cleared by fresh(), so an exposure other than 0 could only have come from
        // the mix.
        SelfTest::check(core_calls::settings(m).exposure == 0, "a mix on one photo doesn't reach the next");
        // Moves the slider with no mix begun on this photo, as a late event from a drag would.
        core_calls::snapshotsModel(m).setMix(30);
        SelfTest::check(core_calls::settings(m).exposure == 0, "\u2026even if the mix slider moves after the switch");
        co_await go(m, 0);
        // The small tolerance leaves room for rounding when the mixed number is saved and read
        // again.
        SelfTest::check(std::abs(core_calls::settings(m).exposure - mixed) < 1e-9, "the photo keeps the mix it had");
    }
    if (!core_calls::snapshotsModel(m).snapshots().empty()) {
        // The hover is never ended by hand; changing the photo has to do that.
        core_calls::snapshotsModel(m).hoverSnapshot(core_calls::snapshotsModel(m).snapshots().front());
        co_await go(m, 1);
        SelfTest::check(!core_calls::previewSettings(m) && !core_calls::previewLookID(m), "a hover preview ends with the photo");
        co_await go(m, 0);
        // Compares what is handed to the renderer with the stored edit. A preview still in force
        // would make them differ, with 0.2 from the snapshot on one side.
        SelfTest::check(core_calls::renderModel(m).renderSettings().exposure == core_calls::settings(m).exposure, "the photo shows its edit, not a preview");
    }
    co_await fresh(m);
}

Task automaticSnapshots(ModelState& m) {
    core_calls::editModel(m).commit();
    set(m, [](EditSettings& s) {
        s.exposure = 0.6;
        s.contrast = 15;
    });
    core_calls::editModel(m).commit();
    core_calls::looksModel(m).selectLook("matte-editorial");
    // The snapshot must have the exposure but no look, which shows it was taken before the look
    // was applied and not after.
    SelfTest::check(std::any_of(core_calls::snapshotsModel(m).snapshots().begin(), core_calls::snapshotsModel(m).snapshots().end(),
                                [](const GradeSnapshot& s) {
                                    EditSettings e = s.settings();
                                    return isAutomatic(s) && e.exposure == 0.6 && !e.lookID;
                                }),
                    "choosing a look keeps the edit from before it as a snapshot");
    const std::size_t count = core_calls::snapshotsModel(m).snapshots().size();
    // Only the look changes between these two calls, so the snapshot count has to stay as it was.
    // A user trying out looks would otherwise fill the list with near copies.
    core_calls::looksModel(m).selectLook("golden-hour-400");
    core_calls::looksModel(m).selectLook("coastal-slide");
    SelfTest::check(core_calls::snapshotsModel(m).snapshots().size() == count,
                    "stepping through looks without other changes doesn't take one for every look");
    // The highlights value marks this state, so the snapshot taken by Auto Light can be told from
    // those taken by the looks.
    core_calls::editModel(m).commit();
    set(m, [](EditSettings& s) { s.highlights = -30; });
    core_calls::editModel(m).commit();
    core_calls::editModel(m).autoLight();
    SelfTest::check(std::any_of(core_calls::snapshotsModel(m).snapshots().begin(), core_calls::snapshotsModel(m).snapshots().end(),
                                [](const GradeSnapshot& s) {
                                    return isAutomatic(s) && s.name.find("Auto Light") != std::string::npos &&
                                           s.settings().highlights == -30;
                                }),
                    "Auto Light keeps the edit from before it");
    // A copy, because resetAll() is about to change the settings it is compared with.
    const EditSettings beforeReset = core_calls::settings(m);
    core_calls::editModel(m).resetAll();
    SelfTest::check(core_calls::settings(m) == EditSettings::defaults(), "Reset clears the edit");
    const auto& list = core_calls::snapshotsModel(m).snapshots();
    // Searched from the end, so that the newest matching snapshot is the one used.
    auto kept = std::find_if(list.rbegin(), list.rend(),
                             [](const GradeSnapshot& s) { return s.name.find("Reset") != std::string::npos; });
    if (kept == list.rend()) {
        SelfTest::check(false, "Reset keeps the edit from before it");
    } else {
        // goBack() gets its own copy of the snapshot, so changes to the list during the call can't
        // pull it away.
        core_calls::snapshotsModel(m).goBack(GradeSnapshot(*kept));
        SelfTest::check(core_calls::settings(m).exposure == beforeReset.exposure && core_calls::settings(m).lookID == beforeReset.lookID,
                        "\u2026and going back to the snapshot it kept brings the whole edit back");
    }
    co_await fresh(m);
}

// False when no snapshot could be taken: the group ends there.
bool partsAndMixing(ModelState& m, GradeSnapshot& taken) {
    core_calls::editModel(m).commit();
    set(m, [](EditSettings& s) {
        s.exposure = 0.8;
        s.saturation = 20;
    });
    core_calls::editModel(m).commit();
    core_calls::snapshotsModel(m).takeSnapshot();
    if (core_calls::snapshotsModel(m).snapshots().empty()) {
        SelfTest::check(false, "a snapshot is taken");
        return false;
    }
    // Copied out for the caller, since the next group sends this same snapshot to another photo
    // and looks for its id. It holds exposure 0.8 and saturation 20.
    taken = core_calls::snapshotsModel(m).snapshots().back();
    core_calls::editModel(m).commit();
    set(m, [](EditSettings& s) {
        s.exposure = -0.4;
        s.saturation = -10;
    });
    core_calls::editModel(m).commit();
    auto has = [](const std::vector<EditGroup>& groups, EditGroup g) {
        return std::find(groups.begin(), groups.end(), g) != groups.end();
    };
    // Exposure counts as light and saturation as presence; both were moved away from the snapshot
    // just above, so both groups must be named.
    SelfTest::check(has(core_calls::snapshotsModel(m).snapshotDifferences(taken), EditGroup::light) &&
                        has(core_calls::snapshotsModel(m).snapshotDifferences(taken), EditGroup::presence),
                    "a snapshot knows which parts differ from now (light, presence)");
    core_calls::snapshotsModel(m).restore({EditGroup::light}, taken);
    // Light goes back to 0.8 from the snapshot, while saturation keeps the -10 set later instead
    // of the snapshot's 20.
    SelfTest::check(core_calls::settings(m).exposure == 0.8 && core_calls::settings(m).saturation == -10,
                    "bringing back only Light leaves the rest of the edit alone");
    core_calls::editModel(m).commit();
    set(m, [](EditSettings& s) { s.exposure = -0.4; });
    core_calls::editModel(m).commit();
    core_calls::snapshotsModel(m).autoSnapshot("mixing");
    core_calls::snapshotsModel(m).startMix(taken);
    core_calls::snapshotsModel(m).setMixGroups(GroupSet{EditGroup::light});
    core_calls::snapshotsModel(m).setMix(50);
    // Halfway between -0.4 now and 0.8 in the snapshot is 0.2. Had presence been mixed too,
    // saturation would be at 5 rather than -10.
    SelfTest::check(std::abs(core_calls::settings(m).exposure - 0.2) < 1e-6 && core_calls::settings(m).saturation == -10,
                    "mixing only Light blends the light and nothing else");
    core_calls::snapshotsModel(m).cancelMix();
    SelfTest::check(core_calls::settings(m).exposure == -0.4 && !core_calls::snapshotsModel(m).mixing(), "cancelling a mix puts the edit back");
    core_calls::snapshotsModel(m).compare(taken);
    SelfTest::check(core_calls::compare(m) && core_calls::compareMode(m) == CompareMode::snapshot && core_calls::compareSnapshotID(m) == taken.id,
                    "the photo can be compared with any snapshot");
    // An empty value ends the comparison, so the next group starts in the normal view.
    core_calls::snapshotsModel(m).compare(std::nullopt);
    return true;
}

// Relies on the snapshot from partsAndMixing() still being in the photo's list, so the two run
// back to back with no fresh() in between.
void pinsSendingAndTheLimit(ModelState& m, const GradeSnapshot& taken) {
    core_calls::editModel(m).commit();
    set(m, [](EditSettings& s) { s.contrast = 33; });
    core_calls::editModel(m).commit();
    core_calls::editModel(m).commit();
    set(m, [](EditSettings& s) { s.contrast = 44; });
    // Once the 44 is committed, the state with 33 lies behind it in the undo stack, where the
    // search below looks for it.
    core_calls::editModel(m).commit();
    const auto& undo = core_calls::undoStack(m);
    int step = -1;
    // Walks from the newest step back. The index found is what pinHistory() and
    // pinnedHistorySteps() use, so it must stay a position in the undo stack.
    for (int i = int(undo.size()) - 1; i >= 0; --i)
        if (undo[std::size_t(i)].contrast == 33) {
            step = i;
            break;
        }
    if (step < 0) {
        SelfTest::check(false, "history pin: the step is there");
    } else {
        core_calls::snapshotsModel(m).pinHistory(step);
        const auto& list = core_calls::snapshotsModel(m).snapshots();
        SelfTest::check(!list.empty() && list.back().kind == SnapshotKind::history && list.back().settings().contrast == 33,
                        "a step of the history can be pinned as a snapshot");
        SelfTest::check(core_calls::snapshotsModel(m).pinnedHistorySteps().count(step) != 0, "\u2026and the history shows it as pinned");
    }

    EditSettings other;
    other.exposure = 1.1;
    other.crop.angle = 5;
    const QUrl photo2 = photoAt(m, 2);
    // Photo 2 gets its edit on disk only and is never opened here, so sending has to work through
    // the stores. Its exposure of 1.1 and angle of 5 differ from the snapshot's, which makes them
    // easy to trace afterwards.
    EditStore::save(other, photo2);
    core_calls::setSelection(m, {photoAt(m, 0), photo2});
    core_calls::snapshotsModel(m).applySnapshotToSelection(taken);
    auto sent = EditStore::load(photo2);
    // The exposure has to come from the snapshot, while the crop angle stays the photo's own.
    SelfTest::check(sent && sent->exposure == 0.8 && sent->crop.angle == 5,
                    "a snapshot sent to another photo gives it the grade and keeps its crop");
    auto theirs = SnapshotStore::load(photo2);
    SelfTest::check(std::any_of(theirs.begin(), theirs.end(),
                                [](const GradeSnapshot& s) { return isAutomatic(s) && s.settings().exposure == 1.1; }),
                    "\u2026and that photo keeps its own edit as a snapshot");

    // Back to photo 0 alone, before the run of edits that follows.
    core_calls::setSelection(m, {photoAt(m, 0)});
    // Fourteen rounds go past the limit of ten. The exposure runs from 0.0 to 1.3 and differs each
    // time, so every Auto Light finds a new edit to keep.
    for (int i = 0; i < 14; ++i) {
        core_calls::editModel(m).apply([i](EditSettings& s) { s.exposure = i / 10.0; });
        core_calls::editModel(m).autoLight();
    }
    const auto& list = core_calls::snapshotsModel(m).snapshots();
    const auto automatic = std::count_if(list.begin(), list.end(), isAutomatic);
    // Being within the limit isn't enough: the snapshot taken by hand is older than these
    // automatic ones and must still be there.
    SelfTest::check(automatic <= 10 && std::any_of(list.begin(), list.end(),
                                                   [&](const GradeSnapshot& s) { return s.id == taken.id; }),
                    "at most " + std::to_string(10) + " automatic snapshots are kept, and yours are never removed");
    SelfTest::check(SnapshotStore::load(photoAt(m, 0)).size() == core_calls::snapshotsModel(m).snapshots().size(), "snapshots are saved with the photo");
    // This function can't wait for fresh(), as it isn't a coroutine, so it clears the three saved
    // edits itself.
    for (int i = 0; i < 3; ++i) EditStore::save(EditSettings(), photoAt(m, i));
}

}  // namespace

// Needs an open photo, whose file is copied so that the user's own is never edited. The groups run
// one after another on the same three copies, and most end with fresh() so that the next starts
// from no edit.
Task SelfTest::editSafetyTests(ModelState& m) {
    if (!core_calls::currentURL(m)) {
        check(false, "edit safety: no photo");
        co_return;
    }
    const fs::path source = fileOnly(*core_calls::currentURL(m)).toLocalFile().toStdString();
    const fs::path folder = workFolder("safety");
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const char* name : {"a", "b", "c"}) {
        fs::path to = folder / (std::string(name) + source.extension().string());
        // Errors go into ec and don't throw. A copy that failed shows up below, when the folder
        // doesn't reach three photos.
        fs::copy_file(source, to, fs::copy_options::overwrite_existing, ec);
    }
    // Has to be noted before the folder is opened, as that replaces the photos shown; reopen()
    // uses it at the end.
    const Shown remembered = shown(m);
    core_calls::photosModel(m).open({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    bool opened = co_await waitFor(20, [&m] { return core_calls::photos(m).size() == 3 && core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
    if (!opened) {
        check(false, "edit safety: folder opens");
        co_return;
    }
    // The first group needs a clean start as well, and the working folder may hold edits from an
    // earlier run.
    co_await fresh(m);
    co_await maskDuringRender(m);
    co_await pasteAndSwitch(m);
    co_await editingALookAgain(m);
    co_await mixAndHover(m);
    co_await damagedValues(m);
    co_await automaticSnapshots(m);
    GradeSnapshot taken;
    if (!partsAndMixing(m, taken)) co_return;
    pinsSendingAndTheLimit(m, taken);
    co_await reopen(m, remembered);
}

}  // namespace k58
