#pragma once
// Giving photos a look and exporting them without a window: the batch of "--apply-look",
// the watched-folder runner and the scripting commands on the session bus share these.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "colour/look.h"
#include "export/export_preset.h"

class QUrl;

namespace k58 {

class Engine;

namespace Automation {

// A look with its cube, by id; none when there is none (or its cube cannot be read).
using LookById = std::function<std::optional<Look>(const std::string& id)>;

// The look a name or id picks, in three passes over the list in its order: the id exactly,
// else the name ignoring case, else a name containing the text ignoring case.
std::optional<Look> findLook(const std::string& text, const std::vector<Look>& looks);

// Sets the look (and, when given, the strength clamped to 0…150) on the stored edit of every
// file that exists and is a photo, raw file or clip; nothing else of the edit changes.
// Returns the files taken (a file named twice counts twice).
int applyLook(const Look& look, const std::vector<std::filesystem::path>& files, std::optional<double> strength);

// Exports every existing photo or raw file (clips are not exported here) once per output of
// the preset: into `folder`, or "Exports" beside the photo, in the output's subfolder (kept
// inside), named by the output's template and never over an existing file. An output that
// fails is left out. Returns the files written, in order.
std::vector<std::filesystem::path> exportPhotos(const std::vector<std::filesystem::path>& files,
                                                const ExportPreset& preset,
                                                const std::optional<std::filesystem::path>& folder,
                                                const LookById& looks, const Engine& engine);

// The photos of the batch's arguments (the program path first): every argument that is not
// an option or an option's value, made absolute; a folder stands for the photos directly in
// it, in the library's order.
std::vector<std::filesystem::path> batchPaths(const std::vector<std::string>& args);

// Whether the arguments ask for the batch: "--apply-look" with an argument after it.
bool batchAsked(const std::vector<std::string>& args);

// The batch: applies the look, prints "Applied “NAME” to N photos", exports with "--export"
// into "--out" and prints each file written. Returns the exit status; errors go to `err` as
// "K-58: …" lines.
int runBatch(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The looks the batch and the scripting commands read from disk: the built-in looks then the
// user's, without their cubes; empty when the built-in looks cannot be read.
std::vector<Look> libraryLooks();
// A look with its cube read from the library, by id.
LookById libraryLookById();

}  // namespace Automation
}  // namespace k58
