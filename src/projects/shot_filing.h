#pragma once
// Filing arriving frames to the open shot list: each frame renamed by the list's template and
// recorded in the current shot, the list moving on after its frames per shot; a frame showing
// the barcode of one of the list's SKUs (a slate) switches the shot instead. Also stepping
// through the shots and marking them for a reshoot. Functions of values: the model writes the
// list they give back and saves it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "projects/shot_list.h"

namespace k58 {

// The codes a picture shows (Slate::codes in the program; tests give their own).
using SlateReader = std::function<std::vector<std::string>(const std::filesystem::path&)>;

struct Filing {
    ShotList list;
    // One path for every path given, in the order of the groups filed: where each file is now.
    std::vector<std::filesystem::path> files;
    std::vector<std::string> messages;  // the slates' messages, in order
};

// Files the arrivals: grouped by their path without extension (a raw file and its JPEG are
// one frame), groups in path order. A file is renamed only when nothing is at its new name
// (never over a file, even one that appears meanwhile); one that can't be renamed is filed
// under its old name. The template's name is made one safe file name (no leading dot, no
// control character, cut to fit with the extension); a template that names nothing leaves the
// frames under their own names, filed all the same.
Filing fileToShotList(const ShotList& list, const std::vector<std::filesystem::path>& arrivals, const SlateReader& slate);

// The SKU a slate's code names: one equal to the code (lower-cased both), else the first SKU of
// four or more characters inside it.
std::optional<std::string> slateSku(const ShotList& list, const std::string& code);

// The list with the current shot moved by `step`, wrapping around; none without shots.
std::optional<ShotList> stepShot(const ShotList& list, int step);
// The list with that shot (or none) current.
ShotList setCurrentShot(const ShotList& list, const std::optional<Uuid>& id);
// The list with the shot's reshoot mark set or cleared (a marked shot becomes current); none
// when no shot has the id.
std::optional<ShotList> markReshoot(const ShotList& list, const Uuid& id, bool reshoot);

// Renames `from` to `to` only when nothing is at `to`; false otherwise or on failure.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

struct Slate {
    // The texts of the barcodes and QR codes on a quick picture of the file (at most 2000
    // pixels), trimmed, empty ones left out; none for a file that does not read.
    static std::vector<std::string> codes(const std::filesystem::path& file);
};

}  // namespace k58
