#pragma once
// The process-wide table of looks by id, for colour work that runs away from the window
// (compiling an edit's look layers, evaluating a Lab stack). The app model hands it every
// new look list; until then it fills itself once from the look library on first lookup.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "colour/look.h"

namespace k58 {

class LookRegistry {
public:
    // How the registry reads the look library, which lives above the colour code: the
    // built-in looks (throwing when the looks folder cannot be found) and the user's own.
    // Neither may use the registry: both run under its lock.
    struct Library {
        std::function<std::vector<Look>()> builtIn;
        std::function<std::vector<Look>()> mine;
    };

    // The one shared registry. Its library is installed at start-up with setLibrary.
    static LookRegistry& shared();

    explicit LookRegistry(Library library = {});
    LookRegistry(const LookRegistry&) = delete;
    LookRegistry& operator=(const LookRegistry&) = delete;

    void setLibrary(Library library);

    // Replaces the table; where ids repeat, the first look stays.
    void update(const std::vector<Look>& looks);

    // A copy of the look with that id, or none. The first lookup before any update reads
    // the built-in looks then the user's (the built-in ones win on equal ids); when the
    // built-in looks cannot be read the table stays empty until the next update. Without
    // a library installed nothing is filled, so a later lookup can still fill it.
    std::optional<Look> look(const std::string& id);

private:
    std::mutex lock_;  // guards everything below; not re-entrant
    std::optional<std::unordered_map<std::string, Look>> byID_;
    Library library_;
};

}  // namespace k58
