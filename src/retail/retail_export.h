#pragma once
// The retail export as a job: photos (each with its edit, look and shot, copied when the job
// is made) rendered for every chosen preset into one subfolder per preset. Each photo is
// developed once, at 1.4 times the largest preset size, measured once and cut to every preset;
// several photos are worked on at once, so every core is busy, while their numbering and
// names follow the order given. Nothing already on disk is ever replaced.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QUrl>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "platform/image.h"
#include "retail/photo_render.h"
#include "retail/retail_files.h"
#include "retail/retailer_spec.h"

namespace k58 {

struct RetailPhotoJob {
    QUrl photo;  // a virtual copy's URL carries its fragment
    EditSettings settings;
    std::optional<Look> look;
    std::optional<ShotNames> shot;
};

struct RetailExportJob {
    std::vector<RetailPhotoJob> photos;
    std::vector<RetailerSpec> specs;
    std::filesystem::path folder;
};

struct RetailExportOutcome {
    int made = 0;
    std::vector<std::string> failed;  // the file names of the photos that failed, in order
    std::vector<std::filesystem::path> written;  // in photo order, each photo's presets in order
    bool stopped = false;
    friend bool operator==(const RetailExportOutcome&, const RetailExportOutcome&) = default;
};

// ⌊1.4 × the largest width or height of the presets⌋ (3500 for 2000 × 2500).
int retailWorkingEdge(const std::vector<RetailerSpec>& specs);

// "Making T retailer images…", T the photos times the presets.
std::string retailStartMessage(int photos, int specs);
// "Made M retailer images", or "Made M; couldn't do A, B" when photos failed.
std::string retailEndMessage(const RetailExportOutcome& outcome);

// Whether a shot list's frame file names the same frame as the photo: the two paths equal
// once both have lost their extensions.
bool sameFrame(const std::filesystem::path& a, const std::filesystem::path& b);

// Runs the job: `progress(done, total)` after each photo (in order, on the calling thread or
// a worker), `stop` checked between photos and presets (what was written stays; nothing is
// left half-written). A photo that fails to develop, whose subfolder can't be made or of
// which a file can't be written is named once in the failures and its other presets are not
// made. `width` photos at most are worked on at once (0: as many as the cores and memory allow).
RetailExportOutcome runRetailExport(const RetailExportJob& job, const PhotoRender& develop,
                                    const std::function<void(int done, int total)>& progress = {},
                                    std::stop_token stop = {}, int width = 0);

}  // namespace k58
