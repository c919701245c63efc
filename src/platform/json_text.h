#pragma once
// JSON text read from a file, parsed within bounds. Reading, comparing, printing and
// decoding a tree walk it recursively, so a file nested tens of thousands deep would
// overflow the stack; text nested deeper than any file of ours is refused as damaged,
// before anything is built from it.
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

// The deepest nesting of arrays and objects accepted. Our deepest records (a recipe inside
// a preset inside a list, masks with strokes) stay below 20.
inline constexpr int jsonNestingLimit = 512;

// Whether no array or object in `text` lies more than `limit` levels deep (brackets inside
// strings do not count). Text that is not JSON may pass; the parser then refuses it.
bool jsonNestsWithin(std::string_view text, int limit = jsonNestingLimit);

// json::parse of text from a file: throws nlohmann::json::parse_error when it is not JSON
// or nests deeper than the limit.
nlohmann::json parseJsonText(std::string_view text);
// The same without throwing: a discarded value when it does not parse or nests too deep.
nlohmann::json parseJsonTextOrDiscarded(std::string_view text);
// json::accept within the same bounds.
bool acceptJsonText(std::string_view text);

// The same for bytes kept as data (the preferences' data values).
inline std::string_view jsonBytes(const std::vector<std::uint8_t>& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}
nlohmann::json parseJsonText(const std::vector<std::uint8_t>& data);

}  // namespace k58
