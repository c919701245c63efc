#include "library/sidecars_seen.h"

#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/list_store.h"

#include <nlohmann/json.hpp>

namespace k58 {

namespace {

Sidecars::Stamp stampFromJson(const nlohmann::json& entry, std::string& photo) {
    using namespace jsonread;
    photo = text(entry, "id");
    Sidecars::Stamp s;
    s.file = text(entry, "sidecar");
    const double modified = number(entry, "modified"), size = number(entry, "size");
    // Whole numbers in range; anything else is no stamp.
    if (!(modified >= -9.2e18 && modified <= 9.2e18) || !(size >= 0 && size <= 9.2e18) || photo.empty())
        throw JsonDecodeError("a sidecar stamp out of range");
    s.modified = std::int64_t(modified);
    s.size = std::int64_t(size);
    return s;
}

}  // namespace

std::filesystem::path SidecarsSeen::file() { return supportDirectory() / "Sidecars seen.json"; }

std::map<std::string, Sidecars::Stamp> SidecarsSeen::load(const std::filesystem::path& file) {
    std::map<std::string, Sidecars::Stamp> seen;
    readStoreList(file, [&](const nlohmann::json& entry) {
        std::string photo;
        Sidecars::Stamp s = stampFromJson(entry, photo);
        seen[photo] = std::move(s);
    }, "sidecar stamp");
    return seen;
}

void SidecarsSeen::save(const std::map<std::string, Sidecars::Stamp>& seen, const std::filesystem::path& file) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [photo, s] : seen)
        list.push_back({{"id", photo}, {"sidecar", s.file.string()}, {"modified", s.modified}, {"size", s.size}});
    saveStoreList(file, list, [](const nlohmann::json& entry) {
        std::string photo;
        (void)stampFromJson(entry, photo);
    }, "sidecar stamp");
}

}  // namespace k58
