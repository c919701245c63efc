#pragma once
// A look pack for sale: one folder a buyer unzips and installs into whatever they use. For
// every look Lightroom and Camera Raw profiles and presets, a `.cube`, a Capture One style,
// camera-matched versions, video LUTs for log footage and DCTL files;
// before/after previews, promo slides, slider videos and a cover made on the seller's own
// photos; "Read me.txt" and "Licence.txt"; and a zip of it all beside the folder.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QUrl>

#include "colour/camera_match.h"
#include "colour/look.h"
#include "looks/pack_options.h"

namespace k58 {

class Engine;

namespace LookPack {

// Called on the build's thread, in order: the fraction done (capped at 0.99 until the last
// call, 1.0 with "Done") and what is being done.
using Progress = std::function<void(double fraction, const std::string& status)>;

struct Inputs {
    std::vector<Look> looks;          // in pack order, with their cubes
    std::vector<QUrl> samples;        // the photos for previews and promo pictures
    PackOptions options;
    std::vector<CameraMatch> matches;  // shipped as camera-matched versions when asked for
    // How many looks have their pictures made at once (0: as many as the machine's cores
    // make worth it).
    int parallelLooks = 0;
};

struct Report {
    std::filesystem::path folder;
    std::optional<std::filesystem::path> zip;
    int files = 0;                                // files written into the pack folder
    std::map<std::string, double> captureOneError;  // the fit error of each look's style, by name
    // What the pack was asked for but does not hold, one sentence each (a zip that could not
    // be made, a picture that could not be drawn). Each is also logged as a "K-58: " line.
    std::vector<std::string> problems;
    std::optional<std::filesystem::path> replaced;  // where an earlier build of this pack went in the Trash
};

// The pack folder's name: the pack name made safe, " v" and the version.
std::string folderName(const PackOptions& options);

// Whether `folder` is a pack this program wrote: its "Read me.txt" opens with a title line
// whose name and version give the folder's own name.
bool isOurPack(const std::filesystem::path& folder);

// Builds the pack in `destination` (which must exist) and blocks until it, and the zip when
// asked for, are finished. The pack is made whole in a hidden folder beside its place, and
// only then takes the place of a folder of its name that an earlier build wrote, which goes
// to the Trash at that moment; an earlier zip goes to the Trash once the new one is whole.
// Any other folder or file of that name stops the build before anything is written. So a
// build that fails, is stopped or is killed leaves the earlier pack as it was (what a killed
// build left hidden is cleared by the next build of the pack there). The samples are decoded
// once; the looks' pictures are made in parallel and each slider video is encoded while the
// next look renders.
//
// Throws QuillfernError: "There's already a folder called “NAME” in FOLDER that K-58 didn't
// make. Choose another folder, or rename or move that one.", the Trash's, the file system's
// and the writers' own errors (nothing of the new pack is left). A stop request ends the build
// between steps with QuillfernError "The look pack was stopped."; "Done" is then not reported.
Report build(const Inputs& inputs, const Engine& engine, const std::filesystem::path& destination,
             const Progress& progress, std::stop_token stop = {});

// The toast of a finished build: Made “NAME”: N files, and what is missing from it.
std::string madeMessage(const PackOptions& options, const Report& report);

}  // namespace LookPack
}  // namespace k58
