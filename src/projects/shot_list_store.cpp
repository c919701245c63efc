/*
 * Keeps each shot list as a JSON file and the name of the active one in the defaults. Saving and
 * measuring share one encoding step, so a size checked at import is the size later written for the
 * same list. Reads go through one helper that tells a missing file from one that does not read,
 * and saving checks the file already there before it writes over it.
 */
#include "projects/shot_list_store.h"

#include <algorithm>
#include <atomic>

#include "edit/prefs.h"
#include "platform/damage_notice.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/name_text.h"

namespace fs = std::filesystem;

namespace k58 {

namespace {

fs::path supportOr(const fs::path& support) { return support.empty() ? supportDirectory() : support; }
DefaultsStore& prefsOr(DefaultsStore* prefs) { return prefs ? *prefs : Prefs::shared(); }

std::atomic<std::size_t> limitForTests{0};

std::string quotedListName(std::string_view name) { return "\u201c" + shownName(name) + "\u201d"; }

// The text `save` writes: pretty-printed as a person would read it, compact when that would
// be more than the store reads back.
std::string storedText(const ShotList& list) {
    std::string text = encodeShotList(list);
    if (text.size() > ShotListStore::fileLimit()) text = encodeShotList(list, true);
    return text;
}

struct ListRead {
    std::optional<ShotList> list;
    bool damaged = false;  // a file is there but does not read
};

// A missing file gives an empty result with no log line. A file that was refused, or read but did
// not decode, is logged; `damaged` is set for the second and for a refusal that `unreadableFile`
// reports.
ListRead readList(std::string_view name, const fs::path& support) {
    const fs::path path = ShotListStore::file(name, support);
    auto bytes = readFile(path, ShotListStore::fileLimit());
    if (!bytes && !bytes.refused()) return {};
    ListRead read;
    read.list = bytes ? decodeShotList(*bytes) : std::nullopt;
    if (!read.list) {
        read.damaged = bytes.has_value() || bytes.unreadableFile();
        logLine("the shot list " + quotedListName(path.filename().string()) + " doesn't read" +
                (bytes.reason.empty() ? "" : " (" + bytes.reason + ")") + "; it is kept as it is");
    }
    return read;
}

}  // namespace

fs::path ShotListStore::directory(const fs::path& support) {
    fs::path dir = supportOr(support) / "Shot lists";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

fs::path ShotListStore::file(std::string_view name, const fs::path& support) {
    std::string base(name);
    // Works byte by byte; the cast keeps UTF-8 bytes of 0x80 and up from counting as negative, and
    // so as control characters, where char is signed. A name already changed comes out the same,
    // so names from `all` find their files.
    for (char& c : base)
        if (c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '-';
    // A file name has at most 255 bytes, ".json" among them; cut on a character boundary.
    if (std::size_t cut = 250; base.size() > cut) {
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        // 250 bytes and ".json" make 255. If a three-byte character starts at 249, byte 250 is a
        // continuation, so `cut` steps back to 249 and the whole character goes.
        base.resize(cut);
    }
    return directory(support) / (base + ".json");
}

std::size_t ShotListStore::storedSize(const ShotList& list) { return storedText(list).size(); }

std::size_t ShotListStore::fileLimit() {
    // Read once, so that the test and the value returned agree.
    const std::size_t set = limitForTests;
    return set ? set : std::size_t(readLimit::store);
}

void detail::setShotListFileLimit(std::size_t bytes) { limitForTests = bytes; }

void ShotListStore::save(const ShotList& list, DefaultsStore* prefs, const fs::path& support) {
    const fs::path path = file(list.name, support);
    try {
        const std::string text = storedText(list);
        // Never a file the next start refuses: the one there keeps what it held.
        if (text.size() > fileLimit())
            throw std::runtime_error("it is larger than the " + std::to_string(fileLimit() / readLimit::kMiB) +
                                     " MB a shot list may have");
        if (auto old = readFile(path, fileLimit()); old.unreadableFile() || (old && !decodeShotList(*old))) {
            // If the unreadable file can't be moved away, the throw skips the write below and
            // leaves it in place.
            if (!setAsideDamaged(path)) throw std::runtime_error("the file there doesn't read and couldn't be set aside");
        }
        writeFileAtomically(path, text);
    } catch (const std::exception& e) {
        logLine("the shot list " + quotedListName(list.name) + " couldn't be saved: " + shownName(e.what(), 300));
    }
    prefsOr(prefs).set("shotlist.active", DefaultsValue(list.name));
}

std::optional<ShotList> ShotListStore::load(std::string_view name, const fs::path& support) {
    return readList(name, support).list;
}

std::vector<std::string> ShotListStore::all(const fs::path& support) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error-code forms end the loop on a failure instead of throwing; the names found so far
    // are still returned.
    for (fs::directory_iterator it(directory(support), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) out.push_back(name.substr(0, name.size() - 5));
    }
    // Directory order is unspecified. std::string compares bytes as unsigned, which for UTF-8 is
    // code-point order.
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<ShotList> ShotListStore::loadActive(DefaultsStore* prefs, const fs::path& support) {
    auto name = prefsOr(prefs).text("shotlist.active");
    if (!name) return std::nullopt;
    // `load` would drop the `damaged` flag that the notice depends on; a list whose file is simply
    // gone gives none without a notice.
    ListRead read = readList(*name, support);
    if (read.damaged)
        noticeDamage("Your shot list " + quotedListName(*name) +
                     " couldn't be read, so it isn't open; the file is kept as it was.");
    return std::move(read.list);
}

void ShotListStore::turnOff(DefaultsStore* prefs) { prefsOr(prefs).remove("shotlist.active"); }

}  // namespace k58
