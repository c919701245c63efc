#pragma once
// The film effects a layered look carries beside its colour table.
#include <nlohmann/json_fwd.hpp>

namespace k58 {

struct LookExtras {
    double grain = 0;
    double grainSize = 35;
    double grainSoftness = 15;
    double halation = 0;
    double halationSize = 40;
    double bloom = 0;
    double vignette = 0;
    friend bool operator==(const LookExtras&, const LookExtras&) = default;
};

// All seven keys, always.
nlohmann::json toJson(const LookExtras&);
// Forgiving per key: a missing, null or non-number key keeps its default. Throws
// jsonread::JsonDecodeError only when the value is not an object.
LookExtras fromJson(const nlohmann::json&, LookExtras*);

}  // namespace k58
