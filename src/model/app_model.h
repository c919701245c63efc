#pragma once
// The window's model as its owner builds it: the first value of every stored property, the
// window choices and stores read back, the engine, the feature models, and the row handlers
// that keep neighbouring state in step. Views see ModelState (model_state.h) and the
// feature models; only what makes a model includes this.
#include "model/model_state.h"
#include "model/state_rows.h"

namespace k58 {

class AppModel final : public ModelState {
public:
    explicit AppModel(ModelEnvironment environment = {}, QObject* parent = nullptr);
    ~AppModel() override;

private:
    friend class ModelState;
    void readWindowPreferences();
    void loadStores();
    void settingsDidChange(const EditSettings& old);
    // The row handlers of the table.
#define K58_MODEL_HANDLER_no(name, type)
#define K58_MODEL_HANDLER_now(name, type) void name##Written();
#define K58_MODEL_HANDLER_old(name, type) void name##Written(const type& old);
#define K58_MODEL_HANDLER(name, setter, type, init, kind, group, handler) K58_MODEL_HANDLER_##handler(name, type)
    K58_MODEL_ROWS(K58_MODEL_HANDLER)
#undef K58_MODEL_HANDLER
#undef K58_MODEL_HANDLER_old
#undef K58_MODEL_HANDLER_now
#undef K58_MODEL_HANDLER_no
};

}  // namespace k58
