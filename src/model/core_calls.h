#pragma once
// What views ask of the shared core without its table: a change group's notice, a row's name,
// the looks by id. The services it holds are core_services.h's; each feature model's header
// declares its own accessor (core_calls::looksModel), so a model added is no edit here. The
// most-read rows come in a header per section of the table or group of a section
// (core_calls_photos.h, _photo_list, _selection, _open_photo, _current_url, _photo_source, their
// writes apart, _edit, _edit_settings, _window, _messages, _toast, _flags, _photo_view,
// _rendering), which do not read this one: a view reads only the groups it calls, a new call
// rebuilds only its own header's readers, and none of them recompiles when a row of the core's
// table is added or changed.
#include <QMetaObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_row_fwd.h"

class QObject;

namespace k58 {
// The types the calls name, without their headers.
struct Look;

}  // namespace k58

namespace k58::core_calls {

// Runs `then` with the row after every write of an observed row of `group`, while `context`
// lives (the group's signal of ModelState).
QMetaObject::Connection onChanged(ModelState& model, ChangeGroup group, QObject* context,
                                  std::function<void(CoreProp)> then);
// The same for every observed row of any feature's table (k58::onFeatureRowChanged).
void onFeatureRowChanged(ModelState& model, QObject* context, const std::function<void(ModelRow)>& then);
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
