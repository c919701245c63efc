#include "platform/damage_notice.h"
#include "platform/defaults_store.h"

#include "platform/files.h"
#include "platform/log.h"
#include "platform/json_text.h"

#include <cmath>
#include <cstdlib>

#include <QByteArray>
#include <QDateTime>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;

namespace k58 {
namespace {

// File layout: {"version": 1, "values": {key: tagged value}}, where a tagged value is an
// object with one member naming its kind, so texts, dates and data never mix.
constexpr int kVersion = 1;

struct BadFile {};

DefaultsDate toMilliseconds(DefaultsDate d) {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(d);
}

json encode(const DefaultsValue& v);

json encodeNumber(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return d;
}

json encode(const DefaultsValue& v) {
    return std::visit(
        [](const auto& x) -> json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) {
                return {{"bool", x}};
            } else if constexpr (std::is_same_v<T, double>) {
                return {{"number", encodeNumber(x)}};
            } else if constexpr (std::is_same_v<T, std::string>) {
                return {{"text", x}};
            } else if constexpr (std::is_same_v<T, DefaultsDate>) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(x.time_since_epoch()).count();
                auto text = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
                return {{"date", text.toStdString()}};
            } else if constexpr (std::is_same_v<T, DefaultsData>) {
                QByteArray bytes(reinterpret_cast<const char*>(x.data()), qsizetype(x.size()));
                return {{"data", bytes.toBase64().toStdString()}};
            } else if constexpr (std::is_same_v<T, DefaultsArray>) {
                json out = json::array();
                for (const auto& item : x) out.push_back(encode(item));
                return {{"array", std::move(out)}};
            } else {
                json out = json::object();
                for (const auto& [key, item] : x) out[key] = encode(item);
                return {{"dictionary", std::move(out)}};
            }
        },
        v.value);
}

DefaultsValue decode(const json& j) {
    if (!j.is_object() || j.size() != 1) throw BadFile{};
    // Bind to the object's own entry: items() iterates through a temporary proxy.
    const auto entry = j.begin();
    const std::string& kind = entry.key();
    const json& v = entry.value();
    if (kind == "bool" && v.is_boolean()) return v.get<bool>();
    if (kind == "number") {
        if (v.is_number()) return v.get<double>();
        if (v == "NaN") return std::nan("");
        if (v == "Infinity") return HUGE_VAL;
        if (v == "-Infinity") return -HUGE_VAL;
    }
    if (kind == "text" && v.is_string()) return v.get<std::string>();
    if (kind == "date" && v.is_string()) {
        auto d = QDateTime::fromString(QString::fromStdString(v.get<std::string>()), Qt::ISODateWithMs);
        if (!d.isValid()) throw BadFile{};
        // The clock counts nanoseconds: about 292 years either side of 1970.
        const std::int64_t ms = d.toMSecsSinceEpoch(),
                           reach = std::chrono::floor<std::chrono::milliseconds>(DefaultsDate::duration::max()).count();
        if (ms > reach || ms < -reach) throw BadFile{};
        return DefaultsDate(std::chrono::milliseconds(ms));
    }
    if (kind == "data" && v.is_string()) {
        auto r = QByteArray::fromBase64Encoding(QByteArray::fromStdString(v.get<std::string>()),
                                                QByteArray::AbortOnBase64DecodingErrors);
        if (!r) throw BadFile{};
        return DefaultsData(r.decoded.begin(), r.decoded.end());
    }
    if (kind == "array" && v.is_array()) {
        DefaultsArray out;
        for (const auto& item : v) out.push_back(decode(item));
        return out;
    }
    if (kind == "dictionary" && v.is_object()) {
        DefaultsDictionary out;
        for (const auto& [key, item] : v.items()) out.emplace(key, decode(item));
        return out;
    }
    throw BadFile{};
}

DefaultsValue normalised(DefaultsValue v) {
    if (auto* d = std::get_if<DefaultsDate>(&v.value)) *d = toMilliseconds(*d);
    if (auto* a = std::get_if<DefaultsArray>(&v.value))
        for (auto& item : *a) item = normalised(std::move(item));
    if (auto* m = std::get_if<DefaultsDictionary>(&v.value))
        for (auto& [key, item] : *m) item = normalised(std::move(item));
    return v;
}

template <class T>
std::optional<T> as(const std::optional<DefaultsValue>& v) {
    if (!v) return std::nullopt;
    if (const T* x = std::get_if<T>(&v->value)) return *x;
    return std::nullopt;
}

bool plainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

DefaultsStore::DefaultsStore(fs::path file) : file_(std::move(file)) {
    auto bytes = readFile(file_, readLimit::store);
    if (bytes.refused()) {
        damaged_ = bytes.unreadableFile();
        logLine(bytes.problem + " Starting from no defaults.");
    }
    if (!bytes) return;
    try {
        json root = parseJsonText(*bytes);
        if (!root.is_object()) throw BadFile{};
        // Compared as a number: a version far out of int's range would not convert.
        const auto version = root.find("version");
        if (version == root.end() || !version->is_number() || version->get<double>() != double(kVersion))
            throw BadFile{};
        const json& values = root.at("values");
        if (!values.is_object()) throw BadFile{};
        for (const auto& [key, item] : values.items()) values_.emplace(key, decode(item));
    } catch (...) {
        values_.clear();
        damaged_ = true;
        logLine("couldn't read the defaults in " + file_.string() + "; starting from none");
        noticeDamage("The preferences file is damaged, so K-58 starts with its own settings; the file is kept aside.");
    }
}

fs::path DefaultsStore::folder() { return configHome() / "K-58 Vela"; }

DefaultsStore& DefaultsStore::standard() {
    static DefaultsStore* store = new DefaultsStore(folder() / "defaults.json");
    return *store;
}

DefaultsStore* DefaultsStore::suite(std::string_view name) {
    if (!plainFileName(name) || name == "defaults") return nullptr;
    static std::mutex lock;
    // Kept for the life of the process, like the standard store.
    static auto* suites = new std::map<std::string, std::unique_ptr<DefaultsStore>, std::less<>>();
    std::lock_guard guard(lock);
    auto it = suites->find(name);
    if (it == suites->end()) {
        auto store = std::make_unique<DefaultsStore>(folder() / (std::string(name) + ".json"));
        it = suites->emplace(std::string(name), std::move(store)).first;
    }
    return it->second.get();
}

std::optional<DefaultsValue> DefaultsStore::object(std::string_view key) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool DefaultsStore::holds(std::string_view key, const DefaultsValue& value) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    return it != values_.end() && it->second == value;
}

std::optional<bool> DefaultsStore::boolean(std::string_view key) const { return as<bool>(object(key)); }
std::optional<double> DefaultsStore::number(std::string_view key) const { return as<double>(object(key)); }
std::optional<std::string> DefaultsStore::text(std::string_view key) const { return as<std::string>(object(key)); }
std::optional<DefaultsDate> DefaultsStore::date(std::string_view key) const { return as<DefaultsDate>(object(key)); }
std::optional<DefaultsData> DefaultsStore::data(std::string_view key) const { return as<DefaultsData>(object(key)); }
std::optional<DefaultsArray> DefaultsStore::array(std::string_view key) const { return as<DefaultsArray>(object(key)); }
std::optional<DefaultsDictionary> DefaultsStore::dictionary(std::string_view key) const {
    return as<DefaultsDictionary>(object(key));
}

void DefaultsStore::set(std::string_view key, DefaultsValue value) {
    std::lock_guard guard(lock_);
    values_.insert_or_assign(std::string(key), normalised(std::move(value)));
    writeLocked();
}

void DefaultsStore::remove(std::string_view key) {
    std::lock_guard guard(lock_);
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    writeLocked();
}

void DefaultsStore::writeLocked() {
    if (damaged_) {
        std::error_code ec;
        if (!setAsideDamaged(file_) && fs::exists(file_, ec)) return;  // keep it; changes stay in memory
        damaged_ = false;
    }
    json values = json::object();
    for (const auto& [key, v] : values_) values[key] = encode(v);
    try {
        try {
            writeJsonAtomically(file_, json{{"version", kVersion}, {"values", values}});
        } catch (const json::type_error&) {
            // A text that is not UTF-8 (a path's bytes) cannot be written as JSON: that value alone
            // stays in memory, so that it stops no other setting being saved.
            for (auto it = values.begin(); it != values.end();) {
                try {
                    (void)it->dump();
                    ++it;
                } catch (const json::type_error&) {
                    logLine("a default whose text is not UTF-8 was not saved: " + it.key());
                    it = values.erase(it);
                }
            }
            writeJsonAtomically(file_, json{{"version", kVersion}, {"values", std::move(values)}});
        }
    } catch (const std::exception& e) {
        logLine(std::string("couldn't save the defaults: ") + e.what());
    }
}

}  // namespace k58
