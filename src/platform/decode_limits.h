#pragma once
// What every decode takes on, of a still or of a clip's frame: larger pictures are refused
// rather than trusting a hostile header, and what a whole decode holds is counted against
// the memory budget (memory_budget.h).
#include <cstdint>
#include <filesystem>

namespace k58::decodeLimit {

constexpr std::uint64_t maxPixels = 400'000'000;
constexpr int maxSide = 65535;
// Working-space images (16 bytes a pixel) a decode and its render hold at once: the decoded
// image, the render's result and a stage between them.
constexpr int workingCopies = 3;

// Throws QuillfernError("K-58 can't open “NAME”: it is too large for the memory available.").
[[noreturn]] void throwTooLarge(const std::filesystem::path& path);

}  // namespace k58::decodeLimit
