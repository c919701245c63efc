#pragma once
// Every control the user can look for by name, with the tab and section that hold it, and
// the search of the find-a-control field.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_types.h"

namespace k58 {

struct FoundControl {
    std::string name;
    PanelTab tab;
    std::optional<std::string> section;  // none on the Looks and Masks tabs
    std::string place;
    // Other words the user may look for it by ("clip" for the log format), never shown.
    std::string words;
    // "Edit/Light/Exposure"
    std::string id() const;
    // "Edit › Light"
    std::string where() const;
    friend bool operator==(const FoundControl&, const FoundControl&) = default;
};

struct ControlIndex {
    static const std::vector<FoundControl>& all();
    // Prefix matches of the name first, then names, places or other words holding the
    // query, in index order, at most 8; a blank query finds nothing.
    static std::vector<FoundControl> search(std::string_view query);
    static constexpr std::size_t maxResults = 8;
};

// The tab's name as the index shows it: "Looks", "Edit", "Masks", "Colour", "Film".
std::string_view tabTitle(PanelTab tab);

}  // namespace k58
