#include "app/library_looks.h"

#include "looks/look_library.h"

namespace k58::cli {

std::vector<Look> libraryLooks() { return LookLibrary::load(); }

}  // namespace k58::cli
