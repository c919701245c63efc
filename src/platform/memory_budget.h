#pragma once
#include <cstdint>

namespace k58 {

// How many more bytes one large piece of work (a decode and the render it feeds) may
// claim: the memory the process can have (the machine's physical memory, or less when
// a control group or an address-space limit says so) less a margin for the program,
// the system and whatever else runs. Measured afresh on every call.
std::uint64_t memoryBudget();

// Whether `bytes` fit in that budget.
bool fitsMemoryBudget(std::uint64_t bytes);

}  // namespace k58
