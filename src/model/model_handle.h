#pragma once
// What a delayed call or a sheet's button keeps of the model: a handle that knows when it is gone.
#include <QPointer>

class QObject;

namespace k58 {

class ModelState;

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
