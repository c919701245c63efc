#include "ui/controls/binding.h"

#include <algorithm>

namespace k58 {

ModelBinder& ModelBinder::of(ModelState& model) {
    if (auto* found = model.findChild<ModelBinder*>(QStringLiteral("k58-binder"), Qt::FindDirectChildrenOnly))
        return *found;
    return *new ModelBinder(model);
}

ModelBinder::ModelBinder(ModelState& model) : QObject(&model), model_(model) {
    setObjectName(QStringLiteral("k58-binder"));
    auto forward = [this](ModelState::Prop p) { changed(p); };
    connect(&model, &ModelState::editChanged, this, forward);
    connect(&model, &ModelState::photosChanged, this, forward);
    connect(&model, &ModelState::windowChanged, this, forward);
    connect(&model, &ModelState::messagesChanged, this, forward);
    connect(&model, &ModelState::photoViewChanged, this, forward);
    connect(&model, &ModelState::renderingChanged, this, forward);
    connect(&model, &ModelState::masksChanged, this, forward);
    connect(&model, &ModelState::looksChanged, this, forward);
    connect(&model, &ModelState::colourChanged, this, forward);
    connect(&model, &ModelState::snapshotsChanged, this, forward);
    connect(&model, &ModelState::libraryChanged, this, forward);
    connect(&model, &ModelState::studioChanged, this, forward);
    connect(&model, &ModelState::videoChanged, this, forward);
    connect(&model, &ModelState::sheetsChanged, this, forward);
}

void ModelBinder::watch(QObject* owner, ModelState::Prop prop, std::function<void()> refresh) {
    refresh();
    bindings_.push_back({owner, prop, std::move(refresh)});
}

void ModelBinder::changed(ModelState::Prop prop) {
    bool gone = false;
    // A refresh may bind more controls; walk by index over what was there.
    const std::size_t n = bindings_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!bindings_[i].owner) {
            gone = true;
            continue;
        }
        if (bindings_[i].prop == prop) bindings_[i].refresh();
    }
    if (gone)
        bindings_.erase(std::remove_if(bindings_.begin(), bindings_.end(), [](const Binding& b) { return !b.owner; }),
                        bindings_.end());
}

std::function<void(bool)> holdOf(ModelState& model) {
    QPointer<ModelState> m(&model);
    return [m](bool held) {
        if (m) m->setSliderHeld(held);
    };
}

SliderSource editSource(ModelState& model, double EditSettings::*field) {
    QPointer<ModelState> m(&model);
    return {[m, field] { return m ? m->settings().*field : 0.0; },
            [m, field](double v) {
                if (!m) return;
                const EditSettings& now = m->settings();
                bool film = !now.filmOn && EditSettings::isFilmKey(field);
                if (now.*field == v && !film) return;
                EditSettings s = now;
                s.*field = v;
                if (film) s.filmOn = true;
                m->setSettings(std::move(s));
            },
            holdOf(model)};
}

void bindEdit(ModelState& model, ValueSlider* slider, double EditSettings::*field) {
    slider->setSource(editSource(model, field));
    QPointer<ModelState> m(&model);
    ModelBinder::of(model).watch(slider, ModelState::Prop::settings, [m, slider, field] {
        if (m) slider->showValue(m->settings().*field);
    });
}

}  // namespace k58
