#pragma once
// The film-negative conversion of an edit: inverts a scanned negative into a positive at the
// start of the render.
#include <array>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

struct NegativeSettings {
    bool enabled = false;
    bool mono = false;                          // one density for all channels
    std::array<double, 3> base{1, 1, 1};        // clear film per channel; (1, 1, 1) = not measured
    std::array<double, 3> dmax{6, 6, 6};        // density in stops that maps to white, per channel
    double contrast = 6.5;                      // output range in stops from base to dmax

    friend bool operator==(const NegativeSettings&, const NegativeSettings&) = default;
};

// Read key by key: a key that is missing, null or of the wrong type takes its default;
// only a value that is not an object fails. Lists of another length than three are padded
// with the default's channels or cut.
nlohmann::json toJson(const NegativeSettings&);
NegativeSettings fromJson(const nlohmann::json&, NegativeSettings*);

}  // namespace k58
