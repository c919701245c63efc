#pragma once
// Studio sets: a saved shooting setup (the edit of a photo shot in it, its look's name, the
// camera settings line, notes on the light, the client, the photo as the reference frame and
// a picture of the set), kept in "Sets.json" in the support folder, newest first, with their
// pictures in "Set photos".
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/edit_settings.h"
#include "library/date.h"
#include "platform/uuid.h"

class QUrl;

namespace k58 {

struct StudioSet {
    Uuid id = Uuid::random();
    std::string name = "New set";
    std::string client;
    Date date = Date::now();
    std::string notes;     // on the light
    std::string camera;    // the camera settings line of the photo
    std::string lookName;  // for display; using a set applies the look id of its edit
    std::optional<EditSettings> settings;
    std::optional<std::string> reference;  // the reference frame's path
    std::optional<std::string> setPhoto;   // the set's picture's path
    friend bool operator==(const StudioSet&, const StudioSet&);
};

// The stored form: the keys are the field names, the date a number (seconds since 1 January
// 2001 UTC), the id upper-case, absent optional fields left out, the edit in its own stored
// form.
nlohmann::json toJson(const StudioSet& set);
// Every key of a required field must be there with a value of its kind (jsonread's
// JsonDecodeError otherwise); keys it does not know are ignored. The nested edit is read as
// the edit store reads edits: merged over the defaults, so a set saved by another version
// still opens.
StudioSet studioSetFromJson(const nlohmann::json& value);

struct SetStore {
    // "Sets.json" in the support folder.
    static std::filesystem::path file();
    // The sets, newest first. A set that does not read loses only itself (logged); a file
    // that is not a list gives none. Read anew every time.
    static std::vector<StudioSet> load();
    // Writes the whole list, pretty-printed with sorted keys, atomically. A file there that
    // does not read whole (a damaged one, or sets of a newer version) is first set aside as
    // "Sets.json (damaged)", so the sets it holds are never lost to a shorter list. Failures
    // are logged, not thrown.
    static void save(const std::vector<StudioSet>& sets);
    // The "Set photos" folder, made when missing (a failure is ignored).
    static std::filesystem::path photos();
    // A quick picture (at most 2000 pixels on its long side, JPEG quality 0.85) of the photo
    // file as the set's picture, "Set photos/<ID>.jpg", replacing an earlier one; its path,
    // or none when no picture could be made or written.
    static std::optional<std::string> keepPhoto(const QUrl& photo, const Uuid& id);
};

// A new set saved from the open photo: named `name`, or the photo's folder's name when that
// is empty; "Original" as its look's name when the edit has none (`lookName` empty).
StudioSet setFromPhoto(const std::string& name, const std::string& client, const std::string& notes,
                       const std::filesystem::path& photo, const std::string& cameraLine,
                       const std::optional<std::string>& lookName, const EditSettings& settings, Date now = Date::now());

// The edit a set gives a photo: every field of the set's edit but the crop, which stays the
// photo's own.
EditSettings setEditFor(const EditSettings& setEdit, const EditSettings& photoEdit);

// "Used “Studio A” on 3 photos" ("1 photo").
std::string usedSetText(const std::string& setName, std::size_t photos);

}  // namespace k58
