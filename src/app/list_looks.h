#pragma once
// The look list of "--list-looks": one record per look ("id", "name", "group", "mine",
// "mono"), printed as pretty JSON with sorted keys or as tab-separated lines.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "colour/look.h"

namespace k58::cli {

nlohmann::json lookRecords(const std::vector<Look>& looks);
// Throws nlohmann::json::exception for text that is not UTF-8.
std::string lookListJSON(const std::vector<Look>& looks);
// id, name and group (or "My Looks") per line, tabs and line feeds in texts made spaces.
std::string lookListTSV(const std::vector<Look>& looks);

}  // namespace k58::cli
