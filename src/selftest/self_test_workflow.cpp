// The workflow group: the maths it starts with, then the library and workflow features
// around the editor.
#include "model/app_model.h"
#include "selftest/self_test.h"

namespace k58 {

Task SelfTest::workflow(AppModel& model) {
    geometryMaths(*model.engine());
    groupMaths();
    print("SKIP  workflow (session, library, copies, presets, exports, import): not built yet");
    co_return;
}

}  // namespace k58
