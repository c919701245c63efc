// Feeds arbitrary bytes to a shared project's folder as another person's files would arrive
// through a sync service: the project file, a comments file, a name, an edit and a conflict
// copy, split from the input at "\n--\n". Opening and reading it must never crash, keep only
// photo ids and person keys that stay inside the folder, and what a reader keeps must encode
// and decode the same.
#include "projects/project_change.h"
#include "projects/project_records.h"
#include "projects/shared_project.h"

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "store_fuzz.h"

namespace {

constexpr std::string_view writer = "0123456789abcdef0123456789abcdef";
constexpr std::string_view me = "fedcba9876543210fedcba9876543210";
constexpr std::string_view photo = "00112233445566778899";

std::vector<std::string_view> pieces(std::string_view input) {
    std::vector<std::string_view> out;
    while (out.size() < 5) {
        const auto at = input.find("\n--\n");
        out.push_back(input.substr(0, at));
        if (at == std::string_view::npos) break;
        input.remove_prefix(at + 4);
    }
    out.resize(5);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    const fs::path folder = k58::fuzz::privateSupport() / "project";
    k58::fuzz::clear(folder);
    const auto part = pieces(k58::fuzz::text(data, size));
    k58::fuzz::put(folder / "project.json", part[0]);
    k58::fuzz::put(folder / "comments" / (std::string(writer) + ".json"), part[1]);
    k58::fuzz::put(folder / "people" / (std::string(writer) + ".json"), part[2]);
    k58::fuzz::put(folder / "edits" / std::string(writer) / (std::string(photo) + ".json"), part[3]);
    k58::fuzz::put(folder / "comments" / (std::string(writer) + ".sync-conflict-20240501-093000-ABC.json"), part[4]);

    if (auto comments = k58::decodeComments(part[1])) {
        const auto again = k58::decodeComments(k58::encodeComments(*comments));
        if (!again || *again != *comments) std::abort();
    }
    if (auto edit = k58::decodePublishedEdit(part[3])) {
        const auto again = k58::decodePublishedEdit(k58::encodePublishedEdit(*edit));
        if (!again || !(*again == *edit)) std::abort();
    }

    std::vector<std::string> notices;
    k58::ProjectFile file;
    try {
        file = k58::SharedProject::load(folder, &notices);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return 0;  // not a project (yet): the opening's to report
    }
    if (const auto again = k58::decodeProjectFile(k58::encodeProjectFile(file)); !again || !(*again == file))
        std::abort();
    for (const auto& p : file.photos) {
        if (k58::photoRecordProblem(p)) std::abort();
        if (!k58::isPhotoId(p.id)) std::abort();
    }
    try {
        k58::SharedProject project(folder, file, "Me", std::string(me));
        for (const auto& key : project.people()) {
            (void)project.personName(key);
            if (key.find('/') != std::string::npos || key == ".." || key == ".") std::abort();
        }
        (void)project.comments();
        const auto changes = project.changes([](const k58::ProjectPhoto&) { return k58::PublishedEdit(); }, {});
        for (const auto& change : changes)
            if (!k58::isPhotoId(change.photo.id)) std::abort();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // A read that fails is reported by the caller; it must not crash.
    }
    return 0;
}
