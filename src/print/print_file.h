#pragma once
// The print file: a rendered photo converted into a printer profile as a 16-bit TIFF with
// that profile embedded, so the lab or the printer needs no colour management of its own.
#include <filesystem>
#include <stop_token>

#include "platform/image.h"
#include "print/proof_settings.h"

namespace k58::SoftProof {

// Writes `image` (its whole extent) converted from Display P3 into the profile with the
// intent (no black-point compensation): one 16-bit sample per channel of the profile (3 for
// RGB, 4 for CMYK, 1 for grey), no alpha, the profile's bytes embedded, Software "K-58",
// 300 pixels per inch. Written under a temporary name and moved into place, so a failure
// leaves what was at `to` untouched. Throws QuillfernError: "Couldn't read that profile.",
// "Couldn't convert to that profile.", "Converting to the print profile failed.",
// "Couldn't write the print file.", "Saving the print file failed.". A stopped export
// returns false and writes nothing.
bool exportForPrint(const Image& image, const std::filesystem::path& profile, ProofSettings::Intent intent,
                    const std::filesystem::path& to, std::stop_token stop = {});

// The proposed name of a print file: the photo's name without its extension, " – ", the
// profile's name with "/" and ":" made "-" and blanks trimmed, ".tif".
std::string printFileName(const std::string& photoFileName, const std::string& profileName);

// The save panel's message: "A 16-bit TIFF converted for “NAME” (perceptual), with the
// profile embedded".
std::string exportPanelMessage(const std::string& profileName, ProofSettings::Intent intent);

}  // namespace k58::SoftProof
