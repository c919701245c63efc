#include "platform/list_store.h"

#include "platform/files.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

namespace k58 {

namespace {

// Whether every entry of the file reads; a missing file counts as reading.
bool readsWhole(const std::filesystem::path& file, const StoreEntryReader& readOne) {
    auto bytes = readFile(file, readLimit::store);
    if (!bytes) return !bytes.unreadableFile();
    try {
        auto list = nlohmann::json::parse(*bytes);
        if (!list.is_array()) return false;
        for (const auto& entry : list) readOne(entry);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

StoreListRead readStoreList(const std::filesystem::path& file, const StoreEntryReader& readOne, std::string_view what) {
    StoreListRead result;
    auto bytes = readFile(file, readLimit::store);
    if (!bytes) {
        if (bytes.refused()) {
            result.damaged = true;
            logLine(bytes.problem + " No " + std::string(what) + " of yours are shown; the file is kept.");
        }
        return result;
    }
    nlohmann::json list;
    try {
        list = nlohmann::json::parse(*bytes);
    } catch (...) {
        list = nullptr;
    }
    if (!list.is_array()) {
        result.damaged = true;
        logLine("couldn't read " + file.string() + "; it is kept, and no " + std::string(what) + " of yours are shown");
        return result;
    }
    for (const auto& entry : list) {
        try {
            readOne(entry);
            ++result.read;
        } catch (...) {
            ++result.skipped;
        }
    }
    if (result.skipped > 0) {
        result.damaged = true;
        logLine(std::to_string(result.skipped) + " of the " + std::string(what) + " in " + file.string() +
                " couldn't be read; the file is kept as it is");
    }
    return result;
}

void saveStoreList(const std::filesystem::path& file, const nlohmann::json& list, const StoreEntryReader& readOne,
                   std::string_view what) {
    if (!readsWhole(file, readOne) && !setAsideDamaged(file)) {
        logLine("couldn't save the " + std::string(what) + ": " + file.string() + " could not be set aside");
        return;
    }
    try {
        writeJsonAtomically(file, list);
    } catch (const std::exception& e) {
        logLine("couldn't save the " + std::string(what) + ": " + e.what());
    }
}

}  // namespace k58
