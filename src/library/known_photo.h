#pragma once
// The catalogue's cached facts of one photo file: when the library first saw it, when it
// was taken, camera, lens, ISO, whether it is a clip or a raw file, and its size. Read from
// the file once, when the library first indexes the photo; the calendar, smart collections
// and the library's search work from this record afterwards.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "library/date.h"

class QUrl;

namespace k58 {

struct KnownPhoto {
    Date added = Date::now();   // when the library first read the file
    std::optional<Date> taken;  // EXIF capture time, else the file's creation time
    std::string camera;         // TIFF make and model, joined by a blank
    std::string lens;           // EXIF lens model
    std::int64_t iso = 0;       // the first EXIF ISO rating
    bool video = false;
    bool raw = false;
    std::int64_t size = 0;  // bytes

    // The facts of the file a photo URL names (a virtual copy's fragment is ignored). Never
    // fails: what cannot be read keeps its default. Opens the file's metadata but decodes no
    // pixels; safe on any thread.
    static KnownPhoto read(const QUrl& photo);

    friend bool operator==(const KnownPhoto&, const KnownPhoto&) = default;
};

// An object with the field names as keys, dates as seconds since 2001; "taken" left out
// when there is none.
nlohmann::json toJson(const KnownPhoto& photo);
// Tolerant member by member: a member missing, null or of the wrong type takes its default
// ("added" the time of reading). Throws jsonread::JsonDecodeError only when the value is
// not an object.
KnownPhoto fromJson(const nlohmann::json& json, KnownPhoto*);

// The EXIF form of a capture time, "yyyy:MM:dd HH:mm:ss", read as local time, and its
// fraction of a second from the digits of SubSecTimeOriginal ("37" is .37 s), so that a
// burst's frames within one second keep their order; none when the time does not parse or
// names no real date (all zeros). A fraction that is not all digits is left out.
std::optional<Date> parseExifDate(std::string_view text, std::string_view subSeconds = {});

}  // namespace k58
