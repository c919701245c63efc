#pragma once
// The photographer's details written into exports, kept under "export.metadata", and the
// metadata of one photo made from them and its catalogue marks.
#include <optional>
#include <string>

#include <QUrl>

#include "edit/photo_meta.h"
#include "engine/export_metadata.h"
#include "library/date.h"

namespace k58 {

class CatalogueStore;
class DefaultsStore;

struct MetadataTemplate {
    bool enabled = false;
    std::string creator, copyright, website, email, usage;  // "{year}" in the copyright: the photo's year
    bool keywordsAndCaption = true;

    // Strict: all seven keys with their types, else the defaults.
    static MetadataTemplate load(const DefaultsStore& defaults);
    void save(DefaultsStore& defaults) const;
    bool operator==(const MetadataTemplate&) const = default;
};

// What one photo's export carries: the template's details when it is on (the copyright's
// "{year}" the year it was taken, else this year), the photo's keywords, caption, rating, flag
// and colour label unless the template is on without the photo's keywords and caption; none
// when every field is empty. `meta`: the photo's catalogue entry, none when the catalogue has
// never marked it. An entry's marks replace the source's, cleared ones too; its caption
// replaces the source's when it has one (the catalogue never takes a file's caption in, so an
// empty one says nothing of it).
std::optional<ExportMetadata> exportMetadataFor(const MetadataTemplate& details, const std::optional<PhotoMeta>& meta,
                                                const std::optional<Date>& taken, Date now = Date::now());

// The same for a photo by its catalogue entry (keywords, caption, date taken) and the stored
// template: what every export of the photo carries, from the window, the command line or
// automation alike.
std::optional<ExportMetadata> exportMetadataFor(const DefaultsStore& defaults, const CatalogueStore& catalogue,
                                                const QUrl& photo);

}  // namespace k58
