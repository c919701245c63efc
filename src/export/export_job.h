#pragma once
// One export run as the queue view shows it.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/uuid.h"

namespace k58 {

struct ExportJob {
    Uuid id;
    std::string title;
    int total = 0;
    int done = 0;
    std::vector<std::string> failed;  // file names of the sources whose task failed
    bool finished = false;
    bool cancelled = false;  // stopped by the user; tasks not yet run were dropped
    std::vector<std::filesystem::path> outputs;  // written files, in the order they finished
    std::vector<std::string> reasons;  // why each of `failed` failed, in the same order
    std::vector<std::string> notes;    // what written outputs lack (a clip's unreadable frames)
    std::vector<std::filesystem::path> failedSources;  // the photo of each of `failed`, whole
    friend bool operator==(const ExportJob&, const ExportJob&) = default;
};

// A delivery waiting for its export job: the folder made for it, whether to zip it, and the
// note with {client} and {shoot} filled in ({count} is filled when the job ends).
struct PendingDelivery {
    std::filesystem::path folder;
    bool zip = true;
    std::string note;
    friend bool operator==(const PendingDelivery&, const PendingDelivery&) = default;
};

}  // namespace k58
