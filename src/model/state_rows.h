#pragma once
// The rows of the core's state table, each X(name, setter, type, initial, kind, group,
// handler) as app_model_state.h describes. Only macros: nothing here names a type until a
// table is expanded, so the row ids (model_row.h) come from the same rows without the types.
#include "model/state_rows_photos.h"
#include "model/state_rows_edit.h"
#include "model/state_rows_window.h"
#include "model/state_rows_messages.h"
#include "model/state_rows_photo_view.h"
#include "model/state_rows_rendering.h"

// ---- 7. masks, brushes, retouching and pickers ----
// Their state (the masks made on demand, the selected layer and part, the brush, retouch and
// picker tools) is the masks model's own table (masks_model.h).

// ---- 8. looks, look editing and the look tools ----
// The looks, editing a saved look, the look tools' flags and the stress test are the looks
// model's own table (looks_model.h).

// ---- 9. the Colour tab and the colour volume ----
// The tab's state (its target, pins, hue curves, the colour cloud, the palette and the colour
// volume) is the colour model's own table (colour_model.h).

// ---- 10. snapshots, mixing and matching ----
// The snapshots, mixing, the survey and reference generations, camera matches and the match
// session are the snapshots model's own table (snapshots_model.h).

// ---- 11. library, import and export ----
// What the library shows and the grid, culling and the search index's progress are the library
// model's own table (library_model.h); the import's and the watched folder's the import
// model's (import_model.h), the export's the export model's (export_model.h). The catalogue
// itself is CatalogueModel::catalogue() (one store owns "Library.json"); the memo of the
// visible photos and the library's undo history are the photos' and the catalogue's models'.

// ---- 12. studio, retail, projects, merges, print and proofing ----
// The studio's, retail's, print's and proofing's state is the studio model's own table
// (studio_model.h), the shot list and the shared project the projects model's
// (projects_model.h), the merge's the merge model's (merge_model.h).

// ---- 13. video ----
// The clip's state (videoTime, isPlaying, the timeline's frames, the player's frame and the
// clip export's share) is the video model's own table (video_model.h).

// ---- 14. sheet flags: true while the sheet or panel is shown ----
// The flags are the sheets model's own table (sheets_model.h).

// Every section, in order. The section struct of each is named in the first column.
#define K58_MODEL_SECTIONS(S)                  \
    S(PhotosState, K58_MODEL_PHOTOS)           \
    S(EditState, K58_MODEL_EDIT)               \
    S(WindowState, K58_MODEL_WINDOW)           \
    S(MessagesState, K58_MODEL_MESSAGES)       \
    S(PhotoViewState, K58_MODEL_PHOTO_VIEW)    \
    S(RenderingState, K58_MODEL_RENDERING)

// Every row of every section.
#define K58_MODEL_ROWS(X)     \
    K58_MODEL_PHOTOS(X)       \
    K58_MODEL_EDIT(X)         \
    K58_MODEL_WINDOW(X)       \
    K58_MODEL_MESSAGES(X)     \
    K58_MODEL_PHOTO_VIEW(X)   \
    K58_MODEL_RENDERING(X)
