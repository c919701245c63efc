#pragma once
// The open raw photo developed anew when its edit changes a decode option: one develop
// `redecodeDelay` after the last change and never while a slider is held, a newer change
// superseding the develop under way. The model's loading flag stays up while a develop runs
// or is owed. Owned by the model behind its private pointer.
#include "model/model_types.h"
#include "edit/edit_keys.h"
#include "platform/throttle.h"

#include <optional>

#include <QUrl>

namespace k58 {

class ModelState;

class Redecoder {
public:
    explicit Redecoder(ModelState& model);

    // The open photo, with the edit's decode options as they are now, after the delay.
    void schedule();

private:
    // The throttle's firing: no slider is held, so the develop runs now.
    void start();

    // What the pending develop makes, fixed when it was asked for.
    struct Wanted {
        QUrl url;
        DecodeKey key;
        LoadToken token;
        double time = 0;
    };

    ModelState& model_;
    Throttle throttle_;
    NewestJob run_;
    std::optional<Wanted> wanted_;
    int running_ = 0;
};

}  // namespace k58
