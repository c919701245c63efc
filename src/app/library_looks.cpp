#include "app/library_looks.h"

#include "platform/error.h"

namespace k58::cli {

std::vector<Look> libraryLooks() { return LookLibrary::load(); }

RunLooks::RunLooks() : entries_(LookLibrary::catalogue()) {}

std::optional<Look> RunLooks::look(const std::string& id) {
    {
        std::lock_guard guard(lock_);
        if (auto it = read_.find(id); it != read_.end()) return it->second;
    }
    for (const LookLibrary::LookEntry& entry : entries_) {
        if (entry.look.id != id) continue;
        Look look;
        try {
            look = LookLibrary::withCube(entry);  // outside the lock: a cube takes a while to read
        } catch (const QuillfernError&) {
            if (entry.look.isMine) continue;  // as the library's list leaves such a look out
            throw;
        }
        std::lock_guard guard(lock_);
        return read_.try_emplace(id, std::move(look)).first->second;
    }
    return std::nullopt;
}

}  // namespace k58::cli
