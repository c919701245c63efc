#pragma once
// When each photo's sidecar was last looked at: "Sidecars seen.json" in the support folder.
// A sidecar that another program (darktable, digiKam, Lightroom) changes after that is noticed
// on the next look; one left as it was is not read again.
#include <filesystem>
#include <map>
#include <string>

#include "edit/sidecars.h"

namespace k58 {

struct SidecarsSeen {
    static std::filesystem::path file();
    // Photo key → the sidecar as last seen. Read entry by entry (a damaged entry loses only
    // itself, logged); a missing or unreadable file gives none.
    static std::map<std::string, Sidecars::Stamp> load(const std::filesystem::path& file = SidecarsSeen::file());
    // Written atomically; a file that did not read whole is set aside as damaged first.
    // Failures are logged, never thrown.
    static void save(const std::map<std::string, Sidecars::Stamp>& seen,
                     const std::filesystem::path& file = SidecarsSeen::file());
};

}  // namespace k58
