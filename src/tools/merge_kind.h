#pragma once
// The three merges of several photos into one.
#include <array>
#include <cstdint>
#include <string>

#include "edit/enums.h"

namespace k58 {

enum class MergeKind : std::uint8_t { hdr, panorama, focus };
template <> struct EnumNames<MergeKind> {
    static constexpr std::array<const char*, 3> raw{"hdr", "panorama", "focus"};
    static constexpr std::array<const char*, 3> label{"HDR", "Panorama", "Focus stack"};
};

// "HDR", "Panorama", "Focus stack".
std::string mergeTitle(MergeKind kind);
// What the result's file name adds to its first photo's: "-HDR", "-Pano", "-Stack".
std::string mergeSuffix(MergeKind kind);

}  // namespace k58
