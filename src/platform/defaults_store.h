#pragma once
// The program's user defaults: a small typed key-value store kept in one JSON file.
// Booleans, numbers, texts, dates, data, arrays and dictionaries stay distinct kinds, so a
// reader that asks for a bool gets none when a number was stored under the key.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace k58 {

struct DefaultsValue;
using DefaultsDate = std::chrono::system_clock::time_point;
using DefaultsData = std::vector<std::uint8_t>;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<std::string, DefaultsValue>;

struct DefaultsValue {
    std::variant<bool, double, std::string, DefaultsDate, DefaultsData, DefaultsArray, DefaultsDictionary> value;

    DefaultsValue() : value(false) {}
    DefaultsValue(bool b) : value(b) {}
    DefaultsValue(double d) : value(d) {}
    DefaultsValue(int i) : value(double(i)) {}
    DefaultsValue(std::int64_t i) : value(double(i)) {}
    DefaultsValue(std::string s) : value(std::move(s)) {}
    DefaultsValue(const char* s) : value(std::string(s)) {}
    DefaultsValue(DefaultsDate d) : value(d) {}
    DefaultsValue(DefaultsData d) : value(std::move(d)) {}
    DefaultsValue(DefaultsArray a) : value(std::move(a)) {}
    DefaultsValue(DefaultsDictionary d) : value(std::move(d)) {}

    friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;
};

class DefaultsStore {
public:
    // A store kept in `file`. The file is read now; one that exists but does not read is
    // set aside before the first write replaces it.
    explicit DefaultsStore(std::filesystem::path file);

    // The program's own defaults: "$XDG_CONFIG_HOME/K-58 Vela/defaults.json"
    // (~/.config by default). One object per process.
    static DefaultsStore& standard();
    // A named suite beside the standard file ("NAME.json"), one object per name and
    // process; none for a name that is empty or is not a plain file name.
    static DefaultsStore* suite(std::string_view name);
    // The folder that holds the standard file and the suites.
    static std::filesystem::path folder();

    const std::filesystem::path& file() const { return file_; }

    std::optional<DefaultsValue> object(std::string_view key) const;
    // Each gives none when the key is absent or holds another kind.
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    std::optional<DefaultsDate> date(std::string_view key) const;
    std::optional<DefaultsData> data(std::string_view key) const;
    std::optional<DefaultsArray> array(std::string_view key) const;
    std::optional<DefaultsDictionary> dictionary(std::string_view key) const;
    // Whether the key holds exactly this value, compared in place (a large value is not copied).
    bool holds(std::string_view key, const DefaultsValue& value) const;

    // Changes are written through at once, atomically; a failed write is logged and the
    // value is kept in memory.
    void set(std::string_view key, DefaultsValue value);
    void remove(std::string_view key);

private:
    void writeLocked();

    std::filesystem::path file_;
    mutable std::mutex lock_;
    std::map<std::string, DefaultsValue, std::less<>> values_;
    bool damaged_ = false;  // the file on disk did not read; set it aside before writing
};

}  // namespace k58
