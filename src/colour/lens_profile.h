#pragma once
// A lens profile measured from the user's own shots: the radial distortion and vignetting
// of one camera body, lens and focal length, and the store "Lens profiles.json" in the
// support folder that keeps them.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/uuid.h"

namespace k58 {

// Radii are fractions of half the image's diagonal, so a corner lies at r = 1. A point of
// the ideal picture at radius r was captured at r·(1 + k1·r² + k2·r⁴); the captured
// brightness is the ideal one times 1 + v1·r² + v2·r⁴ + v3·r⁶.
struct LensProfile {
    Uuid id = Uuid::random();
    std::string camera;  // TIFF Model, spaces and tabs trimmed
    std::string lens;    // EXIF LensModel, trimmed; may be empty
    double focal = 0;    // mm; 0 matches any focal length
    double k1 = 0, k2 = 0;
    double v1 = 0, v2 = 0, v3 = 0;
    bool withBuiltIn = true;  // the raw decoder's own lens correction was on when measured
    std::chrono::system_clock::time_point created = std::chrono::system_clock::now();

    // "camera · lens · 35 mm", empty parts left out.
    std::string name() const;
    bool hasVignette() const { return v1 != 0 || v2 != 0 || v3 != 0; }
    bool operator==(const LensProfile&) const = default;
};

// The record's object: all eleven keys required on reading; unknown ones ignored.
nlohmann::json toJson(const LensProfile& profile);
LensProfile fromJson(const nlohmann::json& in, LensProfile* /*tag*/);
// The file's text, pretty-printed with sorted keys. Throws std::invalid_argument for a
// non-finite number, which JSON cannot hold.
std::string encodeLensProfiles(const std::vector<LensProfile>& profiles);
// Throws when any record does not decode: no partial lists.
std::vector<LensProfile> decodeLensProfiles(std::string_view text);

// The first profile of `list` for the photo: same camera and lens (exactly), focal 0 or
// within 1 mm. None for a photo without a camera model.
std::optional<LensProfile> matchLensProfile(const std::vector<LensProfile>& list, const std::string& model,
                                            const std::string& lens, double focal);
// `list` with `added` first and every profile it supersedes (same camera and lens, focal
// within 0.5 mm) dropped.
std::vector<LensProfile> withLensProfileSaved(std::vector<LensProfile> list, const LensProfile& added);

class LensProfileStore {
public:
    static constexpr const char* fileName = "Lens profiles.json";

    // The support folder's store, read at first use.
    static LensProfileStore& shared();
    explicit LensProfileStore(std::filesystem::path file);

    std::vector<LensProfile> list() const;
    // Replaces the list and writes the file. The list in memory is replaced whatever
    // happens; returns false (with a "K-58: " line) when the file could not be written.
    bool set(std::vector<LensProfile> profiles);
    // Files a new profile first, dropping those it supersedes; false when not written.
    bool save(const LensProfile& profile);
    // matchLensProfile over a copy of the list, for a photo's model, lens and focal length.
    std::optional<LensProfile> match(const std::string& model, const std::string& lens, double focal) const;

private:
    std::filesystem::path file_;
    mutable std::mutex lock_;
    std::vector<LensProfile> list_;
};

}  // namespace k58
