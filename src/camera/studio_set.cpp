/*
 * Turns studio sets into JSON and back, keeps their list and pictures in the support folder, and
 * builds a set from a photo or a photo's edit from a set. Loading and saving both go through
 * studioSetFromJson: an entry load can't read is also one that makes save put the old file aside.
 * Pictures are kept apart from the list, so keepPhoto hands back a path and leaves Sets.json as it
 * is.
 */
#include "camera/studio_set.h"

#include "edit/edit_store.h"
#include "library/photo_library.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "platform/list_store.h"
#include "platform/log.h"
#include "platform/name_text.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace k58 {

namespace fs = std::filesystem;
using nlohmann::json;

// Compares every field, id and date included, so two sets with the same content but made
// separately differ. A field added to StudioSet has to be added here too.
bool operator==(const StudioSet& a, const StudioSet& b) {
    return a.id == b.id && a.name == b.name && a.client == b.client && a.date == b.date && a.notes == b.notes &&
           a.camera == b.camera && a.lookName == b.lookName && a.settings == b.settings && a.reference == b.reference &&
           a.setPhoto == b.setPhoto;
}

json toJson(const StudioSet& set) {
    json out{{"id", set.id.text()},          {"name", set.name},       {"client", set.client},
             {"date", set.date.sinceReference}, {"notes", set.notes},   {"camera", set.camera},
             {"lookName", set.lookName}};
    // The edit's text is parsed again so that it nests as an object; as a quoted string,
    // studioSetFromJson would refuse it.
    if (set.settings) out["settings"] = json::parse(set.settings->json(false));
    if (set.reference) out["reference"] = *set.reference;
    if (set.setPhoto) out["setPhoto"] = *set.setPhoto;
    return out;
}

StudioSet studioSetFromJson(const json& value) {
    using namespace jsonread;
    StudioSet set;
    set.id = uuid(member(value, "id"));
    set.name = text(value, "name");
    set.client = text(value, "client");
    set.date = Date{number(value, "date")};
    set.notes = text(value, "notes");
    set.camera = text(value, "camera");
    set.lookName = text(value, "lookName");
    if (const json* edit = optionalMember(value, "settings")) {
        if (!edit->is_object()) throw JsonDecodeError("the set's edit is not an object");
        // An edit that doesn't decode throws instead of leaving settings empty. Otherwise the set
        // would load without its edit, and the next save would write that loss to the file.
        set.settings = EditSettings::decode(edit->dump());
        if (!set.settings) throw JsonDecodeError("the set's edit does not read");
    }
    if (const json* r = optionalMember(value, "reference")) set.reference = text(*r);
    if (const json* p = optionalMember(value, "setPhoto")) set.setPhoto = text(*p);
    return set;
}

fs::path SetStore::file() { return supportDirectory() / "Sets.json"; }

std::vector<StudioSet> SetStore::load() {
    std::vector<StudioSet> sets;
    const StoreListRead read =
        readStoreList(file(), [&sets](const json& entry) { sets.push_back(studioSetFromJson(entry)); }, "studio sets");
    noticeDamagedList(read, "studio sets", "none are shown");
    return sets;
}

void SetStore::save(const std::vector<StudioSet>& sets) {
    json list = json::array();
    // Written in the order given. Nothing here sorts, so newest first is up to the caller.
    for (const StudioSet& s : sets) list.push_back(toJson(s));
    // A set whose edit holds what this version does not know (a newer version's) would lose
    // it in the rewrite: such a file counts as not reading whole, and is set aside.
    saveStoreList(file(), list, [](const json& entry) {
        (void)studioSetFromJson(entry);
        if (const json* edit = jsonread::optionalMember(entry, "settings"); edit && !EditStore::replaceable(edit->dump()))
            throw jsonread::JsonDecodeError("the set's edit is of a newer version");
    }, "studio sets");
}

fs::path SetStore::photos() {
    const fs::path folder = supportDirectory() / "Set photos";
    std::error_code ec;
    // With an error_code the call reports a failure instead of throwing, so the path comes back
    // whether or not the folder exists.
    fs::create_directories(folder, ec);
    return folder;
}

std::optional<std::string> SetStore::keepPhoto(const QUrl& photo, const Uuid& id) {
    std::optional<QImage> picture = PhotoLibrary::quickThumbnail(photo, 2000);
    if (!picture || picture->isNull()) return std::nullopt;
    // Written as sRGB, the space a JPEG without other word is read in.
    if (picture->colorSpace().isValid() && picture->colorSpace() != QColorSpace(QColorSpace::SRgb))
        picture->convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    // JPEG has no transparency, so the picture is brought to plain 8-bit RGB before it is encoded.
    QImage flat = picture->convertToFormat(QImage::Format_RGB888);
    // Encoded in memory first: if the encoder fails, an earlier picture of the set is still
    // untouched on disk.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(flat)) return std::nullopt;
    const fs::path target = photos() / (id.text() + ".jpg");
    try {
        writeFileAtomically(target, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::exception& e) {
        logLine(std::string("couldn't keep the set's picture: ") + e.what());
        return std::nullopt;
    }
    return target.string();
}

StudioSet setFromPhoto(const std::string& name, const std::string& client, const std::string& notes,
                       const fs::path& photo, const std::string& cameraLine, const std::optional<std::string>& lookName,
                       const EditSettings& settings, Date now) {
    // The id keeps the random value from its initialiser, so each call makes a set of its own.
    // setPhoto stays empty.
    StudioSet set;
    set.date = now;
    // An empty name with the photo "/shoots/Spring/a.jpg" gives "Spring".
    set.name = !name.empty() ? name : utf8Text(photo.parent_path().filename().native());
    set.client = client;
    set.notes = notes;
    set.camera = cameraLine;
    set.lookName = lookName && !lookName->empty() ? *lookName : "Original";
    set.settings = settings;
    set.reference = storedPathText(photo);
    return set;
}

EditSettings setEditFor(const EditSettings& setEdit, const EditSettings& photoEdit) {
    // Copying the whole edit and putting back only the crop means that a field added to
    // EditSettings follows the set without a change here.
    EditSettings out = setEdit;
    out.crop = photoEdit.crop;
    return out;
}

std::string usedSetText(const std::string& setName, std::size_t photos) {
    return "Used \u201C" + setName + "\u201D on " + std::to_string(photos) + " photo" + (photos == 1 ? "" : "s");
}

}  // namespace k58
