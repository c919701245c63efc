#pragma once
// What soft proofing is set to, remembered between runs under "proof.settings": the printer
// profile, the rendering intent into it, paper simulation, the gamut warning and the
// profiles the user added.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k58 {

class DefaultsStore;

struct ProofSettings {
    enum class Intent { perceptual, relative };
    static constexpr Intent intents[] = {Intent::perceptual, Intent::relative};

    std::optional<std::string> profilePath;
    Intent intent = Intent::perceptual;
    bool simulatePaper = false;  // "Paper and ink": the paper's white and the ink's black
    bool gamutWarning = false;   // colours the print cannot reach painted grey-blue
    std::vector<std::string> added;  // profile files the user added, in order, each once

    friend bool operator==(const ProofSettings&, const ProofSettings&) = default;

    // "perceptual", "relative"; and "Perceptual", "Relative".
    static std::string_view rawValue(Intent intent);
    static std::string_view title(Intent intent);
    static std::optional<Intent> intentNamed(std::string_view raw);

    // The stored form: compact JSON, "profilePath" left out when there is none.
    std::string json() const;
    // Tolerant key by key: a key missing or of the wrong kind takes its default, the others
    // stay as stored; not an object at all gives the defaults.
    static ProofSettings decode(std::string_view json);

    // The settings with a profile the user added: its path appended to `added` unless there
    // already, and chosen.
    ProofSettings adding(const std::string& path) const;

    static ProofSettings load(const DefaultsStore& defaults);
    void save(DefaultsStore& defaults) const;
};

}  // namespace k58
