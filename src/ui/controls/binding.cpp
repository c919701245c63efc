/*
 * Connects model rows to the controls that show them. ModelBinder keeps one list of refresh
 * callbacks per row; model changes arrive in `changed`, which runs the list for that row. The
 * slider functions add the other direction, writing a slider's value back through the settings.
 * Because a callback may itself write or bind, the order of steps in `watch` and `changed`
 * matters.
 */
#include "ui/controls/binding.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_ids_edit.h"
#include "model/model_handle.h"
#include "model/model_row.h"

#include <algorithm>

namespace k58 {

// One binder per model: it is found by object name among the model object's direct children, and
// made on first use. The model's object owns it as its parent, so nobody deletes it by hand.
ModelBinder& ModelBinder::of(ModelState& model) {
    if (auto* found = core_calls::object(model)->findChild<ModelBinder*>(QStringLiteral("k58-binder"), Qt::FindDirectChildrenOnly))
        return *found;
    return *new ModelBinder(model);
}

ModelBinder::ModelBinder(ModelState& model)
    : QObject(core_calls::object(model)), model_(model) {
    // Sized once, so a refresh that binds more never moves the lists a write walks.
    byRow_.resize(std::size_t(ModelRow::Table::count));
    for (std::size_t t = 0; t < byRow_.size(); ++t) byRow_[t].resize(rowCount(ModelRow::Table(t)));
    // `of` searches for this very name; a different one would make a new binder on each call.
    setObjectName(QStringLiteral("k58-binder"));
    auto forward = [this](CoreProp p) { changed(p); };
    for (ChangeGroup group : {ChangeGroup::edit, ChangeGroup::photos, ChangeGroup::window, ChangeGroup::messages,
                              ChangeGroup::photoView, ChangeGroup::rendering})
        core_calls::onChanged(model, group, this, forward);
    core_calls::onFeatureRowChanged(model, this, [this](ModelRow row) { changed(row); });
}

void ModelBinder::watch(QObject* owner, ModelRow at, std::function<void()> refresh) {
    auto shared = std::make_shared<const std::function<void()>>(std::move(refresh));
    (*shared)();
    std::vector<Binding>& row = byRow_[std::size_t(at.table)][at.index];
    // Bindings whose owner has gone leave when their row is next written or bound, never
    // while a write walks the rows.
    if (walking_ == 0) dropGone(row);
    row.push_back({owner, std::move(shared)});
}

std::size_t ModelBinder::bindingCount() const {
    std::size_t n = 0;
    for (const auto& table : byRow_)
        for (const auto& row : table)
            n += std::size_t(std::count_if(row.begin(), row.end(), [](const Binding& b) { return bool(b.owner); }));
    return n;
}

void ModelBinder::changed(ModelRow at) {
    auto& table = byRow_[std::size_t(at.table)];
    if (at.index >= table.size()) return;
    std::vector<Binding>& row = table[at.index];
    bool gone = false;
    // A refresh may bind more controls (to this row too); walk by index over what was there.
    const std::size_t n = row.size();
    visited_ += n;
    // A count rather than a flag, because a refresh can write another row and enter here again;
    // lists are pruned only when the outermost walk has ended.
    ++walking_;
    for (std::size_t i = 0; i < n; ++i) {
        if (!row[i].owner) {
            gone = true;
            continue;
        }
        // Copying the pointer keeps the callback alive if its own run binds to this row and the
        // list reallocates.
        const auto refresh = row[i].refresh;
        (*refresh)();
    }
    --walking_;
    if (gone && walking_ == 0) dropGone(row);
}

void ModelBinder::dropGone(std::vector<Binding>& row) {
    row.erase(std::remove_if(row.begin(), row.end(), [](const Binding& b) { return !b.owner; }), row.end());
}

std::function<void(bool)> holdOf(ModelState& model) {
    ModelHandle m(model);
    return [m](bool held) {
        if (m) core_calls::setSliderHeld(*m, held);
    };
}

SliderSource editSource(ModelState& model, double EditSettings::*field) {
    ModelHandle m(model);
    return {[m, field] { return m ? core_calls::settings(*m).*field : 0.0; },
            [m, field](double v) {
                if (!m) return;
                const EditSettings& now = core_calls::settings(*m);
                // Writing a film field also switches film on, so an unchanged value is still
                // written then: with film off and the field at 0.4, writing 0.4 goes through, but
                // with film on it returns early.
                bool film = !now.filmOn && EditSettings::isFilmKey(field);
                if (now.*field == v && !film) return;
                EditSettings s = now;
                s.*field = v;
                if (film) s.filmOn = true;
                core_calls::setSettings(*m, std::move(s));
            },
            holdOf(model)};
}

const EditSettings& boundEdit(const ModelState& model) { return core_calls::settings(model); }
void writeBoundEdit(ModelState& model, EditSettings settings) { core_calls::setSettings(model, std::move(settings)); }

void bindEdit(ModelState& model, ValueSlider* slider, double EditSettings::*field) {
    slider->setSource(editSource(model, field));
    ModelHandle m(model);
    // Every slider bound here watches the one settings row, so a settings write refreshes them
    // all, not just the field that changed.
    ModelBinder::of(model).watch(slider, core::settings, [m, slider, field] {
        if (m) slider->showValue(core_calls::settings(*m).*field);
    });
}

}  // namespace k58
