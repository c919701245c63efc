#pragma once
// Binary property lists ("bplist00"): a small value tree and its writer and reader. The
// reader takes untrusted bytes: every offset, count and reference is checked against the
// file, nesting is bounded, and a reference back into its own ancestors is refused, so a
// damaged or hostile file fails to read instead of looping or reading out of bounds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace k58 {

struct Plist;
using PlistArray = std::vector<Plist>;
using PlistDict = std::vector<std::pair<std::string, Plist>>;  // keys in written order
struct PlistData {
    std::string bytes;
    friend bool operator==(const PlistData&, const PlistData&) = default;
};

struct Plist {
    std::variant<std::monostate, bool, std::int64_t, double, std::string, PlistData, PlistArray, PlistDict> value;

    Plist() = default;
    template <class T>
    Plist(T v) : value(std::move(v)) {}

    const PlistDict* dict() const { return std::get_if<PlistDict>(&value); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&value); }
    const std::string* string() const { return std::get_if<std::string>(&value); }
    const PlistData* data() const { return std::get_if<PlistData>(&value); }
    // A real, or an integer read as one.
    std::optional<double> number() const;
    // The member of a dictionary under `key`; none for a missing key or a non-dictionary.
    const Plist* find(std::string_view key) const;

    friend bool operator==(const Plist&, const Plist&) = default;
};

// The bytes of a binary property list with `root` as its top object. Strings are UTF-8 in
// memory; they are written as ASCII or UTF-16 as the format asks.
std::string writeBinaryPlist(const Plist& root);

// The tree of a binary property list; none when the bytes are not one or are damaged.
std::optional<Plist> readBinaryPlist(std::string_view bytes);

}  // namespace k58
