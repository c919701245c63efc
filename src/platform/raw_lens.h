#pragma once
// The focal lengths a camera raw file records, as its raw decoder reads them: for containers
// the metadata reader cannot open (CR3).
#include <filesystem>
#include <optional>

namespace k58 {

struct RawFocalLengths {
    std::optional<double> focal;         // mm
    std::optional<double> equivalent35;  // the 35-mm equivalent, mm
};

// None when the raw decoder cannot open the file; a length it does not record is absent.
std::optional<RawFocalLengths> readRawFocalLengths(const std::filesystem::path& path);

}  // namespace k58
