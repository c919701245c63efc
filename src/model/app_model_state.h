#pragma once
// The stored state of the window's model, one table per feature section.
//
// Each row is X(name, setter, type, initial, kind, group, handler):
//   kind     obs: every write notifies the change group, equal value or not;
//            plain: a working field (cache, task handle, token, busy flag) that notifies nobody;
//   group    the change group an obs row notifies (ignored for plain rows);
//   handler  no: plain storage; now: AppModel::<name>Written() runs after each write;
//            old: AppModel::<name>Written(old) runs after each write with the value before.
// From each table come a plain struct with equality (the section's state), the getter and
// setter of every row, its id in ModelState::Prop and its change group. Values the model reads
// at construction (user defaults, stores) hold their fallback here.
//
// Types that contain commas are named below, since a macro argument cannot hold one.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <QImage>
#include <QUrl>

#include "colour/look.h"
#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/presets.h"
#include "engine/histogram.h"
#include "engine/source_info.h"
#include "library/photo_item.h"
#include "model/cube_key.h"
#include "model/model_types.h"
#include "model/model_row_fwd.h"
#include "model/state_rows.h"
#include "model/wall_time.h"

namespace k58 {

// The inspector sections open when a window starts.
inline const SectionSet kInitialEditSections{"light", "color", "pins", "palette", "snapshots", "quick", "grain", "glow"};


// The section structs: plain values with their defaults and equality.
#define K58_MODEL_FIELD(name, setter, type, init, kind, group, handler) type name = init;
#define K58_MODEL_SECTION_STRUCT(Struct, TABLE)                        \
    struct Struct {                                                    \
        TABLE(K58_MODEL_FIELD)                                         \
        friend bool operator==(const Struct&, const Struct&) = default; \
    };
K58_MODEL_SECTIONS(K58_MODEL_SECTION_STRUCT)
#undef K58_MODEL_SECTION_STRUCT
#undef K58_MODEL_FIELD

// The whole stored state: every section, so each field is reached by its own name.
#define K58_MODEL_SECTION_BASE(Struct, TABLE) Struct,
struct AppModelState : K58_MODEL_SECTIONS(K58_MODEL_SECTION_BASE) std::monostate {
    friend bool operator==(const AppModelState&, const AppModelState&) = default;
};
#undef K58_MODEL_SECTION_BASE

}  // namespace k58
