#pragma once
// Work run in a child process under an address-space limit, so that what it does with little
// memory is seen without limiting the test itself.
#include <cstdint>
#include <functional>
#include <string>

namespace k58::test {

// What `work` returns ("threw: " and the sentence when it throws), run in a child whose
// address space may grow `extra` bytes beyond what it has mapped; "died" when it did not end
// well.
std::string inAChildWithin(std::uint64_t extra, const std::function<std::string()>& work);

}  // namespace k58::test
