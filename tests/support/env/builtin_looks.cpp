// Every run of the executable from the tests that link this reads the repository's built-in looks.
#include <cstdlib>

namespace {
const bool looksFolderSet = [] { return setenv("QUILLFERN_LOOKS", K58_SOURCE_DIR "/resources/Looks", 1) == 0; }();
}  // namespace
