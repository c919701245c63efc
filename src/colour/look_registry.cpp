#include "colour/look_registry.h"

namespace k58 {

namespace {

std::unordered_map<std::string, Look> tableOf(const std::vector<Look>& looks) {
    std::unordered_map<std::string, Look> table;
    table.reserve(looks.size());
    for (const Look& look : looks) table.try_emplace(look.id, look);  // the first of an id stays
    return table;
}

}  // namespace

LookRegistry& LookRegistry::shared() {
    static LookRegistry registry;
    return registry;
}

LookRegistry::LookRegistry(Library library) : library_(std::move(library)) {}

void LookRegistry::setLibrary(Library library) {
    std::lock_guard guard(lock_);
    library_ = std::move(library);
}

void LookRegistry::update(const std::vector<Look>& looks) {
    auto table = tableOf(looks);
    std::lock_guard guard(lock_);
    byID_ = std::move(table);
}

std::optional<Look> LookRegistry::look(const std::string& id) {
    std::lock_guard guard(lock_);
    if (!byID_) {
        if (!library_.builtIn) return std::nullopt;
        std::vector<Look> looks;
        bool found = true;
        try {
            looks = library_.builtIn();
        } catch (...) {
            // No looks folder: no looks at all, the user's included, until the next update.
            looks.clear();
            found = false;
        }
        if (found && library_.mine) {
            try {
                auto mine = library_.mine();
                looks.insert(looks.end(), mine.begin(), mine.end());
            } catch (...) {
                // The user's looks are read folder by folder and skip what fails; keep the rest.
            }
        }
        byID_ = tableOf(looks);
    }
    auto it = byID_->find(id);
    if (it == byID_->end()) return std::nullopt;
    return it->second;
}

}  // namespace k58
