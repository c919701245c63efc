#pragma once
// A learnt correction that makes a second camera's colours look like the main camera's,
// and the store "Camera matches.json" in the support folder that keeps one per camera.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

struct CameraMatch {
    std::string camera;     // the corrected camera's name; the key of the store
    std::string reference;  // the camera it is matched to; "ColorChecker" for a chart calibration
    std::int64_t n = 33;    // lattice points per side
    // n³ RGBA entries, red index fastest, then green, then blue; sRGB-encoded values.
    // Shared and immutable: the store hands out copies of its list on every render.
    std::shared_ptr<const std::vector<float>> cube = std::make_shared<const std::vector<float>>();
    double errorBefore = 0;  // mean OKLab distance × 100 of the paired samples, uncorrected
    double errorAfter = 0;   // the same after the cube
    std::int64_t pairs = 1;  // photo pairs it was learnt from
    std::chrono::system_clock::time_point created = std::chrono::system_clock::now();

    // A cube of n points a side (4·n³ RGBA floats, red fastest) whose lattice colours go
    // through this match first and then through `cube`. A cube of the wrong size, or n
    // outside 2…256, reads as the identity; never throws.
    std::vector<float> prepend(const std::vector<float>& cube, int n) const;

    // Every field, the cube element by element.
    friend bool operator==(const CameraMatch& a, const CameraMatch& b);
};

// The record's object in the store file: all eight keys; "created" is seconds since
// 2001-01-01 00:00:00 UTC. Reading is strict (every key, right kinds) and also rejects a
// cube that does not hold n³·4 values, so no lookup can read outside it.
nlohmann::json toJson(const CameraMatch& match);
CameraMatch fromJson(const nlohmann::json& in, CameraMatch* /*tag*/);

// The file's text: one compact JSON array, cube values in their shortest form that reads
// back to the same float. Throws std::invalid_argument for a value JSON cannot hold
// (a non-finite number), so nothing half-valid is ever written.
std::string encodeCameraMatches(const std::vector<CameraMatch>& matches);
// The records of a store file's text; throws jsonread::JsonDecodeError (or the parser's
// error) when any part of it is unreadable: no partial lists.
std::vector<CameraMatch> decodeCameraMatches(std::string_view text);

class CameraMatchStore {
public:
    static constexpr const char* fileName = "Camera matches.json";

    // The records of the support folder's store, in stored order. The file is read once
    // per run under a lock; a missing or unreadable file gives an empty list. A file that
    // exists but cannot be read is set aside first, so a later save cannot replace it.
    static std::vector<CameraMatch> all();
    // Drops every match of the record's camera (whatever its reference), appends the record
    // and saves. False, with a "K-58: " line, when the file could not be written; the list
    // in memory holds the record all the same.
    static bool put(const CameraMatch& match);
    // Drops every match of the camera (keeping every other camera's) and saves; false when
    // the file could not be written.
    static bool remove(const std::string& camera);
    // Replaces the whole list and writes the file atomically; false when not written.
    static bool save(const std::vector<CameraMatch>& matches);

    // One store file with its own lock and cache; all() uses the support folder's.
    class Cache {
    public:
        explicit Cache(std::filesystem::path file) : file_(std::move(file)) {}
        std::vector<CameraMatch> all();
        bool put(const CameraMatch& match);
        bool remove(const std::string& camera);
        bool save(const std::vector<CameraMatch>& matches);

    private:
        std::filesystem::path file_;
        std::mutex lock_;
        std::optional<std::vector<CameraMatch>> cache_;
    };
};

}  // namespace k58
