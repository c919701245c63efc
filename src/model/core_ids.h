#pragma once
// The ids of every row of the core's table, in table order (ModelState::Prop), each section's from
// a list of its rows' names checked here against the table (state_rows.h). A unit that names rows
// of one section reads that section's header alone (core_ids_edit.h, ...); this one is for the
// table's own sources.
#include <cstdint>

#include "model/core_ids_edit.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_rendering.h"
#include "model/core_ids_window.h"
#include "model/state_rows.h"

namespace k58::core {

// Each section's first id follows the last of the section before it: a row added to a
// section moves the first ids of those after it (in their headers).
static_assert(photos_rows::first_ == 0, "the photos' ids start the table");
static_assert(edit_rows::first_ == photos_rows::first_ + photos_rows::end_, "core_ids_edit.h: first id");
static_assert(window_rows::first_ == edit_rows::first_ + edit_rows::end_, "core_ids_window.h: first id");
static_assert(messages_rows::first_ == window_rows::first_ + window_rows::end_, "core_ids_messages.h: first id");
static_assert(photo_view_rows::first_ == messages_rows::first_ + messages_rows::end_,
              "core_ids_photo_view.h: first id");
static_assert(rendering_rows::first_ == photo_view_rows::first_ + photo_view_rows::end_,
              "core_ids_rendering.h: first id");

// And each id is its row's place in the whole table.
namespace table_order_ {
enum : std::uint16_t { K58_MODEL_ROWS(K58_CORE_ID_INDEX) rows_ };
#define K58_CORE_ID_IN_ORDER(name, ...) static_assert(std::uint16_t(core::name) == name##Index_, #name);
K58_MODEL_ROWS(K58_CORE_ID_IN_ORDER)
#undef K58_CORE_ID_IN_ORDER

// The ids come from lists of names apart from the table: each section names as many rows as
// its table has, so none is named twice or left over.
#define K58_CORE_ID_COUNT(...) +1
static_assert(photos_rows::end_ == 0 K58_MODEL_PHOTOS(K58_CORE_ID_COUNT), "core_ids_photos.h: rows");
static_assert(edit_rows::end_ == 0 K58_MODEL_EDIT(K58_CORE_ID_COUNT), "core_ids_edit.h: rows");
static_assert(window_rows::end_ == 0 K58_MODEL_WINDOW(K58_CORE_ID_COUNT), "core_ids_window.h: rows");
static_assert(messages_rows::end_ == 0 K58_MODEL_MESSAGES(K58_CORE_ID_COUNT), "core_ids_messages.h: rows");
static_assert(photo_view_rows::end_ == 0 K58_MODEL_PHOTO_VIEW(K58_CORE_ID_COUNT), "core_ids_photo_view.h: rows");
static_assert(rendering_rows::end_ == 0 K58_MODEL_RENDERING(K58_CORE_ID_COUNT), "core_ids_rendering.h: rows");
#undef K58_CORE_ID_COUNT
}  // namespace table_order_

// How many rows the core's table has.
inline constexpr std::uint16_t kRowCount = table_order_::rows_;

}  // namespace k58::core
