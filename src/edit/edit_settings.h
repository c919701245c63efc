#pragma once
// The non-destructive edit recipe of one photo: every slider, switch, curve, crop, retouch and
// mask layer. A plain value; a fresh EditSettings() is the untouched state of a photo.
//
// The 106 fields live in one table, K58_EDIT_SETTINGS_FIELDS in edit/field_table.h: name,
// type and default, and the field's edit group, inspector section, slider and history name.
// The struct, equality, JSON, fieldNames(), visitFields(), the group key lists, the sections'
// rules, the film preset, every slider and the history's names all expand from it, so a
// field is one row.
#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/color_edit.h"
#include "edit/enums.h"
#include "edit/field_table.h"
#include "edit/film_stock.h"
#include "edit/mask_layer.h"
#include "edit/negative_settings.h"
#include "edit/portrait_settings.h"
#include "edit/retouch.h"
#include "edit/sub_records.h"

namespace k58 {

// How long the lists of a stored recipe may be. Recipes arrive in other people's sidecars and
// shared projects, so each list is cut to its bound when read (the rest is never looked at)
// and a "K-58: " line says what was cut. Every bound is several times what the program itself
// ever makes, so no edit made here is cut:
//
//   list                                bound  what the program makes
//   colour.pins, per colour edit          256  one pin per click, never two within 0.012 of
//                                              each other; a reference match adds six
//   colour.layers (look layers)            64  one per look laid over the grade
//   colour.harmony.shifts                  64  one per colour family of the photo (at most 12)
//   hue-curve points, per curve           256  the editor picks a point within 12 points
//                                              rather than adding one, so ~30 fit its width
//   tone-curve points, per channel        256  the same rule: ~25 fit the 300-point editor
//   mixer                                   8  exactly the eight bands
//   spots                                4096  one per click; a lint search heals 60 at a time
//   removals                             1024  one per painted region
//   masks (mask layers)                    64  one per layer added in the masks panel
//   parts, per mask layer                  64  one per part added to a layer
//   strokes, per brush, part or removal  4096  one per drag of the brush
//   points, per stroke                  65536  a drag keeps a point every 2 screen points or
//                                              more: ten minutes of painting in one drag
//   instances, per subject part           256  one per subject found on the photo
//
// Colour pins cost most per entry (each is weighed against every colour of the colour
// table), so their bound also keeps the worst recipe's render within seconds.
struct ListBounds {
    static constexpr std::size_t pins = 256;
    static constexpr std::size_t lookLayers = 64;
    static constexpr std::size_t harmonyShifts = 64;
    static constexpr std::size_t hueCurvePoints = 256;
    static constexpr std::size_t curvePoints = 256;
    static constexpr std::size_t mixerBands = 8;
    static constexpr std::size_t spots = 4096;
    static constexpr std::size_t removals = 1024;
    static constexpr std::size_t maskLayers = 64;
    static constexpr std::size_t maskParts = 64;
    static constexpr std::size_t strokes = 4096;
    static constexpr std::size_t strokePoints = 65536;
    static constexpr std::size_t instances = 256;
};

struct ColorKey;
struct DecodeKey;

struct EditSettings {
#define K58_DECLARE_FIELD(name, type, init, ...) type name = init;
    K58_EDIT_SETTINGS_FIELDS(K58_DECLARE_FIELD)
#undef K58_DECLARE_FIELD

#define K58_COUNT_FIELD(name, ...) +1
    static constexpr std::size_t fieldCount = 0 K58_EDIT_SETTINGS_FIELDS(K58_COUNT_FIELD);
#undef K58_COUNT_FIELD

    // The shared default recipe, made once.
    static const EditSettings& defaults();

    // The field names in declaration order; they are also the JSON member names.
    static const std::array<std::string_view, fieldCount>& fieldNames();

    // Calls f(name, field) for every field in declaration order; `self` may be const.
    template <class Self, class F>
    static void visitFields(Self& self, F&& f) {
#define K58_VISIT_FIELD(name, ...) f(std::string_view(#name), self.name);
        K58_EDIT_SETTINGS_FIELDS(K58_VISIT_FIELD)
#undef K58_VISIT_FIELD
    }

    // Field by field over all fields, stopping at the first difference; numbers compare
    // numerically (0 equals -0, NaN equals nothing, not even itself).
    friend bool operator==(const EditSettings&, const EditSettings&);

    // ---- JSON form ----
    // The stored form, members sorted by name, one line per member when pretty. Never fails:
    // non-finite numbers are replaced by the default recipe's value at the same place (0 where
    // the defaults have none); empty only if even that cannot be written.
    std::string json(bool pretty) const;
    // The tolerant read of a stored edit: the stored object merged over the defaults' JSON, film on without "filmOn",
    // numbers with a slider held within its range. None for damaged input (non-finite numbers too).
    static std::optional<EditSettings> decode(std::string_view data);
    // None when the recipe can be written unchanged; otherwise the recipe read back from its
    // repaired JSON.
    std::optional<EditSettings> repairedIfNeeded() const;

    // ---- Keys and needs ----
    ColorKey colorKey() const;
    DecodeKey decodeKey(bool raw) const;
    // The text an edited thumbnail is named by: the stored form (pretty) of the fields that
    // feed thumbnails.
    std::string thumbnailKey() const;
    bool needsMask() const;  // the automatic subject mask must be computed
    bool needsSky() const;   // the sky mask must be computed
    // Auxiliary masks the enabled mask layers need: subject instances (a subject part with
    // chosen instances), the people mask, the depth map.
    bool needsInstances() const;
    bool needsPeople() const;
    bool needsDepth() const;
    // The recipe with its look and film colour taken out.
    EditSettings lookFree() const;
    // A copy with every field of the named inspector sections switched off; unknown ids are
    // ignored.
    EditSettings bypassing(const std::set<std::string>& sections) const;
    // A copy with the fields of one inspector section back at their defaults (a section's
    // Reset; fields standing apart are kept); unknown ids change nothing.
    EditSettings resetting(std::string_view section) const;
    // Whether the fields of an inspector section differ from the default recipe; false for
    // ids no section rule knows. Numbers compare exactly, so a NaN always counts as changed.
    bool isChanged(std::string_view section) const;

    // The number fields whose sliders are film controls: moving one turns filmOn on.
    static const std::vector<double EditSettings::*>& filmKeys();
    static bool isFilmKey(double EditSettings::*field);
    // The seven Film-tab section ids.
    static const std::set<std::string>& filmSections();

private:
    static std::optional<std::string> repairedJSON(const EditSettings& settings, bool pretty);
};

// The record's plain conformance. toJson keeps numbers as they are (non-finite included; the
// writer above repairs them). fromJson is strict: every member but lookID and cameraMatch
// required (those two may be absent or null); unknown members ignored.
nlohmann::json toJson(const EditSettings&);
EditSettings fromJson(const nlohmann::json&, EditSettings*);

}  // namespace k58
