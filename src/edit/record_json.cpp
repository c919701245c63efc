#include "edit/record_json.h"

#include <map>
#include <string>

#include "platform/log.h"

namespace k58::recordjson {

namespace {

struct Cut {
    std::size_t lists = 0;    // how many lists of this kind were cut
    std::size_t longest = 0;  // the longest of them as stored
    std::size_t bound = 0;
};

struct Collector {
    bool open = false;
    std::map<std::string, Cut, std::less<>> cuts;  // by kind, so the line reads the same each time
};

Collector& collector() {
    thread_local Collector c;
    return c;
}

void logCuts(const std::map<std::string, Cut, std::less<>>& cuts) {
    std::string line = "a stored edit held more than K-58 makes; read only";
    bool first = true;
    for (const auto& [what, cut] : cuts) {
        line += first ? " " : ", ";
        first = false;
        line += "the first " + std::to_string(cut.bound) + " " + what + " of " + std::to_string(cut.longest);
        if (cut.lists > 1) line += " (in the longest of " + std::to_string(cut.lists) + " lists)";
    }
    logLine(line);
}

}  // namespace

CutReport::CutReport() : outermost_(!collector().open) {
    if (outermost_) collector().open = true;
}

CutReport::~CutReport() {
    if (!outermost_) return;
    collector().open = false;
    collector().cuts.clear();
}

void CutReport::log() {
    if (!outermost_ || collector().cuts.empty()) return;
    logCuts(collector().cuts);
    collector().cuts.clear();
}

void noteCut(std::string_view what, std::size_t length, std::size_t bound) {
    Collector& c = collector();
    if (!c.open) {
        logCuts({{std::string(what), Cut{1, length, bound}}});
        return;
    }
    auto it = c.cuts.find(what);
    if (it == c.cuts.end()) it = c.cuts.emplace(std::string(what), Cut{}).first;
    it->second.lists += 1;
    it->second.longest = std::max(it->second.longest, length);
    it->second.bound = bound;
}

}  // namespace k58::recordjson
