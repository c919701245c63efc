#pragma once
// The form of "Library.json": one object with the eight catalogue members, members sorted at
// every depth, dates as seconds since 2001, pretty-printed while the catalogue knows at most
// 3000 photos and compact above.
//
// Reading is tolerant entry by entry: a member of the wrong type, an entry or list item of the
// wrong type, a record member of the wrong type or an unknown member each lose only
// themselves, and a file that ends early keeps every entry read before the break. Everything
// that could not be taken in is listed in `problems`, so the store can keep the file aside
// before a smaller catalogue replaces it.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "library/library_data.h"

namespace k58 {

class JsonWriter;

struct CatalogueRead {
    LibraryData data;
    std::vector<std::string> problems;  // empty when the whole text was read
};

// `decodeTime` stands for "added" in facts that lack it.
CatalogueRead readCatalogue(std::string_view text, Date decodeTime = Date::now());

// Whether the catalogue is written pretty-printed: at most 3000 known photos.
bool writesPretty(const LibraryData& data);

// One member's value as the file holds it (pretty-printed at the depth of a member).
std::string encodeCatalogueMember(const LibraryData& data, CatalogueMember member, bool pretty);
// The file from its members' values, in CatalogueMember order.
std::string assembleCatalogue(const std::array<std::string, catalogueMemberCount>& members, bool pretty);
// The whole file.
std::string encodeCatalogue(const LibraryData& data);

// The records' own JSON forms, as they stand inside the file.
void writeJson(JsonWriter& out, const PhotoMeta& meta);
void writeJson(JsonWriter& out, const KnownPhoto& known);
void writeJson(JsonWriter& out, const SmartRules& rules);

// The records read from their objects member by member: a member missing or null keeps its
// default, one of the wrong type or unknown is passed over and sets `lossy`. Texts are moved
// out of `object`. `decodeTime` stands for a missing "added".
PhotoMeta photoMetaFromJson(nlohmann::json& object, bool& lossy);
KnownPhoto knownPhotoFromJson(nlohmann::json& object, Date decodeTime, bool& lossy);
SmartRules smartRulesFromJson(nlohmann::json& object, bool& lossy);

}  // namespace k58
