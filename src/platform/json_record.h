#pragma once
// Small stored records described once, the way the recipe's field table describes its
// fields: one row per member, its key beside it, and the record written and read from the
// rows (include from .cpp files only: it brings in the full JSON header).
//
//   constexpr auto kShiftMembers = members(field("hue", &HueShift::hue), field("shift", &HueShift::shift));
//   json toJson(const HueShift& s) { return writeRecord(s, kShiftMembers); }
//   HueShift fromJson(const json& j, HueShift*) { return readRecord<HueShift>(j, kShiftMembers); }
//
// Written as a JSON object of its rows; read strictly, row by row in table order: a missing
// key or a value of another type throws jsonread::JsonDecodeError. An optional member is
// written only when set, and read only when present.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/json_read.h"
#include "platform/uuid.h"

namespace k58::jsonrecord {

// How a value of a member's type is stored: a record or enumeration by its own toJson /
// fromJson, the plain types as JSON numbers, booleans and texts, a UUID as its text.
template <class T>
struct ValueCodec {
    static nlohmann::json write(const T& v) { return toJson(v); }
    static T read(const nlohmann::json& v) { return fromJson(v, static_cast<T*>(nullptr)); }
};
template <>
struct ValueCodec<double> {
    static nlohmann::json write(double v) { return v; }
    static double read(const nlohmann::json& v) { return jsonread::number(v); }
};
template <>
struct ValueCodec<int> {
    static nlohmann::json write(int v) { return v; }
    static int read(const nlohmann::json& v) { return jsonread::integer(v); }
};
template <>
struct ValueCodec<bool> {
    static nlohmann::json write(bool v) { return v; }
    static bool read(const nlohmann::json& v) { return jsonread::boolean(v); }
};
template <>
struct ValueCodec<std::string> {
    static nlohmann::json write(const std::string& v) { return v; }
    static std::string read(const nlohmann::json& v) { return jsonread::text(v); }
};
template <>
struct ValueCodec<Uuid> {
    static nlohmann::json write(const Uuid& v) { return v.text(); }
    static Uuid read(const nlohmann::json& v) { return jsonread::uuid(v); }
};

// An enumeration stored under its case's name in `names`.
template <class E, std::size_t N>
struct Named {
    const std::array<const char*, N>* names;
    nlohmann::json write(E v) const { return (*names)[std::size_t(v)]; }
    E read(const nlohmann::json& v) const { return jsonread::enumFromName<E>(v, *names); }
};
template <class E, std::size_t N>
constexpr Named<E, N> named(const std::array<const char*, N>& names) {
    return {&names};
}

// The type's own codec, as a value.
template <class T>
struct ByType {
    nlohmann::json write(const T& v) const { return ValueCodec<T>::write(v); }
    T read(const nlohmann::json& v) const { return ValueCodec<T>::read(v); }
};

template <class R, class T, class Codec>
struct Field {
    const char* key;
    T R::*member;
    Codec codec;
    void write(const R& r, nlohmann::json& j) const { j[key] = codec.write(r.*member); }
    void read(R& r, const nlohmann::json& j) const { r.*member = codec.read(jsonread::member(j, key)); }
};

// What leaves an optional member unset when read: a missing key or null, or a missing key
// alone (null is then a wrong value).
enum class Absent { missingOrNull, missing };

template <class R, class T, class Codec>
struct OptionalField {
    const char* key;
    std::optional<T> R::*member;
    Codec codec;
    Absent absent;
    void write(const R& r, nlohmann::json& j) const {
        if (r.*member) j[key] = codec.write(*(r.*member));
    }
    void read(R& r, const nlohmann::json& j) const {
        const nlohmann::json* value = nullptr;
        if (absent == Absent::missingOrNull) {
            value = jsonread::optionalMember(j, key);
        } else if (auto it = j.find(key); it != j.end()) {
            value = &*it;
        }
        if (value) r.*member = codec.read(*value);
    }
};

template <class R, class T, class Codec = ByType<T>>
constexpr Field<R, T, Codec> field(const char* key, T R::*member, Codec codec = {}) {
    return {key, member, codec};
}

template <class R, class T, class Codec = ByType<T>>
constexpr OptionalField<R, T, Codec> optionalField(const char* key, std::optional<T> R::*member, Codec codec = {},
                                                   Absent absent = Absent::missingOrNull) {
    return {key, member, codec, absent};
}

template <class... Rows>
constexpr std::tuple<Rows...> members(Rows... rows) {
    return {rows...};
}

template <class R, class... Rows>
nlohmann::json writeRecord(const R& r, const std::tuple<Rows...>& rows) {
    nlohmann::json j = nlohmann::json::object();
    std::apply([&](const auto&... row) { (row.write(r, j), ...); }, rows);
    return j;
}

template <class R, class... Rows>
R readRecord(const nlohmann::json& j, const std::tuple<Rows...>& rows) {
    R r;
    std::apply([&](const auto&... row) { (row.read(r, j), ...); }, rows);
    return r;
}

}  // namespace k58::jsonrecord
