/*
 * Loads the user's retailer presets from one JSON file, offers them after the built-in ones and
 * writes them back. Reading and saving both use retailerSpecFromJson as the test of an entry. No
 * list is held here: startList reads the file on every call, and save takes the complete list from
 * its caller.
 */
#include "retail/retail_store.h"

#include <nlohmann/json.hpp>

#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/list_store.h"
#include "platform/log.h"

namespace k58::RetailStore {

namespace {

constexpr const char* kWhatRetailStore = "retailer presets";

}  // namespace

std::filesystem::path file() { return supportDirectory() / "Retailer presets.json"; }

UserSpecs readUserSpecs() {
    UserSpecs out;
    std::string outOfRange;  // the first preset refused for a value out of range
    const StoreListRead read = readStoreList(
        file(),
        [&](const nlohmann::json& e) {
            try {
                out.specs.push_back(retailerSpecFromJson(e));
            } catch (const RetailerSpecRangeError& error) {
                // The sentence is kept for the notice below; the rethrow then lets readStoreList
                // see the entry fail.
                if (outOfRange.empty()) outOfRange = error.what();
                throw;
            }
        },
        kWhatRetailStore);
    if (read.damaged) {
        // One bad preset fails the whole list: none of the file's presets are offered.
        out.specs.clear();
        out.damaged = true;
        if (!outOfRange.empty()) logLine(outOfRange);
        noticeDamage("Your retailer presets couldn't be read, so only the built-in ones are offered; "
                     "the file is kept as it was." +
                     (outOfRange.empty() ? std::string() : " " + outOfRange));
    }
    return out;
}

std::vector<RetailerSpec> startList() {
    std::vector<RetailerSpec> list = RetailerSpec::builtIns();
    for (auto& s : readUserSpecs().specs) list.push_back(std::move(s));
    return list;
}

bool save(const std::vector<RetailerSpec>& list) {
    nlohmann::json out = nlohmann::json::array();
    // startList puts the built-ins in front itself, so one written here would be offered twice
    // after the next read.
    for (const auto& s : list)
        if (!s.builtIn) out.push_back(toJson(s));
    return saveStoreList(file(), out, [](const nlohmann::json& e) { (void)retailerSpecFromJson(e); }, kWhatRetailStore);
}

}  // namespace k58::RetailStore
