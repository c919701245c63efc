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
    friend bool operator==(const ExportJob&, const ExportJob&) = default;
};

}  // namespace k58
