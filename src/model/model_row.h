#pragma once
// The window model's tables, without their types or the model's class: what a unit needs to
// walk the tables; the row itself is model_row_type.h's, each feature's ids finding their table
// through `rowOf` (model_state.cpp). The core's ids are core_ids.h's (from the same rows as its
// table, state_rows.h); each feature's model header defines its own.
#include <cstddef>
#include <cstdint>

#include "model/model_row_type.h"

namespace k58 {

// Every feature that owns its state, in table order: X(table, Ids, Model, accessor, ROWS,
// sheets), where ROWS is the table's macro in the model's header and `sheets` (yes / no) says
// whether its rows hold the flags of sheets a command raises. A new feature table is one line
// here: its id, its name, its notices and the sheets' lookup all follow from this list.
#define K58_FEATURE_TABLES(X)                                                               \
    X(video, VideoProp, VideoModel, videoModel, K58_VIDEO_ROWS, no)                         \
    X(colour, ColourProp, ColourModel, colourModel, K58_COLOUR_ROWS, no)                    \
    X(masks, MasksProp, MasksModel, masksModel, K58_MASKS_ROWS, no)                         \
    X(looks, LooksProp, LooksModel, looksModel, K58_LOOKS_ROWS, yes)                        \
    X(snapshots, SnapshotsProp, SnapshotsModel, snapshotsModel, K58_SNAPSHOTS_ROWS, no)     \
    X(sheets, SheetsProp, SheetsModel, sheetsModel, K58_SHEETS_ROWS, yes)                   \
    X(projects, ProjectsProp, ProjectsModel, projectsModel, K58_PROJECTS_ROWS, no)          \
    X(merge, MergeProp, MergeModel, mergeModel, K58_MERGE_ROWS, no)                         \
    X(exports, ExportProp, ExportModel, exportModel, K58_EXPORT_ROWS, yes)                  \
    X(imports, ImportProp, ImportModel, importModel, K58_IMPORT_ROWS, yes)                  \
    X(library, LibraryProp, LibraryModel, libraryModel, K58_LIBRARY_ROWS, no)               \
    X(studio, StudioProp, StudioModel, studioModel, K58_STUDIO_ROWS, yes)

// The tables, the core's first; each feature's ids name their table.
#define K58_FEATURE_TABLE_NAME(table, ...) table,
enum class ModelRow::Table : std::uint8_t { core, K58_FEATURE_TABLES(K58_FEATURE_TABLE_NAME) count };
#undef K58_FEATURE_TABLE_NAME
static_assert(ModelRow::Table{} == ModelRow::Table::core, "the core's rows are made as the first table's");
// Whether a table's rows hold sheet flags (the core's do): where a command's sheet is looked up.
#define K58_FEATURE_SHEETS_yes true,
#define K58_FEATURE_SHEETS_no false,
#define K58_FEATURE_HOLDS_SHEETS(table, Ids, Model, accessor, ROWS, sheets) K58_FEATURE_SHEETS_##sheets
inline constexpr bool kTableHoldsSheets[] = {true, K58_FEATURE_TABLES(K58_FEATURE_HOLDS_SHEETS)};
#undef K58_FEATURE_HOLDS_SHEETS
#undef K58_FEATURE_SHEETS_no
#undef K58_FEATURE_SHEETS_yes
static_assert(sizeof kTableHoldsSheets == std::size_t(ModelRow::Table::count), "a table without its sheets column");
constexpr bool holdsSheetFlags(ModelRow::Table table) { return kTableHoldsSheets[std::size_t(table)]; }
// How many rows `table` has, for a loop over them without the feature's header.
std::uint16_t rowCount(ModelRow::Table table);

}  // namespace k58
