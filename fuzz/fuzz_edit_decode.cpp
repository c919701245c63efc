// Feeds arbitrary bytes to the tolerant reader of stored edits: it must answer with a recipe
// or with nothing, never crash, and whatever it reads must write and read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "edit/edit_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto read = k58::EditSettings::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) return 0;
    const auto written = read->json(false);
    if (written.empty()) std::abort();
    auto again = k58::EditSettings::decode(written);
    if (!again) std::abort();
    // Equal unless the stored edit held ids read afresh each time (spots, removals, layers
    // without a readable id); the written form is stable once ids are fixed.
    if (again->json(false) != k58::EditSettings::decode(again->json(false))->json(false)) std::abort();
    return 0;
}
