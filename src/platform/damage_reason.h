#pragma once
// Why a photo file that did not decode can't be read, in one sentence a photographer can act
// on (empty, cut short, not a photo or clip). Reads only the file's first and last bytes.
#include <filesystem>
#include <string>
#include <string_view>

namespace k58 {

std::string unreadableReason(const std::filesystem::path& file);

// Whether a decoder's refusal stops at the file's name ("K-58 can't open “NAME”."), saying
// nothing of why; one that gives its own reason ("…: it is too large for the memory
// available.") needs no guess added.
bool refusalGivesNoReason(std::string_view refusal);

// Why a file the decoder refused can't be read, in one sentence for its tile: the refusal's
// own reason when it gives one ("…”: it is too large…" gives "It is too large…"), the guess
// at damage when it only names the file, and nothing for any other failure.
std::string whyRefused(const std::filesystem::path& file, std::string_view refusal);

}  // namespace k58
