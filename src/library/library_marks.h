#pragma once
// Marking the photos the user works on: ratings, pick and reject flags, colour labels and
// collections. Each operation is one named step of the library undo history and one commit
// of the catalogue; ratings, flags and labels then rewrite the targets' XMP sidecars. The
// window's model supplies the targets and shows the message.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "edit/photo_meta.h"
#include "library/library_undo.h"

namespace k58 {

class CatalogueStore;

// The photos a rating, flag, label or caption applies to: the selection when it holds two or
// more photos (in its own order), else the open photo, else none.
std::vector<QUrl> ratingTargets(const std::vector<QUrl>& selection, const std::optional<QUrl>& current);
// The photos a collection operation applies to: the selection when it holds any, else the
// open photo, else none.
std::vector<QUrl> collectionTargets(const std::vector<QUrl>& selection, const std::optional<QUrl>& current);

// Whom a mark's toast names: the one photo's shown name ("IMG_0042.CR3 (2)" for a virtual
// copy), else the count ("3 photos").
std::string markSubject(const std::vector<QUrl>& targets);

struct MarkOutcome {
    std::string message;         // the toast, naming the photo or the count: "★★ coffee.jpg"
    bool singleTarget = false;   // with auto-advance on, the model steps to the next photo
};

// Rates the targets n stars (0 clears); a target that already has n stars (n ≥ 1) loses
// them. Nothing happens without targets.
std::optional<MarkOutcome> setRating(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                     int n, const SidecarWriter& sidecars = xmpSidecarWriter());
// Flags the targets: 1 pick, -1 reject, anything else unflags. A reject keeps its stars.
std::optional<MarkOutcome> setFlag(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                   int flag, const SidecarWriter& sidecars = xmpSidecarWriter());
// Labels the targets; choosing the label every target already has, or none, clears it.
std::optional<MarkOutcome> setLabel(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                    ColourLabel label, const SidecarWriter& sidecars = xmpSidecarWriter());

// Adds the keyword, trimmed of spaces and tabs, to each target that lacks it (compared exactly)
// as the step "Keyword"; none, changing nothing, for a blank keyword or without targets.
std::optional<MarkOutcome> addKeyword(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                      const std::string& keyword, const SidecarWriter& sidecars = xmpSidecarWriter());
// Empties one photo's keywords as the step "Removing keywords".
void removeKeywords(CatalogueStore& store, LibraryHistory& history, const QUrl& photo,
                    const SidecarWriter& sidecars = xmpSidecarWriter());
// Sets the targets' caption (an empty text clears it) as the step "Caption".
void setCaption(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                const std::string& caption);

// Takes the marks of XMP sidecars (or of the photos' own XMP) into the catalogue for the
// photos it has no marks for yet, in one commit that is not an undo step; the catalogue wins
// over the files. Returns how many photos gained marks.
std::size_t importSidecars(CatalogueStore& store, const std::vector<QUrl>& photos);
// importSidecars for those of the photos the catalogue has never seen (no facts, no marks),
// as the window takes them in when it first lists them: the command line reads a new
// photo's marks as the window shows them.
std::size_t importUnseen(CatalogueStore& store, const std::vector<QUrl>& photos);

// Looks at the photos' sidecars each time they are shown: a photo's kept sidecar that
// changed since it was last seen, and not by this program's own write, gives the photo its
// rating, reject, colour label and keywords (its pick and caption stay), in one commit that is
// not an undo step. A photo the catalogue has no marks for takes its sidecar's as an import
// would; a sidecar seen for the first time beside a photo the catalogue already marks is
// only noted (which is newer cannot be told). Returns how many photos changed. `seenFile`:
// where the sidecars' stamps are kept.
std::size_t refreshSidecars(CatalogueStore& store, const std::vector<QUrl>& photos,
                            const std::filesystem::path& seenFile);
std::size_t refreshSidecars(CatalogueStore& store, const std::vector<QUrl>& photos);

// Makes (or replaces) the collection of the targets under the name trimmed of spaces and tabs;
// none for a blank name, which changes nothing.
std::optional<std::string> newCollection(CatalogueStore& store, LibraryHistory& history, const std::string& name,
                                         const std::vector<QUrl>& targets);
// Adds the targets to the collection (made when missing); the name is taken as it is.
std::string addToCollection(CatalogueStore& store, LibraryHistory& history, const std::string& name,
                            const std::vector<QUrl>& targets);
// Deletes the collection; the model forgets it as the open collection.
void deleteCollection(CatalogueStore& store, LibraryHistory& history, const std::string& name);

// Colour labels in menus and the filter bar.
inline constexpr std::array<ColourLabel, 5> colourLabels{ColourLabel::red, ColourLabel::yellow, ColourLabel::green,
                                                        ColourLabel::blue, ColourLabel::purple};
struct LabelColour {
    double red, green, blue;  // sRGB, opacity 1
};
// The dot's colour; none (clear) for no label.
std::optional<LabelColour> displayColour(ColourLabel label);
// The key of the "Colour Label" menu item: '6' to '9' for red to blue.
std::optional<char> menuKey(ColourLabel label);
// "Red  (6)", "Purple", "None".
std::string labelMenuTitle(ColourLabel label);
// The label filter after a click on a colour of the filter bar: the active colour clears it.
std::optional<ColourLabel> labelFilterAfterClick(const std::optional<ColourLabel>& current, ColourLabel clicked);
// "Show every label" on the active colour, else "Only photos labelled red".
std::string labelFilterTooltip(const std::optional<ColourLabel>& current, ColourLabel label);

}  // namespace k58
