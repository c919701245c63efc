/*
 * Scans the raw text for nesting depth in one loop, without recursion, before the JSON library
 * builds or checks anything. Every parsing entry point here goes through that scan first; they
 * differ in how they report a refusal.
 */
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

namespace k58 {

namespace {
// Where the nesting first goes past `limit`, or npos.
std::size_t tooDeepAt(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            // With a limit of 2, "[[[" is refused at index 2.
            if (++depth > limit) return i;
            break;
        case ']':
        case '}':
            // Stray closers stop at zero; a negative depth would let later brackets nest past the
            // limit.
            if (depth > 0) --depth;
            break;
        default: break;
        }
    }
    return std::string_view::npos;
}
}  // namespace

bool jsonNestsWithin(std::string_view text, int limit) { return tooDeepAt(text, limit) == std::string_view::npos; }

nlohmann::json parseJsonText(std::string_view text) {
    // The reported position counts bytes from 1, hence at + 1.
    if (const std::size_t at = tooDeepAt(text, jsonNestingLimit); at != std::string_view::npos)
        throw nlohmann::json::parse_error::create(
            113, at + 1, "nested more than " + std::to_string(jsonNestingLimit) + " levels deep", nullptr);
    return nlohmann::json::parse(text);
}

nlohmann::json parseJsonText(const std::vector<std::uint8_t>& data) { return parseJsonText(jsonBytes(data)); }

nlohmann::json parseJsonTextOrDiscarded(std::string_view text) {
    if (!jsonNestsWithin(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, /*allow_exceptions*/ false);
}

bool acceptJsonText(std::string_view text) { return jsonNestsWithin(text) && nlohmann::json::accept(text); }

}  // namespace k58
