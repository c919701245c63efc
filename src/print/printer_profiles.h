#pragma once
// The printer profiles a user can proof and print with: output-class RGB and CMYK ICC files
// the user added and those in the colour folders of the desktop.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace k58::SoftProof {

// The profile class and data colour space signatures of an ICC file (bytes 12–15 and
// 16–19, as ASCII text: "prtr", "CMYK", "RGB "); none for a file that cannot be opened or is
// shorter than the 24 bytes they end at. Only a regular file is read: a folder, FIFO, socket
// or device is never opened so as to wait on it.
struct Header {
    std::string cls;
    std::string space;
    friend bool operator==(const Header&, const Header&) = default;
};
std::optional<Header> header(const std::filesystem::path& file);

struct Profile {
    std::filesystem::path url;
    std::string name;  // the profile's own description, else the file name without its extension
    int channels = 3;  // 3 for RGB, 4 for CMYK
    std::string id() const { return url.string(); }
    friend bool operator==(const Profile&, const Profile&) = default;
};

// The profile of a printer profile (class "prtr" with "RGB " or "CMYK"), else none. Only the
// header is read to decide; only an accepted file is parsed for its description.
std::optional<Profile> describe(const std::filesystem::path& file);

// What reading a chosen profile gave: the printer profile, or none (and why, when the file
// cannot be used at all).
struct ProfileCheck {
    std::optional<Profile> profile;
    // One clause naming the file when it is gone or cannot be read as a profile: "“x.icc” is
    // no longer there", "“Papers” can't be read: it is a folder", "“notes.icc” isn't an ICC
    // profile". Empty for a profile that reads (a printer profile, or one of another kind).
    std::string problem;
    friend bool operator==(const ProfileCheck&, const ProfileCheck&) = default;
};
// Reads the whole file (a regular file of at most 64 MB) and checks it is a profile lcms2
// opens. It may wait on a slow disk: call it off the window's thread.
ProfileCheck check(const std::filesystem::path& file);

// The folders walked for printer profiles, in this order: the user's ("$XDG_DATA_HOME/icc",
// by default ~/.local/share/icc, then ~/.color/icc), those of the data folders
// ("DIR/color/icc" for each of $XDG_DATA_DIRS, by default /usr/local/share and /usr/share)
// and colord's own store ("/var/lib/colord/icc").
std::vector<std::filesystem::path> profileFolders();

// Every printer profile to choose from, sorted by name (case aside, numbers by their value):
// the added files first (whatever their extension), then the ".icc" and ".icm" files found
// walking the folders (hidden ones skipped, links to folders not followed), the first profile
// of each name kept. The list is made afresh on every call.
std::vector<Profile> profiles(const std::vector<std::string>& added);
std::vector<Profile> profiles(const std::vector<std::string>& added, const std::vector<std::filesystem::path>& folders);

// ---- what the proof bar, the print sheet and the proofing actions show ----

// A profile's entry in the proof bar's menu: its name, "  (CMYK)" after a press profile's.
std::string menuTitle(const Profile& profile);
// The menu's label: the name of the listed profile at `path`, else "Choose a profile".
std::string menuLabel(const std::vector<Profile>& listed, const std::optional<std::string>& path);
// The name the print sheet offers to print with: the profile at `path` when it is an RGB
// printer profile; none otherwise.
std::optional<std::string> rgbProfileName(const std::optional<std::string>& path);
// The profile soft proofing turns on with: `path` while a file is there, else the first
// listed for `added`; none when there is none.
std::optional<std::string> profileToProofWith(const std::optional<std::string>& path,
                                              const std::vector<std::string>& added);

// The order names are listed in: case-insensitive, runs of digits compared by their value.
bool nameOrder(const std::string& a, const std::string& b);

}  // namespace k58::SoftProof
