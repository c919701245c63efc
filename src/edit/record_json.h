#pragma once
// Helpers for the source files of the recipe's records (include from .cpp files only: it
// brings in the full JSON header). Lists are written and read element by element with the
// records' own toJson / decodeJson.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit/enums.h"
#include "platform/json_read.h"

namespace k58::recordjson {

template <class T>
nlohmann::json listJson(const std::vector<T>& items) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : items) out.push_back(toJson(item));
    return out;
}

template <class T>
std::vector<T> listFromJson(const nlohmann::json& j) {
    return jsonread::list(j, [](const nlohmann::json& e) { return decodeJson<T>(e); });
}

// A whole number within a signed 64-bit integer (3.0 counts), never narrowed silently.
std::int64_t integer64(const nlohmann::json& value);

}  // namespace k58::recordjson
