/*
 * Applies marks and collection edits to the catalogue and reads marks back from sidecar files.
 * User edits go through the undo history: the marking functions work out a value, a step name and
 * a message, then hand a small change function to a shared helper that edits each target's
 * metadata and afterwards writes its sidecar. Imports and refreshes go the other way, committing
 * straight to the store without an undo step and testing what the catalogue already holds before
 * taking anything. The last functions are pure helpers giving colour labels their dots, menu texts
 * and filter behaviour.
 */
#include "library/library_marks.h"

#include "edit/edit_store.h"
#include "edit/sidecars.h"
#include "library/catalogue_store.h"
#include "library/photo_item.h"
#include "library/sidecars_seen.h"

#include <algorithm>
#include <map>
#include <set>

namespace k58 {
namespace {

std::vector<std::string> keysOf(const std::vector<QUrl>& photos) {
    std::vector<std::string> keys;
    keys.reserve(photos.size());
    for (const QUrl& photo : photos) keys.push_back(LibraryStore::key(photo));
    return keys;
}

// One step that changes each target's marks, then the targets' sidecars.
std::optional<MarkOutcome> mark(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                const std::string& stepName, std::string message, const SidecarWriter& sidecars,
                                const std::function<void(PhotoMeta&)>& change) {
    // Nothing to mark: no step, no message that would claim otherwise.
    if (targets.empty()) return std::nullopt;
    // Keys stand at the same index as their targets, which the sidecar loop below relies on to
    // pair each URL with its metadata.
    const std::vector<std::string> keys = keysOf(targets);
    history.record(store, stepName, [&](CatalogueEdit& e) {
        for (const std::string& key : keys) {
            PhotoMeta m = e.meta(key);
            change(m);
            // A photo without an entry gets one, even when it holds only defaults.
            e.setMeta(key, std::move(m));
        }
    });
    // Runs after the step is recorded and reads the metadata back from the store, so the files get
    // the stored result of the change. An empty writer skips the files altogether.
    if (sidecars)
        for (std::size_t i = 0; i < targets.size(); ++i) sidecars(targets[i], store.meta(keys[i]));
    return MarkOutcome{std::move(message), targets.size() == 1};
}

// Strips spaces and tabs from both ends only: "  a b\t" has its first kept character at 2 and its
// last at 4, so 3 characters, "a b", remain. A blank text gives an empty one, which the callers
// take as a reason to do nothing.
std::string trimmedLibraryMarks(const std::string& s) {
    auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::string inQuotes(const std::string& name) { return "\u201C" + name + "\u201D"; }

// A stored label text that matches no known colour reads as none instead of failing.
ColourLabel labelOf(const PhotoMeta& m) { return fromRawValue<ColourLabel>(m.label).value_or(ColourLabel::none); }

}  // namespace

std::string markSubject(const std::vector<QUrl>& targets) {
    if (targets.size() == 1) return PhotoItem{targets.front()}.name();
    return std::to_string(targets.size()) + " photos";
}

// A selection of one gives way to the open photo: with A selected and B open, B is the target.
// collectionTargets would take A in the same case.
std::vector<QUrl> ratingTargets(const std::vector<QUrl>& selection, const std::optional<QUrl>& current) {
    if (selection.size() >= 2) return selection;
    if (current) return {*current};
    return {};
}

std::vector<QUrl> collectionTargets(const std::vector<QUrl>& selection, const std::optional<QUrl>& current) {
    if (!selection.empty()) return selection;
    if (current) return {*current};
    return {};
}

std::optional<MarkOutcome> setRating(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                     int n, const SidecarWriter& sidecars) {
    std::string message;
    for (int i = 0; i < n; ++i) message += "\u2605";
    message = n == 0 ? "Rating cleared on " + markSubject(targets) : message + " " + markSubject(targets);
    // The toggle is decided photo by photo, unlike the one in setLabel: with n = 3, photos at 3
    // and 5 stars end at 0 and 3.
    return mark(store, history, targets, n != 0 ? "Rating" : "Clearing the rating", message, sidecars,
                [n](PhotoMeta& m) { m.rating = m.rating == n && n > 0 ? 0 : n; });
}

std::optional<MarkOutcome> setFlag(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                   int flag, const SidecarWriter& sidecars) {
    // Any other number, such as 2, becomes 0 first, so the step name, the message and the stored
    // flag agree.
    int f = flag == 1 || flag == -1 ? flag : 0;
    const char* step = f == 1 ? "Pick" : f == -1 ? "Reject" : "Unflag";
    const char* message = f == 1 ? "Picked " : f == -1 ? "Rejected " : "Unflagged ";
    return mark(store, history, targets, step, message + markSubject(targets), sidecars, [f](PhotoMeta& m) { m.flag = f; });
}

std::optional<MarkOutcome> setLabel(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                    ColourLabel label, const SidecarWriter& sidecars) {
    // Leaves before the test below, because std::all_of is true for an empty range and would
    // decide on clearing with no photo at hand.
    if (targets.empty()) return std::nullopt;
    const std::vector<std::string> keys = keysOf(targets);
    // Clearing needs every target to carry the label already: red and red with red chosen clears
    // both, while red and blue with red chosen makes both red. The store isn't read when none is
    // chosen.
    bool clearing = label == ColourLabel::none || store.read([&](const LibraryData& d) {
        return std::all_of(keys.begin(), keys.end(), [&](const auto& key) { return labelOf(metaOf(d, key)) == label; });
    });
    // A cleared label is stored as empty text, the same state refreshSidecars tests for as "no
    // label".
    std::string raw(clearing ? std::string_view() : rawValue(label));
    return mark(store, history, targets, clearing ? "Clearing the label" : "Label",
                (clearing ? std::string("Label cleared") : std::string(title(label)) + " label") + " on " + markSubject(targets),
                sidecars,
                [&](PhotoMeta& m) { m.label = raw; });
}

std::optional<MarkOutcome> addKeyword(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                                      const std::string& keyword, const SidecarWriter& sidecars) {
    std::string k = trimmedLibraryMarks(keyword);
    if (k.empty()) return std::nullopt;
    return mark(store, history, targets, "Keyword",
                "Keyword " + inQuotes(k) + " added to " + std::to_string(targets.size()), sidecars, [&](PhotoMeta& m) {
                    // The comparison is exact, so "Sea" and "sea" can stand side by side. A new
                    // keyword goes to the end and the existing order stays.
                    if (std::find(m.keywords.begin(), m.keywords.end(), k) == m.keywords.end()) m.keywords.push_back(k);
                });
}

void removeKeywords(CatalogueStore& store, LibraryHistory& history, const QUrl& photo, const SidecarWriter& sidecars) {
    mark(store, history, {photo}, "Removing keywords", {}, sidecars, [](PhotoMeta& m) { m.keywords.clear(); });
}

void setCaption(CatalogueStore& store, LibraryHistory& history, const std::vector<QUrl>& targets,
                const std::string& caption) {
    // The empty writer makes mark leave the sidecars alone, so a caption changes the catalogue
    // only.
    mark(store, history, targets, "Caption", {}, {}, [&](PhotoMeta& m) { m.caption = caption; });
}

std::size_t importSidecars(CatalogueStore& store, const std::vector<QUrl>& photos) {
    auto found = store.read([&](const LibraryData& d) {
        return Sidecars::importable(photos, [&](const std::string& key) { return d.meta.count(key) > 0; });
    });
    // Without finds there is no commit at all.
    if (found.empty()) return 0;
    std::size_t added = 0;
    store.commit([&](CatalogueEdit& e) {
        // Tests for an entry again inside the commit: the first test ran in a separate read, and a
        // photo marked in between, or a key found twice, must keep the entry it has.
        for (auto& [key, meta] : found)
            if (!e.data().meta.count(key)) {
                e.setMeta(key, std::move(meta));
                ++added;
            }
    });
    return added;
}

std::size_t importUnseen(CatalogueStore& store, const std::vector<QUrl>& photos) {
    // A photo the catalogue knows but has no marks for had them cleared, or had none when
    // it was first listed: its files' marks are not taken again.
    const std::vector<QUrl> unseen = store.read([&](const LibraryData& d) {
        std::vector<QUrl> out;
        for (const QUrl& photo : photos)
            if (!d.known.count(LibraryStore::key(photo))) out.push_back(photo);
        return out;
    });
    // Two tests apply in turn: the photo must be unknown here, and importSidecars still passes
    // over one that already has marks.
    return unseen.empty() ? 0 : importSidecars(store, unseen);
}

// Works in three stages: compare stamps and gather changes, merge them in a single commit, then
// save the stamps.
std::size_t refreshSidecars(CatalogueStore& store, const std::vector<QUrl>& photos, const std::filesystem::path& seenFile) {
    std::map<std::string, Sidecars::Stamp> seen = SidecarsSeen::load(seenFile);
    bool noted = false;
    std::vector<std::pair<std::string, PhotoMeta>> changes;
    std::set<std::string> done;
    for (const QUrl& photo : photos) {
        const std::string key = LibraryStore::key(photo);
        if (!done.insert(key).second) continue;
        const auto stamp = Sidecars::stamp(photo);
        // A photo without a stamp keeps its older entry in the seen list, so the same sidecar
        // coming back unchanged counts as already seen.
        if (!stamp) continue;
        const auto last = seen.find(key);
        // Another sidecar than the one seen (darktable made its own since) is new to us too.
        const bool firstLook = last == seen.end() || last->second.file != stamp->file;
        if (!firstLook && last->second == *stamp) continue;
        // Must come after firstLook and the comparison, since it overwrites the entry that last
        // points to. Noting the stamp before reading the marks means a file that yields none is
        // not read again until it changes.
        seen[key] = *stamp;
        noted = true;
        const auto marks = Sidecars::marksIn(stamp->file);
        // What this program wrote itself says nothing new.
        if (!marks || marks->asWritten) continue;
        const bool marked = store.read([&](const LibraryData& d) { return d.meta.count(key) > 0; });
        // The stamp is already noted, so a later change to this same sidecar is no longer a first
        // look and will be taken.
        if (firstLook && marked) continue;
        const PhotoMeta& m = marks->meta;
        // Keeps an unmarked photo without an entry when its sidecar has nothing to give. A pick
        // doesn't count, because the merge below takes only rejects from files.
        if (!marked && m.rating == 0 && m.flag != -1 && m.keywords.empty() && m.label.empty()) continue;
        changes.emplace_back(key, m);
    }
    std::size_t changed = 0;
    if (!changes.empty())
        store.commit([&](CatalogueEdit& e) {
            for (const auto& [key, found] : changes) {
                // Starts from the entry as it is at commit time, so the fields not overwritten
                // here, such as the caption, survive.
                PhotoMeta m = e.meta(key);
                const PhotoMeta before = m;
                m.rating = found.rating;
                m.label = found.label;
                m.keywords = found.keywords;
                // Sidecars say "rejected" or nothing: a pick stays, a reject taken back goes.
                if (found.flag == -1) m.flag = -1;
                else if (m.flag == -1) m.flag = 0;
                // An unchanged result is neither written nor counted, unless the photo has no
                // entry yet.
                if (m != before || !e.data().meta.count(key)) {
                    e.setMeta(key, std::move(m));
                    ++changed;
                }
            }
        });
    // Saved after the commit: if that throws, the stamps on disk stay old and the sidecars are
    // looked at again next time.
    if (noted) SidecarsSeen::save(seen, seenFile);
    return changed;
}

std::size_t refreshSidecars(CatalogueStore& store, const std::vector<QUrl>& photos) {
    return refreshSidecars(store, photos, SidecarsSeen::file());
}

std::optional<std::string> newCollection(CatalogueStore& store, LibraryHistory& history, const std::string& name,
                                         const std::vector<QUrl>& targets) {
    std::string trimmedName = trimmedLibraryMarks(name);
    if (trimmedName.empty()) return std::nullopt;
    // The set drops repeated photos and puts the keys in sorted order, so the collection doesn't
    // keep the order of the selection.
    std::set<std::string> keys;
    for (const QUrl& photo : targets) keys.insert(LibraryStore::key(photo));
    history.record(store, "New collection", [&](CatalogueEdit& e) {
        e.setCollection(trimmedName, std::vector<std::string>(keys.begin(), keys.end()));
    });
    std::size_t n = targets.size();
    return "Collection " + inQuotes(trimmedName) + " with " + std::to_string(n) + " photo" + (n == 1 ? "" : "s");
}

std::string addToCollection(CatalogueStore& store, LibraryHistory& history, const std::string& name,
                            const std::vector<QUrl>& targets) {
    history.record(store, "Adding to a collection", [&](CatalogueEdit& e) {
        std::set<std::string> keys;
        // The members are read within the edit and merged with the new keys, so a photo already in
        // the collection isn't doubled. An unknown name starts from an empty set.
        if (auto it = e.data().collections.find(name); it != e.data().collections.end())
            keys.insert(it->second.begin(), it->second.end());
        for (const QUrl& photo : targets) keys.insert(LibraryStore::key(photo));
        e.setCollection(name, std::vector<std::string>(keys.begin(), keys.end()));
    });
    return "Added " + std::to_string(targets.size()) + " to " + inQuotes(name);
}

void deleteCollection(CatalogueStore& store, LibraryHistory& history, const std::string& name) {
    history.record(store, "Deleting a collection", [&](CatalogueEdit& e) { e.removeCollection(name); });
}

std::optional<LabelColour> displayColour(ColourLabel label) {
    switch (label) {
        case ColourLabel::none: return std::nullopt;
        case ColourLabel::red: return LabelColour{0.93, 0.30, 0.30};
        case ColourLabel::yellow: return LabelColour{0.96, 0.80, 0.25};
        case ColourLabel::green: return LabelColour{0.35, 0.78, 0.42};
        case ColourLabel::blue: return LabelColour{0.32, 0.56, 0.96};
        case ColourLabel::purple: return LabelColour{0.68, 0.42, 0.90};
    }
    // Reached only by a value outside the enumerators. Having no default case lets compilers warn
    // when a new colour is left out above.
    return std::nullopt;
}

std::optional<char> menuKey(ColourLabel label) {
    switch (label) {
        case ColourLabel::red: return '6';
        case ColourLabel::yellow: return '7';
        case ColourLabel::green: return '8';
        case ColourLabel::blue: return '9';
        default: return std::nullopt;
    }
}

std::string labelMenuTitle(ColourLabel label) {
    std::string text(title(label));
    if (auto key = menuKey(label)) text += std::string("  (") + *key + ")";
    return text;
}

std::optional<ColourLabel> labelFilterAfterClick(const std::optional<ColourLabel>& current, ColourLabel clicked) {
    // An unset filter equals no label, so the first click on a colour always sets it. Clicking red
    // twice goes from unset to red and back to unset.
    if (current == clicked) return std::nullopt;
    return clicked;
}

std::string labelFilterTooltip(const std::optional<ColourLabel>& current, ColourLabel label) {
    if (current == label) return "Show every label";
    std::string name(title(label));
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return "Only photos labelled " + name;
}

}  // namespace k58
