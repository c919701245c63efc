#pragma once
// The ids of the window model's rows, without the tables' types or the model's class: what a
// binding, a feature's calls or a view needs to name a row. The core's ids come from the
// same rows as its table (state_rows.h); each feature's model header defines its own.
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "model/state_rows.h"

namespace k58 {

class ModelState;

// The change groups a view connects to.
enum class ChangeGroup : std::uint8_t {
    photos, edit, window, messages, photoView, rendering, none
};

// Every row of the core's state, in table order (ModelState::Prop).
enum class CoreProp : std::uint16_t {
#define K58_MODEL_PROP(name, setter, type, init, kind, group, handler) name,
    K58_MODEL_ROWS(K58_MODEL_PROP)
#undef K58_MODEL_PROP
    count
};

// The row ids of the features that own their state (their models' headers define them).
enum class VideoProp : std::uint16_t;
enum class ColourProp : std::uint16_t;
enum class MasksProp : std::uint16_t;
enum class LooksProp : std::uint16_t;
enum class SnapshotsProp : std::uint16_t;
enum class SheetsProp : std::uint16_t;
enum class ProjectsProp : std::uint16_t;
enum class MergeProp : std::uint16_t;
enum class ExportProp : std::uint16_t;
enum class ImportProp : std::uint16_t;
enum class LibraryProp : std::uint16_t;
enum class StudioProp : std::uint16_t;

// A row as views watch it: the core table's or a feature model's, each id converting to it.
struct ModelRow {
    enum class Table : std::uint8_t { core, video, colour, masks, looks, snapshots, sheets, projects, merge, exports, imports, library, studio, count };
    Table table;
    std::uint16_t index;
    constexpr ModelRow(CoreProp prop) : table(Table::core), index(std::uint16_t(prop)) {}
    constexpr ModelRow(VideoProp prop) : table(Table::video), index(std::uint16_t(prop)) {}
    constexpr ModelRow(ColourProp prop) : table(Table::colour), index(std::uint16_t(prop)) {}
    constexpr ModelRow(MasksProp prop) : table(Table::masks), index(std::uint16_t(prop)) {}
    constexpr ModelRow(LooksProp prop) : table(Table::looks), index(std::uint16_t(prop)) {}
    constexpr ModelRow(SnapshotsProp prop) : table(Table::snapshots), index(std::uint16_t(prop)) {}
    constexpr ModelRow(SheetsProp prop) : table(Table::sheets), index(std::uint16_t(prop)) {}
    constexpr ModelRow(ProjectsProp prop) : table(Table::projects), index(std::uint16_t(prop)) {}
    constexpr ModelRow(MergeProp prop) : table(Table::merge), index(std::uint16_t(prop)) {}
    constexpr ModelRow(ExportProp prop) : table(Table::exports), index(std::uint16_t(prop)) {}
    constexpr ModelRow(ImportProp prop) : table(Table::imports), index(std::uint16_t(prop)) {}
    constexpr ModelRow(LibraryProp prop) : table(Table::library), index(std::uint16_t(prop)) {}
    constexpr ModelRow(StudioProp prop) : table(Table::studio), index(std::uint16_t(prop)) {}
    constexpr ModelRow(Table table, std::uint16_t index) : table(table), index(index) {}
    friend auto operator<=>(const ModelRow&, const ModelRow&) = default;
};
// A list of rows of any tables, for a loop over them.
using ModelRows = std::initializer_list<ModelRow>;
// The sheets a feature has up, each by its row's name (the feature's calls list its own).
using SheetFlags = std::vector<std::pair<const char*, bool>>;
// How many rows `table` has, for a loop over them without the feature's header.
std::uint16_t rowCount(ModelRow::Table table);

}  // namespace k58
