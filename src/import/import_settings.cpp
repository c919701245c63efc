#include "import/import_settings.h"

#include "platform/defaults_store.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/json_record.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <QStandardPaths>

namespace k58 {

namespace {
const char* const kKey = "importSettings";
}

std::string ImportSettings::defaultDestination() {
    // A private run (its own support folder) writes nowhere else, imports and tethered frames included.
    if (isSupportRun()) return (supportDirectory() / "Pictures" / "K-58").string();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) return {};
    return pictures.toStdString() + "/K-58";
}

// The record's members, with the record helpers' names in reach of this table alone.
namespace import_settings_fields {
using namespace jsonrecord;
using S = ImportSettings;
constexpr auto kSettingsMembers =
    members(field("destination", &S::destination), field("folders", &S::folders, named<ImportFolders>(importFoldersNames)),
            field("naming", &S::naming, named<ImportNaming>(importNamingNames)), optionalField("backup", &S::backup),
            field("skipDuplicates", &S::skipDuplicates), optionalField("lookID", &S::lookID),
            optionalField("presetID", &S::presetID));
}  // namespace import_settings_fields

nlohmann::json toJson(const ImportSettings& s) { return jsonrecord::writeRecord(s, import_settings_fields::kSettingsMembers); }

ImportSettings importSettingsFromJson(const nlohmann::json& v) { return jsonrecord::readRecord<ImportSettings>(v, import_settings_fields::kSettingsMembers); }

ImportSettings ImportSettings::load(const DefaultsStore& defaults) {
    const auto data = defaults.data(kKey);
    if (!data) return {};
    try {
        ImportSettings s = importSettingsFromJson(parseJsonText(*data));
        s.destination = pathOfStoredText(s.destination).string();
        if (s.backup) s.backup = pathOfStoredText(*s.backup).string();
        return s;
    } catch (const std::exception&) {
        return {};
    }
}

void ImportSettings::save(DefaultsStore& defaults) const {
    // A folder whose name is no UTF-8 text is kept as its file URL: the settings are JSON.
    ImportSettings stored = *this;
    stored.destination = storedPathText(destination);
    if (backup) stored.backup = storedPathText(*backup);
    const std::string text = toJson(stored).dump();
    defaults.set(kKey, DefaultsData(text.begin(), text.end()));
}

}  // namespace k58
