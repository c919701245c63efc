#pragma once
// The promo pictures of one look on the seller's sample photos: a cover card and a
// before/after slide per photo for an Instagram carousel, larger before/after pictures for
// a shop, and a slider video, straight into one folder.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QUrl>

#include "colour/look.h"
#include "edit/edit_settings.h"

namespace k58 {

class Engine;

struct PromoJob {
    std::vector<QUrl> samples;        // in order; those that do not load are skipped
    std::optional<Look> look;         // the look of the edit, with its cube
    EditSettings edit;                // the open photo's edit, shown live on that photo
    std::optional<QUrl> openPhoto;
    std::optional<std::string> brand;  // printed on the pictures; none or empty: no brand line
    bool carousel = true, video = true, split = true;
    std::filesystem::path folder;
};

struct PromoResult {
    std::vector<std::filesystem::path> made;  // in the order written
    std::vector<std::string> problems;        // what could not be made, one sentence each (also logged)
};

// The names' start: the look's name, or "Edit" without one, made a file name.
std::string promoBaseName(const std::optional<Look>& look);

// Makes the pictures and the video (replacing files of those names). Nothing fails the
// job: what cannot be made is left out and said in `problems`. A stop ends it between files.
PromoResult makePromo(const PromoJob& job, const Engine& engine, std::stop_token stop = {});

// "Made N promo file(s)".
std::string promoMessage(const PromoResult& result);

}  // namespace k58
