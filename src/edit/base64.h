#pragma once
// Standard Base64 (RFC 4648 section 4) for recipe bytes kept inside other JSON records.
#include <optional>
#include <string>
#include <string_view>

namespace k58 {

std::string base64Encode(std::string_view bytes);
// Strict: the standard alphabet, padded to a multiple of four, no white space; none otherwise.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace k58
