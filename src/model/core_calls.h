#pragma once
// What views ask of the shared core without its table: a change group's notice and a few
// services. Each feature model's header declares its own accessor (core_calls::looksModel), so
// a model added is no edit here. The most-read rows come in a header per section of the table
// (core_calls_photos.h, _edit, _window, _messages, _photo_view, _rendering), which do not read
// this one: a view reads only the sections it calls, a new call rebuilds only its own header's
// readers, and none of them recompiles when a row of the core's table is added or changed.
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_row_fwd.h"

class QObject;

namespace k58 {
// The types the calls name, without their headers.
class DefaultsStore;
class Engine;
class Scheduler;
struct Look;

// A weak handle on the model for work that may outlive it (a delayed call, a sheet's button):
// false once the model is gone, as a QPointer to it would be, without the model's class.
class ModelHandle {
public:
    explicit ModelHandle(ModelState& model);
    explicit operator bool() const { return !object_.isNull(); }
    ModelState& operator*() const { return *model_; }
    // The model, or null once it is gone.
    ModelState* get() const { return object_ ? model_ : nullptr; }

private:
    QPointer<QObject> object_;
    ModelState* model_;
};

}  // namespace k58

namespace k58::core_calls {

// Runs `then` with the row after every write of an observed row of `group`, while `context`
// lives (the group's signal of ModelState).
QMetaObject::Connection onChanged(ModelState& model, ChangeGroup group, QObject* context,
                                  std::function<void(CoreProp)> then);
// The same for every observed row of any feature's table (k58::onFeatureRowChanged).
void onFeatureRowChanged(ModelState& model, QObject* context, const std::function<void(ModelRow)>& then);
DefaultsStore& defaults(const ModelState& model);
Scheduler& scheduler(const ModelState& model);
const std::shared_ptr<Engine>& engine(const ModelState& model);
bool sliderHeld(const ModelState& model);
void setSliderHeld(ModelState& model, bool held);
// The name of a row of any table (ModelState::nameOf).
std::string_view nameOf(ModelRow row);
// The look of an id (ModelState::look): the look being edited first, then the list.
std::optional<Look> look(const ModelState& model, const std::optional<std::string>& id);
// The model as a QObject: the context of a timer or connection that ends with the model.
QObject* object(ModelState& model);
const QObject* object(const ModelState& model);

}  // namespace k58::core_calls
