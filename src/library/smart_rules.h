#pragma once
// A smart collection: a named set of rules; its photos are the catalogue's photos that pass
// them when it is opened. Only the rules are stored (LibraryData::smart).
#include <cstdint>
#include <optional>
#include <string>

#include "library/date.h"

namespace k58 {

struct KnownPhoto;
struct PhotoMeta;

struct SmartRules {
    std::int64_t minRating = 0;      // 0 or less: any rating
    std::string flag = "all";        // "all", "picks", "notRejected", "rejected"; other texts act as "all"
    bool editedOnly = false;
    std::string kind = "all";        // "all", "raw", "photos", "videos"; other texts act as "all"
    std::string camera;              // text the camera name must contain (any case); empty: any
    std::string lens;
    std::string keyword;             // text one of the keywords must contain; empty: no rule
    std::int64_t isoMin = 0;         // 0 or less: no lower bound
    std::int64_t isoMax = 0;         // 0 or less: no upper bound
    std::optional<Date> takenAfter;
    std::optional<Date> takenBefore;
    std::string label;               // a ColourLabel raw value; empty: any label

    friend bool operator==(const SmartRules&, const SmartRules&) = default;

    // Whether one photo passes: `known` is none when the catalogue has no facts for it,
    // `meta` the photo's metadata (the defaults when it has none), `edited` whether it has an
    // edit file. Reads nothing but its arguments; the number tests come before the texts.
    bool matches(const std::string& key, const KnownPhoto* known, const PhotoMeta& meta, bool edited) const;
};

}  // namespace k58
