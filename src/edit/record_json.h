#pragma once
// Helpers for the source files of the recipe's records (include from .cpp files only: it
// brings in the full JSON header). Lists are written and read element by element with the
// records' own toJson / decodeJson; a small record is described once, as a table of its
// members (platform/json_record.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit/enums.h"
#include "platform/json_read.h"
#include "platform/json_record.h"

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

// The cuts made while one stored recipe is read, gathered into a single "K-58: " line. The
// outermost report open on a thread collects; a cut made with none open is logged at once.
class CutReport {
public:
    CutReport();
    ~CutReport();
    CutReport(const CutReport&) = delete;
    CutReport& operator=(const CutReport&) = delete;
    // Logs what was cut so far (nothing when nothing was) and starts afresh.
    void log();

private:
    bool outermost_;
};

// Notes that a stored list of `length` items was read only up to `bound`.
void noteCut(std::string_view what, std::size_t length, std::size_t bound);

// A stored list read element by element, but no further than its bound: the rest is never
// looked at, so a list of a million entries costs no more than one at the bound.
template <class F>
auto boundedList(const nlohmann::json& value, std::size_t bound, std::string_view what, F&& readOne)
    -> std::vector<decltype(readOne(value))> {
    if (!value.is_array()) throw jsonread::JsonDecodeError("expected a list");
    const std::size_t n = std::min(value.size(), bound);
    std::vector<decltype(readOne(value))> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(readOne(value[i]));
    if (value.size() > bound) noteCut(what, value.size(), bound);
    return out;
}

template <class T>
std::vector<T> boundedListFromJson(const nlohmann::json& j, std::size_t bound, std::string_view what) {
    return boundedList(j, bound, what, [](const nlohmann::json& e) { return decodeJson<T>(e); });
}

// A forgiving record of numbers, described once as rows of a key and its member: written as
// an object of them; read key by key, a missing or non-number value keeping its default, and
// anything but an object throwing.
template <class R>
using NumberRow = std::pair<const char*, double R::*>;

template <class R, std::size_t N>
nlohmann::json numbersJson(const R& r, const NumberRow<R> (&rows)[N]) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [key, member] : rows) j[key] = r.*member;
    return j;
}

template <class R, std::size_t N>
R numbersFromJson(const nlohmann::json& j, const NumberRow<R> (&rows)[N]) {
    if (!j.is_object()) throw jsonread::JsonDecodeError("expected an object");
    R r;
    for (const auto& [key, member] : rows)
        if (auto it = j.find(key); it != j.end() && it->is_number()) r.*member = it->template get<double>();
    return r;
}

}  // namespace k58::recordjson

namespace k58::jsonrecord {

template <>
struct ValueCodec<std::int64_t> {
    static nlohmann::json write(std::int64_t v) { return v; }
    static std::int64_t read(const nlohmann::json& v) { return recordjson::integer64(v); }
};

// A list stored item by item with the items' own codec, read whole.
template <class T>
struct ListOf {
    nlohmann::json write(const std::vector<T>& items) const {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& item : items) out.push_back(ValueCodec<T>::write(item));
        return out;
    }
    std::vector<T> read(const nlohmann::json& value) const {
        return jsonread::list(value, [](const nlohmann::json& e) { return ValueCodec<T>::read(e); });
    }
};

// A list member read no further than its bound (`what` names the entries in the cut report).
template <class R, class T>
struct BoundedField {
    const char* key;
    std::vector<T> R::*member;
    std::size_t bound;
    const char* what;
    void write(const R& r, nlohmann::json& j) const { j[key] = recordjson::listJson(r.*member); }
    void read(R& r, const nlohmann::json& j) const {
        r.*member = recordjson::boundedListFromJson<T>(jsonread::member(j, key), bound, what);
    }
};

template <class R, class T>
constexpr BoundedField<R, T> boundedField(const char* key, std::vector<T> R::*member, std::size_t bound,
                                          const char* what) {
    return {key, member, bound, what};
}

}  // namespace k58::jsonrecord
