#pragma once
// The look library as the command line reads it.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "colour/look.h"
#include "looks/look_library.h"

namespace k58::cli {

// The built-in looks followed by the user's own; throws when the built-in looks cannot be
// read ("Couldn't find the Looks folder.").
std::vector<Look> libraryLooks();

// The looks of one run, read as the run asks for them: the library's list once at the
// start (throwing as libraryLooks() does), and each look's cube the first time that look
// is used, so a render parses only the cubes it needs. Safe from several threads.
class RunLooks {
public:
    RunLooks();
    // The first look with that id, its cube read (once); none when no look has the id. A
    // built-in look whose cube cannot be read throws the reader's sentence; a user look's
    // is passed over, as the library's list leaves it out.
    std::optional<Look> look(const std::string& id);

private:
    std::vector<LookLibrary::LookEntry> entries_;
    std::mutex lock_;
    std::map<std::string, Look> read_;
};

}  // namespace k58::cli
