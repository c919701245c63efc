/*
 * Lays the export's own fields over the metadata carried from the source, and converts the record
 * holding them to and from JSON. An empty field normally leaves the source's value alone; with
 * catalogueMarks set, empty keywords, rating, flag and label count as answers too and replace or
 * clear what the source says. Small helpers clear a key before writing it, so old and new values
 * never stand side by side. Tags private to one program are mostly refreshed only where the source
 * already has them.
 */
#include "engine/export_metadata.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "edit/keyword_paths.h"
#include "platform/json_read.h"
#include "edit/record_json.h"
#include "platform/metadata_internal.h"

namespace k58 {

namespace {

// IPTC Core keeps the rights usage terms and the creator's contact details in XMP; the
// IIM datasets have no place for them.
constexpr const char* usageKey = "Xmp.xmpRights.UsageTerms";
// Also the prefix of the two keys below, so erasing by it takes the structure and its members
// together.
constexpr const char* contactKey = "Xmp.iptc.CreatorContactInfo";
constexpr const char* webKey = "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiUrlWork";
constexpr const char* emailKey = "Xmp.iptc.CreatorContactInfo/Iptc4xmpCore:CiEmailWork";

void setOne(Metadata& to, const char* key, const std::string& value) {
    to.erase(key);
    to.setText(key, value);
}

// Replaces the contact structure as a whole: given only a website, the source's email goes too.
void setContact(Metadata& to, const std::string& website, const std::string& email) {
    to.eraseWithPrefix(contactKey);
    try {
        const detail::ExivGuard guard;
        Exiv2::XmpData& xmp = to.data().xmp;
        Exiv2::XmpTextValue parent;
        // The parent has to exist as a structure before members are added under it.
        parent.setXmpStruct();
        xmp.add(Exiv2::XmpKey(contactKey), &parent);
        if (!website.empty()) xmp[webKey] = website;
        if (!email.empty()) xmp[emailKey] = email;
    } catch (const std::exception&) {
        // A half-built structure is dropped and the export goes on without contact details.
        to.eraseWithPrefix(contactKey);
    }
}

// An XMP language alternative holding one default-language text.
void setAlt(Metadata& to, const char* key, const std::string& value) {
    to.erase(key);
    to.setText(key, "lang=x-default " + value);
}

// Every list of keywords a reader may take over Lightroom's: left as the source had them they
// would contradict it (digiKam reads its own tag list first, Windows its last keywords).
constexpr const char* otherKeywordLists[] = {"Xmp.digiKam.TagsList", "Xmp.MicrosoftPhoto.LastKeywordXMP",
                                             "Xmp.MicrosoftPhoto.LastKeywordIPTC", "Xmp.mediapro.CatalogSets"};

void setKeywords(Metadata& to, const std::vector<std::string>& keywords) {
    const KeywordLists lists = keywordLists(keywords);
    // Asked before the loop below erases this very list; afterwards the answer would always be no.
    const bool digikam = to.text("Xmp.digiKam.TagsList").has_value();
    to.erase("Iptc.Application2.Keywords");
    to.erase("Xmp.dc.subject");
    to.erase("Xmp.lr.hierarchicalSubject");
    for (const char* key : otherKeywordLists) to.erase(key);
    // Flat lists take the leaves, hierarchical ones the whole paths.
    for (const std::string& leaf : lists.leaves) {
        to.appendText("Iptc.Application2.Keywords", leaf);
        to.appendText("Xmp.dc.subject", leaf);
    }
    for (const std::string& path : lists.paths) to.appendText("Xmp.lr.hierarchicalSubject", path);
    if (digikam)
        for (const std::string& path : lists.slashed) to.appendText("Xmp.digiKam.TagsList", path);
}

// digiKam's colour label numbers: 1 red, 3 yellow, 4 green, 5 blue, 6 magenta; 0 none.
std::string digikamLabel(const std::string& title) {
    const std::pair<const char*, const char*> numbers[] = {
        {"Red", "1"}, {"Yellow", "3"}, {"Green", "4"}, {"Blue", "5"}, {"Purple", "6"}};
    for (const auto& [name, number] : numbers)
        if (title == name) return number;
    // An empty title, or one not spelt exactly as above, counts as no label.
    return "0";
}

// Windows' star tags in EXIF: 0…5 and its percentages of them.
void setExifRating(Metadata& to, int stars) {
    constexpr int percent[] = {0, 1, 25, 50, 75, 99};
    // Keeps the index inside the table and turns a rejected photo's -1 into 0; 4 stars give 75
    // percent.
    const int s = std::clamp(stars, 0, 5);
    if (to.text("Exif.Image.Rating")) setOne(to, "Exif.Image.Rating", std::to_string(s));
    if (to.text("Exif.Image.RatingPercent")) setOne(to, "Exif.Image.RatingPercent", std::to_string(percent[s]));
}

}  // namespace

// catalogueMarks alone makes the record count as filled, since apply then still clears marks. A
// field added to apply belongs here too.
bool ExportMetadata::empty() const {
    return creator.empty() && copyright.empty() && website.empty() && email.empty() && usage.empty() &&
           keywords.empty() && caption.empty() && rating == 0 && flag == 0 && label.empty() && !catalogueMarks;
}

void ExportMetadata::apply(Metadata& to) const {
    // Each field also goes into XMP (IPTC Core's own mapping), which every format carries:
    // PNG and HEIC have no standard place for the IIM datasets.
    if (!creator.empty()) {
        setOne(to, "Iptc.Application2.Byline", creator);
        setOne(to, "Exif.Image.Artist", creator);
        // The creator is appended to a list, so the source's names must go first or they would
        // stay beside it.
        to.erase("Xmp.dc.creator");
        to.appendText("Xmp.dc.creator", creator);
    }
    if (!copyright.empty()) {
        setOne(to, "Iptc.Application2.Copyright", copyright);
        setOne(to, "Exif.Image.Copyright", copyright);
        setAlt(to, "Xmp.dc.rights", copyright);
    }
    if (!usage.empty()) setOne(to, usageKey, usage);
    if (!website.empty() || !email.empty()) setContact(to, website, email);
    if (!keywords.empty() || catalogueMarks) setKeywords(to, keywords);
    if (!caption.empty()) {
        setOne(to, "Iptc.Application2.Caption", caption);
        setOne(to, "Exif.Image.ImageDescription", caption);
        setAlt(to, "Xmp.dc.description", caption);
    }
    // A rejection outranks the stars: rating 4 with flag -1 writes -1 in XMP and 0 in an existing
    // EXIF rating. A flag alone also writes the rating, so flag 1 with rating 0 gives 0.
    if (rating != 0 || flag != 0 || catalogueMarks) {
        const int stars = flag == -1 ? -1 : std::clamp(rating, 0, 5);
        setOne(to, "Xmp.xmp.Rating", std::to_string(stars));
        setExifRating(to, stars);
    }
    // digiKam's pick labels: 3 accepted, 1 rejected.
    if (flag == 1 || flag == -1)
        setOne(to, "Xmp.digiKam.PickLabel", flag == 1 ? "3" : "1");
    else if (catalogueMarks)
        to.erase("Xmp.digiKam.PickLabel");
    if (!label.empty())
        setOne(to, "Xmp.xmp.Label", label);
    else if (catalogueMarks)
        to.erase("Xmp.xmp.Label");
    // With catalogueMarks and no label, an existing colour becomes 0.
    if ((!label.empty() || catalogueMarks) && to.text("Xmp.digiKam.ColorLabel"))
        setOne(to, "Xmp.digiKam.ColorLabel", digikamLabel(label));
}

namespace {

using jsonrecord::field;
using M = ExportMetadata;
// Reading and writing share this table, so a member left out of it is lost on a round trip through
// JSON.
constexpr auto metadataMembers = jsonrecord::members(
    field("creator", &M::creator), field("copyright", &M::copyright), field("website", &M::website),
    field("email", &M::email), field("usage", &M::usage), field("keywords", &M::keywords, jsonrecord::ListOf<std::string>{}),
    field("caption", &M::caption), field("rating", &M::rating), field("flag", &M::flag), field("label", &M::label),
    field("catalogueMarks", &M::catalogueMarks));

}  // namespace

nlohmann::json toJson(const ExportMetadata& m) { return jsonrecord::writeRecord(m, metadataMembers); }

ExportMetadata exportMetadataFromJson(const nlohmann::json& value) {
    return jsonrecord::readRecord<ExportMetadata>(value, metadataMembers);
}

}  // namespace k58
