#pragma once
#include <filesystem>
// The small value types of the window's model: the view-state enumerations, the records the
// menus and the Looks tab observe, and the few records other parts of the window hand it.
// Enumerations follow edit/enums.h: EnumNames<E> holds the stored names, so rawValue,
// fromRawValue and allCases work for them too.
#include <array>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QUrl>

class QImage;

#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "edit/enums.h"
#include "engine/preview_base.h"
#include "platform/image.h"
#include "platform/uuid.h"

namespace k58 {

// The inspector tab. Stored and passed on the command line by its raw value.
enum class PanelTab : std::uint8_t { looks, edit, masks, colour, film };
template <> struct EnumNames<PanelTab> {
    static constexpr std::array<const char*, 5> raw{"Looks", "Edit", "Masks", "Colour", "Film"};
    static constexpr std::array<const char*, 5> label{"Looks", "Edit", "Masks", "Colour", "Film"};
};

// The photo view's zoom: the whole frame fitted, or 100 %.
enum class ZoomMode : std::uint8_t { fit, actual };

// What the before side of a comparison shows.
enum class CompareMode : std::uint8_t { original, withoutColour, withoutMasks, snapshot };
template <> struct EnumNames<CompareMode> {
    static constexpr std::array<const char*, 4> raw{"original", "withoutColour", "withoutMasks", "snapshot"};
    static constexpr std::array<const char*, 4> label{"Original", "Without the Colour tab", "Without masks",
                                                      "A snapshot"};
    static constexpr std::array<const char*, 4> shortLabel{"Before", "No Colour tab", "No masks", "Snapshot"};
};
constexpr std::string_view title(CompareMode m) { return label(m); }
constexpr std::string_view shortTitle(CompareMode m) { return EnumNames<CompareMode>::shortLabel[std::size_t(m)]; }

// The window choices kept in the user defaults by their raw values (the case names).
enum class Surround : std::uint8_t { dark, black, grey };
enum class PhotoMat : std::uint8_t { none, white, black, grey };
enum class CompareLayout : std::uint8_t { split, splitHorizontal, sideBySide, toggle };
enum class WindowLayout : std::uint8_t { standard, dials, spread, compact };
enum class Appearance : std::uint8_t { system, light, dark };

template <> struct EnumNames<Surround> {
    static constexpr std::array<const char*, 3> raw{"dark", "black", "grey"};
    static constexpr std::array<const char*, 3> label{"Dark", "Black", "Grey"};
};
template <> struct EnumNames<PhotoMat> {
    static constexpr std::array<const char*, 4> raw{"none", "white", "black", "grey"};
    static constexpr std::array<const char*, 4> label{"None", "White", "Black", "Grey"};
};
template <> struct EnumNames<CompareLayout> {
    static constexpr std::array<const char*, 4> raw{"split", "splitHorizontal", "sideBySide", "toggle"};
    static constexpr std::array<const char*, 4> label{"Split", "Split horizontally", "Side by side", "Toggle"};
};
template <> struct EnumNames<WindowLayout> {
    static constexpr std::array<const char*, 4> raw{"standard", "dials", "spread", "compact"};
    static constexpr std::array<const char*, 4> label{"Standard", "Dials", "Spread", "Compact"};
};
template <> struct EnumNames<Appearance> {
    static constexpr std::array<const char*, 3> raw{"system", "light", "dark"};
    static constexpr std::array<const char*, 3> label{"System", "Light", "Dark"};
};

// The composition guide drawn in crop mode, and the scope beside the photo.
enum class CropGuide : std::uint8_t { thirds, grid, golden, spiral, diagonal, none };
enum class ScopeKind : std::uint8_t { histogram, waveform, parade, vectorscope };
template <> struct EnumNames<CropGuide> {
    static constexpr std::array<const char*, 6> raw{"thirds", "grid", "golden", "spiral", "diagonal", "none"};
    static constexpr std::array<const char*, 6> label{"Thirds", "Grid", "Golden ratio", "Spiral", "Diagonal", "None"};
};
template <> struct EnumNames<ScopeKind> {
    static constexpr std::array<const char*, 4> raw{"histogram", "waveform", "parade", "vectorscope"};
    static constexpr std::array<const char*, 4> label{"Histogram", "Waveform", "Parade", "Vectorscope"};
};

// The workspace the window shows.
enum class Workspace : std::uint8_t { library, edit, looks, shoot, output };
template <> struct EnumNames<Workspace> {
    static constexpr std::array<const char*, 5> raw{"library", "edit", "looks", "shoot", "output"};
    static constexpr std::array<const char*, 5> label{"Library", "Edit", "Lab", "Shoot", "Output"};
};

// The edit-groups sheet being shown.
enum class GroupSheetMode : std::uint8_t { copy, sync, preset };

// The white-balance menu's entries: the camera's own, the automatic one and six lights.
enum class WhiteBalancePreset : std::uint8_t { asShot, automatic, daylight, cloudy, shade, tungsten, fluorescent, flash };
template <> struct EnumNames<WhiteBalancePreset> {
    static constexpr std::array<const char*, 8> raw{"asShot",   "auto",     "daylight",    "cloudy",
                                                    "shade",    "tungsten", "fluorescent", "flash"};
    static constexpr std::array<const char*, 8> label{"As shot", "Auto",     "Daylight",    "Cloudy",
                                                      "Shade",   "Tungsten", "Fluorescent", "Flash"};
};

// The client-proof sheet's output (the merge under way is a MergeKind, tools/merge_kind.h).
enum class ProofKind : std::uint8_t { contactSheet, webGallery };

// Progress of a counted job.
struct Progress {
    int done = 0;
    int total = 0;
    friend bool operator==(const Progress&, const Progress&) = default;
};

// What the export folder panel is asked: a folder for this many photos, or (one photo, one
// output without a subfolder) the one file, with the name proposed.
struct ExportDestinationRequest {
    int photos = 0;
    bool singleFile = false;
    std::string proposedName;
    std::filesystem::path startFolder;
};

// A request to show the export sheet: a fresh id each time and the photos to export.
struct ExportRequest {
    Uuid id = Uuid::random();
    std::vector<QUrl> urls;
    friend bool operator==(const ExportRequest&, const ExportRequest&) = default;
};

// The few facts the menus enable their items by.
struct MenuFlags {
    bool colourIsDefault = true;
    bool lookExportable = false;
    bool lookIsMine = false;
    friend bool operator==(const MenuFlags&, const MenuFlags&) = default;
};

// The look choice the Looks tab shows.
struct LookPick {
    std::optional<std::string> id;
    double strength = 100;
    bool shaped = false;
    friend bool operator==(const LookPick&, const LookPick&) = default;
};

// The edit as the last automatic change left it, with that change's name.
struct AutoAction {
    EditSettings settings;
    std::string kind;
    friend bool operator==(const AutoAction&, const AutoAction&) = default;
};

// An image the model holds and views draw. Shared and never changed once made, so a
// write of a new picture is a new pointer; equality is identity.
using ImageRef = std::shared_ptr<const Image>;
// Sets of photos and of inspector sections, as rows hold them.
using UrlSet = std::set<QUrl>;
using SectionSet = std::set<std::string>;

// A recently decoded proxy, kept for quick switching back.
struct ProxyCacheEntry {
    QUrl url;
    DecodeKey key;
    ImageRef image;
    friend bool operator==(const ProxyCacheEntry&, const ProxyCacheEntry&) = default;
};

// A neighbour's preview rendered with its stored edit, found by the edit's hash.
struct PreviewCacheEntry {
    QUrl url;
    std::uint64_t editHash = 0;
    ImageRef image;
    friend bool operator==(const PreviewCacheEntry&, const PreviewCacheEntry&) = default;
};
// Pictures of photos (the strip's thumbnails, the survey's stand-ins).
using UrlImageMap = std::map<QUrl, QImage>;
using UrlTextMap = std::map<QUrl, std::string>;
using LookImageMap = std::map<std::string, QImage>;

struct ColourCube;
using CubeRef = std::shared_ptr<const ColourCube>;

// What the before picture was rendered for.
struct OriginalKey {
    CropSettings crop;
    bool cropMode = false;
    CompareMode mode = CompareMode::original;
    friend bool operator==(const OriginalKey&, const OriginalKey&) = default;
};

// The preview's base with the generation of the photo's masks it was made for.
struct DisplayBase : PreviewBase {
    int generation = 0;
    friend bool operator==(const DisplayBase&, const DisplayBase&) = default;
};

// The edit and base generation the shown preview was rendered from.
struct RenderedEdit {
    EditSettings settings;
    int generation = 0;
    friend bool operator==(const RenderedEdit&, const RenderedEdit&) = default;
};

// Interface-wide flags outside the model, set by it: larger panel text, a grey surround.
struct UIScale {
    static bool largeText;
    static bool greySurround;
};

}  // namespace k58
