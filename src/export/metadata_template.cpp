#include "export/metadata_template.h"

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "platform/defaults_store.h"
#include "platform/json_record.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

namespace k58 {

namespace {

using jsonrecord::field;
using T = MetadataTemplate;
constexpr auto templateMembers = jsonrecord::members(
    field("enabled", &T::enabled), field("creator", &T::creator), field("copyright", &T::copyright),
    field("website", &T::website), field("email", &T::email), field("usage", &T::usage),
    field("keywordsAndCaption", &T::keywordsAndCaption));

}  // namespace

MetadataTemplate MetadataTemplate::load(const DefaultsStore& defaults) {
    const auto data = defaults.data("export.metadata");
    if (!data) return {};
    try {
        return jsonrecord::readRecord<MetadataTemplate>(parseJsonText(*data), templateMembers);
    } catch (const std::exception&) {
        return {};
    }
}

void MetadataTemplate::save(DefaultsStore& defaults) const {
    const std::string text = jsonrecord::writeRecord(*this, templateMembers).dump();
    defaults.set("export.metadata", DefaultsData(text.begin(), text.end()));
}

std::optional<ExportMetadata> exportMetadataFor(const MetadataTemplate& t, const std::optional<PhotoMeta>& entry,
                                                const std::optional<Date>& taken, Date now) {
    const PhotoMeta meta = entry.value_or(PhotoMeta{});
    ExportMetadata m;
    if (t.enabled) {
        const std::string year = std::to_string(taken.value_or(now).local().tm_year + 1900);
        m.creator = t.creator;
        m.website = t.website;
        m.email = t.email;
        m.usage = t.usage;
        m.copyright = t.copyright;
        for (auto at = m.copyright.find("{year}"); at != std::string::npos; at = m.copyright.find("{year}", at + year.size()))
            m.copyright.replace(at, 6, year);
    }
    if (!t.enabled || t.keywordsAndCaption) {
        m.keywords = meta.keywords;
        m.caption = meta.caption;
        // The photo's own marks go with its own words.
        m.rating = meta.rating;
        m.flag = meta.flag;
        m.catalogueMarks = entry.has_value();
        if (const auto label = fromRawValue<ColourLabel>(meta.label); label && *label != ColourLabel::none)
            m.label = std::string(title(*label));
    }
    if (m.empty()) return std::nullopt;
    return m;
}

std::optional<ExportMetadata> exportMetadataFor(const DefaultsStore& defaults, const CatalogueStore& catalogue,
                                                const QUrl& photo) {
    const std::string key = LibraryStore::key(photo);
    std::optional<Date> taken;
    std::optional<PhotoMeta> meta;
    catalogue.read([&](const LibraryData& d) {
        if (const auto it = d.known.find(key); it != d.known.end()) taken = it->second.taken;
        if (const auto it = d.meta.find(key); it != d.meta.end()) meta = it->second;
        return 0;
    });
    return exportMetadataFor(MetadataTemplate::load(defaults), meta, taken);
}

}  // namespace k58
