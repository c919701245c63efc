#include "projects/project_identity.h"

#include <algorithm>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/uuid.h"
#include "projects/project_records.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

std::optional<std::string> readId(const fs::path& file, bool& there) {
    there = false;
    auto bytes = readFile(file, 4096);
    if (!bytes) {
        there = bytes.unreadableFile();
        return std::nullopt;
    }
    there = true;
    std::string text = *bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (!isWriterId(text)) return std::nullopt;
    return text;
}

std::string newId() {
    std::string text = Uuid::random().text();
    std::string out;
    for (char c : text) {
        if (c == '-') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    }
    return out;
}

}  // namespace

fs::path writerIdFile(const fs::path& support) { return support / "Projects" / "Writer id"; }

std::string writerId(const fs::path& support) {
    const fs::path file = writerIdFile(support);
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool there = false;
        if (auto id = readId(file, there)) return *id;
        if (there && !setAsideDamaged(file))
            throw QuillfernError("Couldn't keep this computer's id for shared projects: its file doesn't read.");
        try {
            OutputFile out(file, true);
            out.write(newId() + "\n");
            // Never over one another process of this support folder wrote meanwhile.
            out.commitNew();
        } catch (const QuillfernError& e) {
            logLine(std::string("this computer's id for shared projects: ") + e.what());
        }
    }
    bool there = false;
    if (auto id = readId(file, there)) return *id;
    throw QuillfernError("Couldn't keep this computer's id for shared projects.");
}

}  // namespace k58
