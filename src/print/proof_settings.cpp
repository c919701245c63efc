/*
 * Keeps the soft proofing choices between runs as one JSON object under a single key of the
 * defaults store. save writes what json builds, and load passes what it finds to decode, which
 * starts from the defaults and takes over each field only when its type fits. Damaged or partial
 * settings therefore cost the fields concerned, not the rest.
 */
#include "print/proof_settings.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/defaults_store.h"
#include "platform/json_text.h"

namespace k58 {

namespace {
constexpr const char* kKeyProofSettings = "proof.settings";
}

// These words are stored, so they must stay in step with intentNamed; the titles below can change
// freely.
std::string_view ProofSettings::rawValue(Intent intent) {
    return intent == Intent::relative ? "relative" : "perceptual";
}

std::string_view ProofSettings::title(Intent intent) {
    return intent == Intent::relative ? "Relative" : "Perceptual";
}

std::optional<ProofSettings::Intent> ProofSettings::intentNamed(std::string_view raw) {
    if (raw == "perceptual") return Intent::perceptual;
    if (raw == "relative") return Intent::relative;
    return std::nullopt;
}

std::string ProofSettings::json() const {
    nlohmann::json j = nlohmann::json::object();
    // Left out when no profile is chosen, which decode reads back as none.
    if (profilePath) j["profilePath"] = *profilePath;
    j["intent"] = std::string(rawValue(intent));
    j["simulatePaper"] = simulatePaper;
    j["gamutWarning"] = gamutWarning;
    j["added"] = added;
    // Paths are bytes from the file system: ones that are not UTF-8 are kept as they are.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ProofSettings ProofSettings::decode(std::string_view text) {
    ProofSettings s;
    const auto j = parseJsonTextOrDiscarded(text);
    // Text that doesn't parse, or isn't an object, gives the defaults.
    if (!j.is_object()) return s;
    if (auto it = j.find("profilePath"); it != j.end() && it->is_string()) s.profilePath = it->get<std::string>();
    // An unknown word gives perceptual.
    if (auto it = j.find("intent"); it != j.end() && it->is_string())
        s.intent = intentNamed(it->get<std::string>()).value_or(Intent::perceptual);
    if (auto it = j.find("simulatePaper"); it != j.end() && it->is_boolean()) s.simulatePaper = it->get<bool>();
    if (auto it = j.find("gamutWarning"); it != j.end() && it->is_boolean()) s.gamutWarning = it->get<bool>();
    if (auto it = j.find("added"); it != j.end() && it->is_array()) {
        // One entry that is not a text leaves the array's type wrong: the whole list goes, as
        // a list of another type would.
        if (std::all_of(it->begin(), it->end(), [](const nlohmann::json& v) { return v.is_string(); }))
            for (const auto& v : *it) s.added.push_back(v.get<std::string>());
    }
    return s;
}

// Returns a changed copy and leaves this one alone. A path already in the list keeps its place and
// isn't repeated, but still becomes the chosen profile.
ProofSettings ProofSettings::adding(const std::string& path) const {
    ProofSettings s = *this;
    if (std::find(s.added.begin(), s.added.end(), path) == s.added.end()) s.added.push_back(path);
    s.profilePath = path;
    return s;
}

ProofSettings ProofSettings::load(const DefaultsStore& defaults) {
    // Bytes are the form save writes, so they are looked for first; a plain text value is read
    // only when there are none.
    if (auto data = defaults.data(kKeyProofSettings)) return decode(std::string(data->begin(), data->end()));
    if (auto text = defaults.text(kKeyProofSettings)) return decode(*text);
    return {};
}

void ProofSettings::save(DefaultsStore& defaults) const {
    const std::string text = json();
    defaults.set(kKeyProofSettings, DefaultsData(text.begin(), text.end()));
}

}  // namespace k58
