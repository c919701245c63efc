#include "projects/shot_list_store.h"

#include <algorithm>

#include "edit/prefs.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

fs::path supportOr(const fs::path& support) { return support.empty() ? supportDirectory() : support; }
DefaultsStore& prefsOr(DefaultsStore* prefs) { return prefs ? *prefs : Prefs::shared(); }

}  // namespace

fs::path ShotListStore::directory(const fs::path& support) {
    fs::path dir = supportOr(support) / "Shot lists";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

fs::path ShotListStore::file(std::string_view name, const fs::path& support) {
    std::string base(name);
    for (char& c : base)
        if (c == '/' || c == ':') c = '-';
    return directory(support) / (base + ".json");
}

void ShotListStore::save(const ShotList& list, DefaultsStore* prefs, const fs::path& support) {
    const fs::path path = file(list.name, support);
    try {
        if (auto old = readFile(path, readLimit::store); old.unreadableFile() || (old && !decodeShotList(*old))) {
            if (!setAsideDamaged(path)) throw std::runtime_error("the file there doesn't read and couldn't be set aside");
        }
        writeFileAtomically(path, encodeShotList(list));
    } catch (const std::exception& e) {
        logLine("the shot list \u201c" + list.name + "\u201d couldn't be saved: " + e.what());
    }
    prefsOr(prefs).set("shotlist.active", DefaultsValue(list.name));
}

std::optional<ShotList> ShotListStore::load(std::string_view name, const fs::path& support) {
    const fs::path path = file(name, support);
    auto bytes = readFile(path, readLimit::store);
    if (!bytes && !bytes.refused()) return std::nullopt;
    std::optional<ShotList> list = bytes ? decodeShotList(*bytes) : std::nullopt;
    if (!list) logLine("the shot list " + path.filename().string() + " doesn't read; it is kept as it is");
    return list;
}

std::vector<std::string> ShotListStore::all(const fs::path& support) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(directory(support), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) out.push_back(name.substr(0, name.size() - 5));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<ShotList> ShotListStore::loadActive(DefaultsStore* prefs, const fs::path& support) {
    auto name = prefsOr(prefs).text("shotlist.active");
    if (!name) return std::nullopt;
    return load(*name, support);
}

void ShotListStore::turnOff(DefaultsStore* prefs) { prefsOr(prefs).remove("shotlist.active"); }

}  // namespace k58
