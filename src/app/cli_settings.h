#pragma once
// The edit recipe of a command-line run, built from "--settings", "--look", "--film" and
// "--set", and the small rules that read option values into export choices and looks.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/export_options.h"

namespace k58::cli {

// Reads the looks a "--film" run copies its film preset from: the built-in looks, then the
// user's own. Throws when the built-in looks cannot be read.
using LookReader = std::function<std::vector<Look>()>;

// The edit of this run: the default edit, replaced by a readable "--settings" file, its
// look id set by "--look" (and its film preset copied in with "--film"), then patched by
// every "--set KEY=VALUE". Never ends the process; its only message is the warning when
// the patched recipe cannot be read.
EditSettings cliSettings(const LookReader& looks);

// The "--set" patch on its own: each KEY=VALUE written into the edit's JSON form (one or
// two dotted levels), the result read back; the edit unchanged, with a warning, when that
// fails. Film turns on when the patch changed a film value and no "filmOn=" was given.
EditSettings applySetList(const EditSettings& edit, const std::vector<std::string>& sets);

// Output format and colour space: exact raw values only; none otherwise.
std::optional<ExportFormat> outputFormat(const std::optional<std::string>& text);
std::optional<ExportColorSpace> outputColorSpace(const std::optional<std::string>& text);
// The format a file name's extension names, ignoring case ("out.TIF" is TIFF); none for
// any other extension or none.
std::optional<ExportFormat> formatOfExtension(const std::string& path);

// What an output name's extension says the file is when that is an image type other than
// the four the export writes ("WebP image" for "out.webp", "camera raw file" for
// "out.dng"); none for one of the four, for no extension and for a type that is no image.
std::optional<std::string> foreignImageType(const std::string& path);

// The first look whose id equals the edit's look id; none when it has none.
const Look* lookByEdit(const std::vector<Look>& looks, const EditSettings& edit);

// The film values of an edit: the fields a film preset carries.
FilmPreset filmValues(const EditSettings& edit);

}  // namespace k58::cli
