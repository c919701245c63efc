#pragma once
// The look library as the command line reads it.
#include <vector>

#include "colour/look.h"

namespace k58::cli {

// The built-in looks followed by the user's own; throws when the built-in looks cannot be
// read ("Couldn't find the Looks folder.").
std::vector<Look> libraryLooks();

}  // namespace k58::cli
