#pragma once
// Stores that hold one JSON list of records ("Presets.json", "Export presets.json",
// "Import rules.json", "Retailer presets.json", ...): read entry by entry, so one record
// that does not decode loses only itself, and saved without replacing a file that still
// holds records this run could not read.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

// Decodes one entry into the caller's list; throws when the entry does not decode.
using StoreEntryReader = std::function<void(const nlohmann::json& entry)>;

struct StoreListRead {
    int read = 0;      // entries decoded
    int skipped = 0;   // entries that did not decode (each logged once)
    bool damaged = false;  // the file exists but is not a readable JSON list, or skipped > 0
};

// Reads the store at `file`: nothing when it is missing; a file that is not a JSON list
// gives no entries. Each failure is logged as a "K-58: " line naming `what`; the file is
// left where it is (saveStoreList sets it aside before replacing it).
StoreListRead readStoreList(const std::filesystem::path& file, const StoreEntryReader& readOne, std::string_view what);

// Tells the window (noticeDamage) when `read` found the store damaged: "Your PLURAL couldn't
// be read, so FALLBACK; the file is kept as it was.", or, when some entries did read, that
// the others are left out. Nothing when it read whole.
void noticeDamagedList(const StoreListRead& read, std::string_view plural, std::string_view fallback);

// Reads a store kept whole in one file (of a record's size at most) with `decode`, which
// throws on what does not decode; a missing file reads as nothing. A file that does not read
// is logged as a "K-58: " line, set aside as "NAME (damaged)" (so the next save cannot
// replace it) and told to the window: "Your PLURAL couldn't be read, so FALLBACK; the file is
// kept as “NAME (damaged)”."; the answer is then false.
bool readWholeStore(const std::filesystem::path& file, const std::function<void(const std::string& text)>& decode,
                    std::string_view plural, std::string_view fallback);

// Writes such a store atomically as `encode` gives it; a failure (of either) is logged as a
// "K-58: " line, not thrown, and answers false.
bool writeWholeStore(const std::filesystem::path& file, const std::function<std::string()>& encode);

// Writes `list` (a JSON array) to `file` atomically. A file already there that does not read
// whole with `readOne` (damaged, or with records from a newer version) is first set aside
// as "NAME (damaged)"; when that fails nothing is written. Failures are logged, not thrown;
// the answer says whether the list was written.
// Other processes write these stores too: the save holds the file's StoreLock, and when the
// file changed since this process read or wrote it, `list`'s changes are merged onto it
// (mergeStoreLists) instead of replacing it.
bool saveStoreList(const std::filesystem::path& file, const nlohmann::json& list, const StoreEntryReader& readOne,
                   std::string_view what);

// Entries matched by their "id": `theirs` in its order, with each entry that `ours` added,
// changed or removed since `base` taken from `ours`; then the entries `ours` added. Lists
// whose entries are not all objects with a text "id" are not merged: `ours` is returned.
nlohmann::json mergeStoreLists(const nlohmann::json& theirs, const nlohmann::json& ours, const nlohmann::json& base);

}  // namespace k58
