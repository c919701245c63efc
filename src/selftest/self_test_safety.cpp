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
#include "model/model_state.h"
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

QUrl photoAt(ModelState& m, int index) { return m.photos()[std::size_t(index)].url; }

Task go(ModelState& m, int index) {
    m.photosModel().select(index);
    co_await SelfTest::waitFor(30, [&m, index] {
        return m.currentIndex() == index && m.hasPhoto() && !m.isLoading();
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
    co_await go(m, 1);
    co_await go(m, 0);
}

void set(ModelState& m, const std::function<void(EditSettings&)>& change) {
    EditSettings s = m.settings();
    change(s);
    m.setSettings(std::move(s));
}

bool isAutomatic(const GradeSnapshot& s) { return s.kind == SnapshotKind::automatic; }

// Settled: no render running and the shown picture is the edit as it stands. Waiting for it
// lets a render owed by the one that just ended start and finish.
bool settledSafety(const ModelState& m) { return !m.renderModel().rendering() && m.renderModel().displayIsCurrent(); }

// A subject mask that arrives while a render without it is running: the render made without
// the mask must not be kept as the base, so the picture ends up with the mask layer's edit;
// and coming back to the photo, the layer's edit is in the picture again.
Task maskDuringRender(ModelState& m) {
    MaskLayer layer;
    layer.name = "Subject";
    layer.parts = {MaskPart(MaskPart::Kind::subject)};
    layer.adjust.exposure = 1.5;
    m.editModel().apply([&layer](EditSettings& s) { s.masks = {layer}; });
    co_await SelfTest::waitFor(30, [&m] { return masks_calls::subjectMask(m) != nullptr && !masks_calls::maskLoading(m); });
    ImageRef found = masks_calls::subjectMask(m);
    if (!found) {
        SelfTest::check(true, "no subject found in the test photo: mask race check skipped");
        co_await fresh(m);
        co_return;
    }
    co_await SelfTest::waitFor(10, [&m] { return !m.renderModel().rendering(); });
    // No waiting between the two requests, so the second finds the first still running.
    masks_calls::setSubjectMask(m, nullptr);
    m.renderModel().dropDisplayBase();
    m.renderModel().requestRender();
    masks_calls::setSubjectMask(m, found);
    m.renderModel().dropDisplayBase();
    m.renderModel().requestRender();
    co_await SelfTest::waitFor(10, [&m] { return !m.renderModel().rendering(); });
    co_await SelfTest::waitFor(10, [&m] { return settledSafety(m); });
    const auto& base = m.displayBase();
    SelfTest::check(base && base->mask && base->generation == m.baseGeneration(),
                    "a mask found mid-render still shows its edit (the base is made again with it)");
    SelfTest::check(m.renderModel().displayIsCurrent(), "\u2026and the picture on screen counts as finished");
    m.editModel().commit();

    co_await go(m, 1);
    co_await go(m, 0);
    co_await SelfTest::waitFor(30, [&m] { return masks_calls::subjectMask(m) != nullptr && !masks_calls::maskLoading(m) && !m.renderModel().rendering(); });
    co_await SelfTest::waitFor(10, [&m] { return settledSafety(m); });
    const auto& masks = m.settings().masks;
    const auto& shown = m.displayBase();
    SelfTest::check(!masks.empty() && masks.front().adjust.exposure == 1.5 && shown && shown->mask &&
                        m.renderModel().displayIsCurrent(),
                    "coming back to a photo, its Subject mask's edit is in the picture");
    found.reset();
    co_await fresh(m);
}

Task pasteAndSwitch(ModelState& m) {
    m.editModel().commit();
    set(m, [](EditSettings& s) { s.crop.angle = 2; });
    m.editModel().commit();
    m.looksModel().selectLook("matte-editorial");
    set(m, [](EditSettings& s) { s.exposure = 0.45; });
    set(m, [](EditSettings& s) { s.contrast = 22; });
    set(m, [](EditSettings& s) {
        s.filmOn = true;
        s.grain = 30;
    });
    m.editModel().copyEdit(everythingButCrop());
    co_await go(m, 1);
    m.editModel().pasteEdit();
    SelfTest::check(m.settings().exposure == 0.45 && m.settings().contrast == 22 &&
                        m.settings().lookID == std::optional<std::string>("matte-editorial"),
                    "pasting onto another photo gives it the edit");
    co_await go(m, 0);
    const EditSettings& e = m.settings();
    SelfTest::check(e.exposure == 0.45 && e.contrast == 22 && e.grain == 30 && e.crop.angle == 2,
                    "coming back, the photo still has every edit made before the switch");
    auto first = EditStore::load(photoAt(m, 0)), second = EditStore::load(photoAt(m, 1));
    SelfTest::check(first && first->exposure == 0.45 && second && second->exposure == 0.45, "both edits are on disk");
    set(m, [](EditSettings& s) { s.exposure = -0.6; });
    co_await go(m, 2);
    co_await go(m, 0);
    SelfTest::check(m.settings().exposure == -0.6, "an edit made just before clicking another photo is kept");
    co_await fresh(m);
}

Task damagedValues(ModelState& m) {
    set(m, [](EditSettings& s) {
        s.exposure = 0.35;
        s.contrast = 18;
    });
    set(m, [](EditSettings& s) { s.clarity = std::nan(""); });
    m.editModel().commit();
    auto saved = EditStore::load(photoAt(m, 0));
    SelfTest::check(saved && saved->exposure == 0.35 && saved->contrast == 18 && std::isfinite(saved->clarity),
                    "an edit with a damaged value is still saved (the value is repaired)");
    m.editModel().copyEdit(everythingButCrop());
    co_await go(m, 1);
    m.editModel().pasteEdit();
    SelfTest::check(m.settings().exposure == 0.35 && m.settings().contrast == 18, "\u2026and it can still be pasted");
    const auto toastBefore = m.toast();
    m.editModel().pasteEdit();
    SelfTest::check(m.toast() != toastBefore || m.toast().value_or("").find("already") != std::string::npos,
                    "pasting an edit the photo already has says so");
    const fs::path file = EditStore::file(photoAt(m, 1));
    auto kept = readFile(file, readLimit::record);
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
    std::optional<Look> base;
    for (const auto& l : m.looksModel().looks())
        if (l.id == "golden-hour-400") {
            base = l;
            break;
        }
    std::optional<Look> test;
    if (base) {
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
    auto list = m.looksModel().looks();
    list.push_back(*test);
    m.looksModel().setLooks(std::move(list));
    m.looksModel().selectLook(test->id);
    set(m, [](EditSettings& s) { s.exposure = 0.3; });
    m.editModel().commit();
    m.looksModel().editLook(*test);
    SelfTest::check(m.looksModel().editingLook().has_value(), "a saved look can be edited again");
    set(m, [](EditSettings& s) { s.warmth = 25; });
    set(m, [](EditSettings& s) { s.exposure = 0.5; });
    co_await go(m, 1);
    co_await go(m, 0);
    SelfTest::check(m.settings().exposure == 0.5 && m.settings().warmth == 25,
                    "clicking another photo while editing a look keeps the photo's edit");
    SelfTest::check(!m.looksModel().editingLook(), "\u2026and ends editing the look");
    try {
        LookLibrary::remove(*test);
    } catch (const std::exception&) {
    }
    list = m.looksModel().looks();
    std::erase_if(list, [&](const Look& l) { return l.id == test->id; });
    m.looksModel().setLooks(std::move(list));
    co_await fresh(m);
}

Task mixAndHover(ModelState& m) {
    set(m, [](EditSettings& s) { s.exposure = 0.2; });
    m.snapshotsModel().takeSnapshot();
    set(m, [](EditSettings& s) { s.exposure = 0.8; });
    if (!m.snapshotsModel().snapshots().empty()) {
        m.snapshotsModel().startMix(m.snapshotsModel().snapshots().front());
        m.snapshotsModel().setMix(50);
        const double mixed = m.settings().exposure;
        co_await go(m, 1);
        SelfTest::check(m.settings().exposure == 0, "a mix on one photo doesn't reach the next");
        m.snapshotsModel().setMix(30);
        SelfTest::check(m.settings().exposure == 0, "\u2026even if the mix slider moves after the switch");
        co_await go(m, 0);
        SelfTest::check(std::abs(m.settings().exposure - mixed) < 1e-9, "the photo keeps the mix it had");
    }
    if (!m.snapshotsModel().snapshots().empty()) {
        m.snapshotsModel().hoverSnapshot(m.snapshotsModel().snapshots().front());
        co_await go(m, 1);
        SelfTest::check(!m.previewSettings() && !m.previewLookID(), "a hover preview ends with the photo");
        co_await go(m, 0);
        SelfTest::check(m.renderModel().renderSettings().exposure == m.settings().exposure, "the photo shows its edit, not a preview");
    }
    co_await fresh(m);
}

Task automaticSnapshots(ModelState& m) {
    m.editModel().commit();
    set(m, [](EditSettings& s) {
        s.exposure = 0.6;
        s.contrast = 15;
    });
    m.editModel().commit();
    m.looksModel().selectLook("matte-editorial");
    SelfTest::check(std::any_of(m.snapshotsModel().snapshots().begin(), m.snapshotsModel().snapshots().end(),
                                [](const GradeSnapshot& s) {
                                    EditSettings e = s.settings();
                                    return isAutomatic(s) && e.exposure == 0.6 && !e.lookID;
                                }),
                    "choosing a look keeps the edit from before it as a snapshot");
    const std::size_t count = m.snapshotsModel().snapshots().size();
    m.looksModel().selectLook("golden-hour-400");
    m.looksModel().selectLook("coastal-slide");
    SelfTest::check(m.snapshotsModel().snapshots().size() == count,
                    "stepping through looks without other changes doesn't take one for every look");
    m.editModel().commit();
    set(m, [](EditSettings& s) { s.highlights = -30; });
    m.editModel().commit();
    m.editModel().autoLight();
    SelfTest::check(std::any_of(m.snapshotsModel().snapshots().begin(), m.snapshotsModel().snapshots().end(),
                                [](const GradeSnapshot& s) {
                                    return isAutomatic(s) && s.name.find("Auto Light") != std::string::npos &&
                                           s.settings().highlights == -30;
                                }),
                    "Auto Light keeps the edit from before it");
    const EditSettings beforeReset = m.settings();
    m.editModel().resetAll();
    SelfTest::check(m.settings() == EditSettings::defaults(), "Reset clears the edit");
    const auto& list = m.snapshotsModel().snapshots();
    auto kept = std::find_if(list.rbegin(), list.rend(),
                             [](const GradeSnapshot& s) { return s.name.find("Reset") != std::string::npos; });
    if (kept == list.rend()) {
        SelfTest::check(false, "Reset keeps the edit from before it");
    } else {
        m.snapshotsModel().goBack(GradeSnapshot(*kept));
        SelfTest::check(m.settings().exposure == beforeReset.exposure && m.settings().lookID == beforeReset.lookID,
                        "\u2026and going back to the snapshot it kept brings the whole edit back");
    }
    co_await fresh(m);
}

// False when no snapshot could be taken: the group ends there.
bool partsAndMixing(ModelState& m, GradeSnapshot& taken) {
    m.editModel().commit();
    set(m, [](EditSettings& s) {
        s.exposure = 0.8;
        s.saturation = 20;
    });
    m.editModel().commit();
    m.snapshotsModel().takeSnapshot();
    if (m.snapshotsModel().snapshots().empty()) {
        SelfTest::check(false, "a snapshot is taken");
        return false;
    }
    taken = m.snapshotsModel().snapshots().back();
    m.editModel().commit();
    set(m, [](EditSettings& s) {
        s.exposure = -0.4;
        s.saturation = -10;
    });
    m.editModel().commit();
    auto has = [](const std::vector<EditGroup>& groups, EditGroup g) {
        return std::find(groups.begin(), groups.end(), g) != groups.end();
    };
    SelfTest::check(has(m.snapshotsModel().snapshotDifferences(taken), EditGroup::light) &&
                        has(m.snapshotsModel().snapshotDifferences(taken), EditGroup::presence),
                    "a snapshot knows which parts differ from now (light, presence)");
    m.snapshotsModel().restore({EditGroup::light}, taken);
    SelfTest::check(m.settings().exposure == 0.8 && m.settings().saturation == -10,
                    "bringing back only Light leaves the rest of the edit alone");
    m.editModel().commit();
    set(m, [](EditSettings& s) { s.exposure = -0.4; });
    m.editModel().commit();
    m.snapshotsModel().autoSnapshot("mixing");
    m.snapshotsModel().startMix(taken);
    m.snapshotsModel().setMixGroups(GroupSet{EditGroup::light});
    m.snapshotsModel().setMix(50);
    SelfTest::check(std::abs(m.settings().exposure - 0.2) < 1e-6 && m.settings().saturation == -10,
                    "mixing only Light blends the light and nothing else");
    m.snapshotsModel().cancelMix();
    SelfTest::check(m.settings().exposure == -0.4 && !m.snapshotsModel().mixing(), "cancelling a mix puts the edit back");
    m.snapshotsModel().compare(taken);
    SelfTest::check(m.state().compare && m.compareMode() == CompareMode::snapshot && m.compareSnapshotID() == taken.id,
                    "the photo can be compared with any snapshot");
    m.snapshotsModel().compare(std::nullopt);
    return true;
}

void pinsSendingAndTheLimit(ModelState& m, const GradeSnapshot& taken) {
    m.editModel().commit();
    set(m, [](EditSettings& s) { s.contrast = 33; });
    m.editModel().commit();
    m.editModel().commit();
    set(m, [](EditSettings& s) { s.contrast = 44; });
    m.editModel().commit();
    const auto& undo = m.undoStack();
    int step = -1;
    for (int i = int(undo.size()) - 1; i >= 0; --i)
        if (undo[std::size_t(i)].contrast == 33) {
            step = i;
            break;
        }
    if (step < 0) {
        SelfTest::check(false, "history pin: the step is there");
    } else {
        m.snapshotsModel().pinHistory(step);
        const auto& list = m.snapshotsModel().snapshots();
        SelfTest::check(!list.empty() && list.back().kind == SnapshotKind::history && list.back().settings().contrast == 33,
                        "a step of the history can be pinned as a snapshot");
        SelfTest::check(m.snapshotsModel().pinnedHistorySteps().count(step) != 0, "\u2026and the history shows it as pinned");
    }

    EditSettings other;
    other.exposure = 1.1;
    other.crop.angle = 5;
    const QUrl photo2 = photoAt(m, 2);
    EditStore::save(other, photo2);
    m.setSelection({photoAt(m, 0), photo2});
    m.snapshotsModel().applySnapshotToSelection(taken);
    auto sent = EditStore::load(photo2);
    SelfTest::check(sent && sent->exposure == 0.8 && sent->crop.angle == 5,
                    "a snapshot sent to another photo gives it the grade and keeps its crop");
    auto theirs = SnapshotStore::load(photo2);
    SelfTest::check(std::any_of(theirs.begin(), theirs.end(),
                                [](const GradeSnapshot& s) { return isAutomatic(s) && s.settings().exposure == 1.1; }),
                    "\u2026and that photo keeps its own edit as a snapshot");

    m.setSelection({photoAt(m, 0)});
    for (int i = 0; i < 14; ++i) {
        m.editModel().apply([i](EditSettings& s) { s.exposure = i / 10.0; });
        m.editModel().autoLight();
    }
    const auto& list = m.snapshotsModel().snapshots();
    const auto automatic = std::count_if(list.begin(), list.end(), isAutomatic);
    SelfTest::check(automatic <= 10 && std::any_of(list.begin(), list.end(),
                                                   [&](const GradeSnapshot& s) { return s.id == taken.id; }),
                    "at most " + std::to_string(10) + " automatic snapshots are kept, and yours are never removed");
    SelfTest::check(SnapshotStore::load(photoAt(m, 0)).size() == m.snapshotsModel().snapshots().size(), "snapshots are saved with the photo");
    for (int i = 0; i < 3; ++i) EditStore::save(EditSettings(), photoAt(m, i));
}

}  // namespace

Task SelfTest::editSafetyTests(ModelState& m) {
    if (!m.currentURL()) {
        check(false, "edit safety: no photo");
        co_return;
    }
    const fs::path source = fileOnly(*m.currentURL()).toLocalFile().toStdString();
    const fs::path folder = workFolder("safety");
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const char* name : {"a", "b", "c"}) {
        fs::path to = folder / (std::string(name) + source.extension().string());
        fs::copy_file(source, to, fs::copy_options::overwrite_existing, ec);
    }
    const Shown remembered = shown(m);
    m.photosModel().open({QUrl::fromLocalFile(QString::fromStdString(folder.string()))});
    bool opened = co_await waitFor(20, [&m] { return m.photos().size() == 3 && m.hasPhoto() && !m.isLoading(); });
    if (!opened) {
        check(false, "edit safety: folder opens");
        co_return;
    }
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
