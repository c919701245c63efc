#include "import/import_settings.h"

#include "platform/defaults_store.h"
#include "platform/json_read.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <QStandardPaths>

namespace k58 {

namespace {
const char* const kKey = "importSettings";
}

std::string ImportSettings::defaultDestination() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) return {};
    return pictures.toStdString() + "/K-58";
}

nlohmann::json toJson(const ImportSettings& s) {
    nlohmann::json j{{"destination", s.destination},
                     {"folders", importFoldersNames[std::size_t(s.folders)]},
                     {"naming", importNamingNames[std::size_t(s.naming)]}};
    if (s.backup) j["backup"] = *s.backup;
    j["skipDuplicates"] = s.skipDuplicates;
    if (s.lookID) j["lookID"] = *s.lookID;
    if (s.presetID) j["presetID"] = s.presetID->text();
    return j;
}

ImportSettings importSettingsFromJson(const nlohmann::json& v) {
    using namespace jsonread;
    ImportSettings s;
    s.destination = text(v, "destination");
    s.folders = enumFromName<ImportFolders>(member(v, "folders"), importFoldersNames);
    s.naming = enumFromName<ImportNaming>(member(v, "naming"), importNamingNames);
    if (auto* m = optionalMember(v, "backup")) s.backup = text(*m);
    s.skipDuplicates = boolean(v, "skipDuplicates");
    if (auto* m = optionalMember(v, "lookID")) s.lookID = text(*m);
    if (auto* m = optionalMember(v, "presetID")) s.presetID = uuid(*m);
    return s;
}

ImportSettings ImportSettings::load(const DefaultsStore& defaults) {
    const auto data = defaults.data(kKey);
    if (!data) return {};
    try {
        return importSettingsFromJson(parseJsonText(*data));
    } catch (const std::exception&) {
        return {};
    }
}

void ImportSettings::save(DefaultsStore& defaults) const {
    const std::string text = toJson(*this).dump();
    defaults.set(kKey, DefaultsData(text.begin(), text.end()));
}

}  // namespace k58
