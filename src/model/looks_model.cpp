// The generated setters of the looks' state and the handler of the looks row, which keeps the
// look registries and the menu flags in step.
#include "model/looks_model.h"

#include "colour/look_registry.h"
#include "engine/engine.h"
#include "model/model_state.h"

namespace k58 {

#define K58_LOOKS_SETTER(...) K58_ROW_SETTER(LooksModel, __VA_ARGS__)
K58_LOOKS_ROWS(K58_LOOKS_SETTER)
#undef K58_LOOKS_SETTER

void LooksModel::looksWritten() {
    editBases_.clear();
    LookRegistry::shared().update(looks());
    m_.engine()->lookRegistry().update(looks());
    m_.refreshMenuFlags();
}

}  // namespace k58
