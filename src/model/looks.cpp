// The looks of the open photo: choosing one, stepping through them, saving the edit's
// creative grade as a look of the user's own, deleting one, and taking .cube files in.
#include "model/model_state.h"
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/snapshots_calls.h"
#include "model/looks_model.h"
#include "model/model_parts.h"

#include "colour/color_pipeline.h"
#include "edit/look_recipe.h"
#include "looks/look_library.h"
#include "looks/lut_stats.h"
#include "platform/error.h"

#include <QString>

#include <algorithm>
#include <set>
#include <string_view>

namespace k58 {

namespace {

// Spaces and tabs (and the other Unicode spaces) off both ends; line breaks stay.
std::string trimmedName(const std::string& name) {
    // Works on a QString because its characters know the Unicode spaces, which a loop over UTF-8
    // bytes would miss. A line break stops the scan, so a name that starts with a line break and a
    // space keeps both.
    QString text = QString::fromStdString(name);
    int from = 0, to = int(text.size());
    auto blank = [&](int i) { return text[i] != u'\n' && text[i] != u'\r' && text[i].isSpace(); };
    while (from < to && blank(from)) ++from;
    while (to > from && blank(to - 1)) --to;
    // For a name made of blanks alone, from has reached to and the result is empty, which saveLook
    // takes as no name.
    return text.mid(from, to - from).toStdString();
}

std::string curlyQuotedLooks(const std::string& name) { return "\u201C" + name + "\u201D"; }

// A look's record that could not be written: the change lasts only until the looks reload.
std::string notKept(const std::string& name) { return "Couldn\u2019t save the change to " + curlyQuotedLooks(name) + "."; }

}  // namespace

// Bakes the current settings and the applied look into one 33-point cube. The callers in this file
// pass false for film and store the film settings beside the cube as a FilmPreset, which
// selectLook later applies to the edit.
std::vector<float> LooksModel::creativeCube(bool film) const {
    auto applied = m_.look(m_.settings().lookID);
    ColorPipeline pipeline(m_.settings(), applied ? &*applied : nullptr, LUTDomain::sRGB, true, film, nullptr);
    return LUTBuilder::bake(pipeline, 33);
}

// An empty id takes the look off. The edit model commits before the settings change and again
// after it, so edits still pending are not mixed with the choice of look.
void LooksModel::selectLook(const std::optional<std::string>& id) {
    if (m_.settings().lookID == id) return;
    auto chosen = m_.look(id);
    // Has to run before the settings are written, while the model still holds the edit as it was.
    snapshots_calls::autoSnapshot(m_, chosen ? chosen->name : "no look", "look");
    m_.editModel().commit();
    // The id and the film values are gathered in a copy and written with one setSettings, so no
    // state with the new look and the old film is ever set.
    EditSettings s = m_.settings();
    s.lookID = id;
    if (chosen && chosen->film) {
        chosen->film->apply(s);
        s.filmOn = true;
    }
    m_.parts().preview.quickNext();
    m_.setSettings(std::move(s));
    m_.editModel().commit();
    m_.setAfterAutoAction(AutoAction{m_.settings(), "look"});
}

// Treats "no look" as the first place in a ring, followed by the looks in list order. If the edit
// names an id that is not in the list, i stays 0 and the step counts from "no look".
void LooksModel::stepLook(int step) {
    std::vector<std::optional<std::string>> places{std::nullopt};
    for (const auto& l : looks()) places.push_back(l.id);
    int count = int(places.size());
    int i = 0;
    for (int k = 0; k < count; ++k)
        if (places[std::size_t(k)] == m_.settings().lookID) {
            i = k;
            break;
        }
    // The remainder in C++ keeps the sign of the left side, so count is added before the second
    // remainder. With three looks count is 4, and a step of -1 from place 0 gives -1, then 3, the
    // last look.
    int j = ((i + step) % count + count) % count;
    selectLook(places[std::size_t(j)]);
}

void LooksModel::turnFilmOn() {
    if (m_.settings().filmOn) return;
    EditSettings s = m_.settings();
    s.filmOn = true;
    m_.setSettings(std::move(s));
}

// Once saved, the new look takes over from the edit it was made from: applyNewLook selects it and
// resets the settings that its cube now contains. A blank name does nothing and shows no message.
void LooksModel::saveLook(const std::string& name) {
    const std::string title = trimmedName(name);
    if (title.empty()) return;
    auto applied = m_.look(m_.settings().lookID);
    std::string note = applied ? "Your look, based on " + applied->name + "." : "Your look.";
    // The base is the cube that the recipe works on when the look is edited again. Without a
    // usable cube it is an identity cube, which changes no colour.
    const ColourCube base = applied && applied->cube.valid() ? applied->cube : ColourCube(17, identityCube(17));
    std::optional<FilmPreset> film;
    if (m_.settings().filmOn) film = FilmPreset::of(m_.settings());
    std::optional<std::string> source = applied ? std::optional(applied->name) : std::nullopt;
    const auto saved = addNewLook(title, note, creativeCube(false), 33, film, source, base, true);
    if (!saved) return;
    applyNewLook(*saved);
    m_.showToast("Saved " + curlyQuotedLooks(title) + " to My Looks");
}

// Shows the error itself and returns nothing on failure, so callers just stop. With keepRecipe the
// current settings are stored so the look can be taken apart again; without it a default recipe is
// stored. The look is added to the list but not selected.
std::optional<Look> LooksModel::addNewLook(const std::string& name, const std::string& note,
                                           const std::vector<float>& cube, int n,
                                           const std::optional<FilmPreset>& film,
                                           const std::optional<std::string>& source, const ColourCube& base,
                                           bool keepRecipe) {
    Look saved;
    try {
        saved = LookLibrary::save(name, note, cube, n, film, source, base,
                                  keepRecipe ? LookRecipe(m_.settings()) : LookRecipe(), std::nullopt, "Updated",
                                  std::nullopt);
    } catch (const QuillfernError& e) {
        m_.showToast(e.message());
        return std::nullopt;
    }
    auto list = looks();
    list.push_back(saved);
    setLooks(std::move(list));
    return saved;
}

void LooksModel::applyAtFullStrength(const std::string& id) {
    m_.editModel().commit();
    EditSettings s = m_.settings();
    s.lookID = id;
    // A default recipe puts the settings it covers back to their starting values. The saved cube
    // already contains their effect, so leaving them in place would apply them twice.
    LookRecipe().apply(s);
    m_.setSettings(std::move(s));
    m_.editModel().commit();
}

void LooksModel::applyNewLook(const Look& saved, bool showTab) {
    applyAtFullStrength(saved.id);
    if (showTab) m_.setTab(PanelTab::looks);
    refreshLookThumbs(0);
}

// The record is removed before the list is touched. If that throws, both the list and the edit
// stay as they were.
void LooksModel::deleteLook(const Look& doomed) {
    if (!doomed.isMine) return;
    try {
        LookLibrary::remove(doomed);
    } catch (const QuillfernError& e) {
        m_.showToast(e.message());
        return;
    }
    auto list = looks();
    std::erase_if(list, [&](const Look& l) { return l.id == doomed.id; });
    setLooks(std::move(list));
    // An edit that uses the deleted look must let go of its id, or it would go on naming a look
    // that is no longer in the list.
    if (m_.settings().lookID && *m_.settings().lookID == doomed.id) {
        m_.editModel().commit();
        EditSettings s = m_.settings();
        s.lookID.reset();
        m_.setSettings(std::move(s));
        m_.editModel().commit();
    }
    m_.showToast("Moved " + curlyQuotedLooks(doomed.name) + " to the Trash");
}

// The set removes duplicates and puts the names in order, so the result does not depend on the
// order of the looks.
std::vector<std::string> LooksModel::lookShelves() const {
    std::set<std::string> names;
    for (const Look& l : looks())
        if (l.isMine && !l.shelf.empty()) names.insert(l.shelf);
    return {names.begin(), names.end()};
}

// Places one of the user's own looks directly in front of another: C moved before A turns A, B, C
// into C, A, B. Both ids must belong to the user's looks, otherwise nothing changes.
void LooksModel::moveLook(const std::string& id, const std::string& before) {
    if (id == before) return;
    std::vector<Look> mine, others;
    for (const Look& l : looks()) (l.isMine ? mine : others).push_back(l);
    auto moving = std::find_if(mine.begin(), mine.end(), [&](const Look& l) { return l.id == id; });
    if (moving == mine.end()) return;
    if (std::none_of(mine.begin(), mine.end(), [&](const Look& l) { return l.id == before; })) return;
    // The copy is needed because erase destroys the element and invalidates the iterator. For the
    // same reason the target place is searched for again after the erase.
    Look moved = *moving;
    mine.erase(moving);
    mine.insert(std::find_if(mine.begin(), mine.end(), [&](const Look& l) { return l.id == before; }), moved);
    std::optional<std::string> unkept;
    for (std::size_t p = 0; p < mine.size(); ++p) {
        // Places count from 1, and only records whose number changes are written. If A, B, C hold
        // 1, 2, 3 and B moves before A, then B and A are written and C is left alone.
        const int order = int(p) + 1;
        // A failed write does not stop the loop. The new order still holds in the list, and one
        // toast at the end names the last look that could not be written.
        if (mine[p].order != order && !LookLibrary::update(mine[p], [order](LookLibrary::SavedEntry& e) { e.order = order; }))
            unkept = mine[p].name;
        mine[p].order = order;
    }
    // The user's own looks always end up behind the others, whatever the mix was before.
    others.insert(others.end(), mine.begin(), mine.end());
    setLooks(std::move(others));
    if (unkept) m_.showToast(notKept(*unkept));
}

// The list takes the new value even when the record could not be written; the toast then tells the
// user that the change was not kept.
void LooksModel::toggleFavourite(const Look& look) {
    const bool on = !look.favourite;
    if (!LookLibrary::update(look, [on](LookLibrary::SavedEntry& e) { e.favourite = on; })) m_.showToast(notKept(look.name));
    auto list = looks();
    auto it = std::find_if(list.begin(), list.end(), [&](const Look& l) { return l.id == look.id; });
    if (it == list.end()) return;
    it->favourite = on;
    setLooks(std::move(list));
}

void LooksModel::setLookShelf(const Look& look, const std::string& name) {
    const bool kept = LookLibrary::update(look, [&name](LookLibrary::SavedEntry& e) {
        // An empty name takes the look off its shelf. The record drops the field, while the look
        // in the list gets an empty string, which lookShelves skips.
        if (name.empty()) e.shelf.reset();
        else e.shelf = name;
    });
    if (!kept) m_.showToast(notKept(look.name));
    auto list = looks();
    auto it = std::find_if(list.begin(), list.end(), [&](const Look& l) { return l.id == look.id; });
    if (it == list.end()) return;
    it->shelf = name;
    setLooks(std::move(list));
}

void LooksModel::importCubes(const std::vector<std::filesystem::path>& files) {
    std::vector<Look> added;
    // Each file has its own try, so one that cannot be read shows its message and the rest are
    // still imported.
    for (const auto& file : files) {
        try {
            added.push_back(LookLibrary::importCube(file));
        } catch (const QuillfernError& e) {
            m_.showToast(e.message());
        }
    }
    if (added.empty()) return;
    auto list = looks();
    list.insert(list.end(), added.begin(), added.end());
    // The list is written before selectLook, which looks the id up to find the look's name and
    // film. Of several imports the last one is selected.
    setLooks(std::move(list));
    selectLook(added.back().id);
    m_.setTab(PanelTab::looks);
    refreshLookThumbs(0);
    m_.showToast(added.size() == 1 ? "Added " + curlyQuotedLooks(added.front().name) + " to My Looks"
                                : "Added " + std::to_string(added.size()) + " looks to My Looks");
}

constexpr std::string_view editBasePrefix = "edit-base:";

// Turns an id such as "edit-base:abc" back into the base of look "abc". This lets an edit keep
// using the base after look editing has ended.
std::optional<Look> LooksModel::editBaseAfterEditing(const std::string& id) const {
    if (!id.starts_with(editBasePrefix)) return std::nullopt;
    if (auto known = editBases_.find(id); known != editBases_.end()) return known->second;
    std::optional<Look> base;
    const std::string lookID = id.substr(editBasePrefix.size());
    for (const auto& l : looks())
        if (l.id == lookID) {
            if (auto editable = LookLibrary::editable(l)) base = std::move(editable->first);
            break;
        }
    // An empty answer is remembered too, so a look without an editable base is not tried again on
    // the next call. looksWritten clears the memory when the list changes.
    editBases_[id] = base;
    return base;
}

void LooksModel::editLook(const Look& chosen) {
    if (editingLook()) return;
    auto editable = LookLibrary::editable(chosen);
    if (!editable) {
        m_.showToast("This look was saved before looks became editable. Save it again to edit it later.");
        return;
    }
    auto& [base, recipe] = *editable;
    m_.editModel().commit();
    // The backup is taken after pending edits are committed and before the base and recipe replace
    // the settings, so cancelling brings back the edit as it was on entry.
    setEditingBackup(m_.settings());
    setEditingBase(base);
    m_.refreshMenuFlags();
    setEditingLook(chosen);
    m_.editModel().commit();
    EditSettings s = m_.settings();
    // The base cube with the recipe as live settings takes the place of the finished cube, so the
    // look's adjustments can be changed one by one.
    s.lookID = base.id;
    recipe.apply(s);
    m_.setSettings(std::move(s));
    m_.editModel().commit();
    m_.setTab(PanelTab::looks);
}

// Without save, the backup is put back and the look stays untouched. With save, the edit is baked
// over the look under its old id. Both ways end by clearing the editing state, except when saving
// fails.
void LooksModel::finishEditingLook(bool save) {
    if (!editingLook() || !editingBase()) return;
    // A copy, because editingLook is cleared further down while the name is still needed for the
    // toast.
    const Look edited = *editingLook();
    if (!save) {
        std::optional<EditSettings> backup = editingBackup();
        setEditingLook(std::nullopt);
        setEditingBackup(std::nullopt);
        if (backup) {
            m_.editModel().commit();
            m_.setSettings(std::move(*backup));
            m_.editModel().commit();
        }
        setEditingBase(std::nullopt);
        m_.refreshMenuFlags();
        return;
    }
    const Look& base = *editingBase();
    std::optional<FilmPreset> film;
    if (m_.settings().filmOn) film = FilmPreset::of(m_.settings());
    std::optional<ColourCube> baseCube;
    if (base.cube.valid()) baseCube = base.cube;
    Look saved;
    try {
        saved = LookLibrary::save(edited.name, edited.note, creativeCube(false), 33, film, std::nullopt, baseCube,
                                  LookRecipe(m_.settings()), edited, "Updated", std::nullopt);
    } catch (const QuillfernError& e) {
        // Returning here leaves the look, backup and base in place, so the user is still editing
        // and can save again or cancel.
        m_.showToast(e.message());
        return;
    }
    auto list = looks();
    auto same = std::find_if(list.begin(), list.end(), [&](const Look& l) { return l.id == edited.id; });
    if (same != list.end()) {
        *same = saved;
        setLooks(std::move(list));
    }
    setEditingLook(std::nullopt);
    setEditingBackup(std::nullopt);
    // Same id, new cube: the next render must bake its cubes again.
    m_.setCubeKey(std::nullopt);
    // The adjustments are now part of the saved cube, so the edit moves from base and recipe to
    // the look itself with those settings reset.
    applyAtFullStrength(saved.id);
    setEditingBase(std::nullopt);
    m_.refreshMenuFlags();
    refreshLookThumbs(0);
    m_.showToast("Updated " + curlyQuotedLooks(edited.name));
}

// The edit keeps naming the edit base; look() goes on resolving that id from the look's
// "base.cube" (editBaseAfterEditing), so the photo keeps what it shows.
void LooksModel::leaveLookEditing() {
    if (!editingLook()) return;
    const Look edited = *editingLook();
    // Unlike cancelling in finishEditingLook, this drops the backup without writing it back, so
    // the settings from before editing cannot be restored from it afterwards.
    setEditingLook(std::nullopt);
    setEditingBackup(std::nullopt);
    setEditingBase(std::nullopt);
    m_.refreshMenuFlags();
    m_.editModel().commit();
    m_.showToast("Stopped editing " + curlyQuotedLooks(edited.name) +
              ": the photo keeps what you did, the look is unchanged");
}

LooksModel::LooksModel(ModelState& model) : m_(model) {}

LooksModel::~LooksModel() = default;

}  // namespace k58
