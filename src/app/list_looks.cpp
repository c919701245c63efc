// "--list-looks [--tsv]": the look library as JSON records or tab-separated lines.
#include "app/cli.h"
#include "app/cli_settings.h"
#include "app/library_looks.h"
#include "app/list_looks.h"
#include "app/mode_bodies.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace k58::cli {

namespace {

// Tabs and line feeds would break the columns.
std::string cleaned(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n') c = ' ';
    return text;
}

}  // namespace

nlohmann::json lookRecords(const std::vector<Look>& looks) {
    nlohmann::json records = nlohmann::json::array();
    for (const Look& look : looks)
        records.push_back({{"id", look.id}, {"name", look.name}, {"group", look.group}, {"mine", look.isMine},
                           {"mono", look.isMono}});
    return records;
}

std::string lookListJSON(const std::vector<Look>& looks) {
    // Pretty, keys sorted, "key" : value as the rest of the tool chain prints it.
    const nlohmann::json records = lookRecords(looks);
    if (records.empty()) return "[\n\n]";
    std::string text = "[\n";
    for (size_t i = 0; i < records.size(); ++i) {
        text += "  {\n";
        size_t k = 0;
        for (const auto& [key, value] : records[i].items()) {
            text += "    " + nlohmann::json(key).dump() + " : " + value.dump();
            text += ++k < records[i].size() ? ",\n" : "\n";
        }
        text += i + 1 < records.size() ? "  },\n" : "  }\n";
    }
    return text + "]";
}

std::string lookListTSV(const std::vector<Look>& looks) {
    std::string text;
    for (const Look& look : looks)
        text += look.id + "\t" + cleaned(look.name) + "\t" + (look.isMine ? std::string("My Looks") : cleaned(look.group)) + "\n";
    return text;
}

void listLooksMode() {
    std::vector<Look> looks;
    try {
        looks = libraryLooks();
    } catch (const std::exception&) {
        // An unreadable library lists as empty.
    }
    if (has("--tsv")) {
        std::fputs(lookListTSV(looks).c_str(), stdout);
        return;
    }
    std::string text;
    try {
        text = lookListJSON(looks);
    } catch (const nlohmann::json::exception&) {
        // Nothing printed must not pass for an empty library.
        fail("The look list couldn't be written as JSON.");
    }
    std::puts(text.c_str());
}

}  // namespace k58::cli
