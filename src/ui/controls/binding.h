#pragma once
// Connects controls to the model: each bound control reads its field when the field's change
// group reports a write and is shown again only when its value changed, so a slider drag,
// which writes the edit at pointer rate, redraws only what moved. The bindings are kept by
// the row they watch, so a write reaches only that row's. Writes go through the
// model's one edit road (a copy of the edit, written back in one write).
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "edit/edit_settings.h"
#include "model/model_row_type.h"
#include "ui/controls/value_slider.h"

namespace k58 {

class ModelBinder : public QObject {
    Q_OBJECT
public:
    // The binder of a model, made on first use and owned by it.
    static ModelBinder& of(ModelState& model);

    // Calls `refresh` (at once and after every write to `row`) while `owner` exists.
    void watch(QObject* owner, ModelRow row, std::function<void()> refresh);
    // The bindings whose owner still exists.
    std::size_t bindingCount() const;
    // How many bindings the writes so far have reached (each row's own, and the gone ones
    // met among them).
    std::size_t visited() const { return visited_; }

private:
    explicit ModelBinder(ModelState& model);
    void changed(ModelRow row);

    struct Binding {
        QPointer<QObject> owner;
        // Shared, so a refresh that binds more to its own row (moving the row's bindings)
        // runs on to its end.
        std::shared_ptr<const std::function<void()>> refresh;
    };
    static void dropGone(std::vector<Binding>& row);
    ModelState& model_;
    // Indexed by the table, then by the row.
    std::vector<std::vector<std::vector<Binding>>> byRow_;
    std::size_t visited_ = 0;
    int walking_ = 0;  // writes being handed out now (a refresh may write again)
};

// What a control calls as its drag starts (true) and ends (false): the model's slider hold.
std::function<void(bool)> holdOf(ModelState& model);

// An edit field as a slider's source: a film field written while film is off turns it on in
// the same write; an equal value writes nothing.
SliderSource editSource(ModelState& model, double EditSettings::*field);

// Binds a slider to an edit field: its source and its shown value.
void bindEdit(ModelState& model, ValueSlider* slider, double EditSettings::*field);

// The model's edit as writeEdit reads and writes it (its settings row): the bindings' readers
// need not read the edit's calls, nor recompile when one is added.
const EditSettings& boundEdit(const ModelState& model);
void writeBoundEdit(ModelState& model, EditSettings settings);

// Writes an edit field of any type through the model, leaving an equal edit alone.
template <class T>
void writeEdit(ModelState& model, T EditSettings::*field, const T& value) {
    if (boundEdit(model).*field == value) return;
    EditSettings s = boundEdit(model);
    s.*field = value;
    writeBoundEdit(model, std::move(s));
}

}  // namespace k58
