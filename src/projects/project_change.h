#pragma once
// What a person publishes of a photo in a shared project (their edit, and the marks that
// travel with it), and a change of theirs offered to me: an edit of a project photo that
// another person published, that differs from mine and is new to me, to take or to keep
// mine. Changes are never stored.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit_settings.h"
#include "projects/project_records.h"

namespace k58 {

// The marks that travel with an edit: rating (0 to 5 stars), flag (1 pick, -1 reject),
// colour label (its raw value, "" for none) and keywords. A caption stays with its photo.
struct ProjectMarks {
    int rating = 0;
    int flag = 0;
    std::string label;
    std::vector<std::string> keywords;
    bool isDefault() const { return *this == ProjectMarks(); }
    friend bool operator==(const ProjectMarks&, const ProjectMarks&) = default;
};

// One published edit file: the recipe, and the marks when the writer sends them (older
// versions wrote the recipe alone).
struct PublishedEdit {
    EditSettings settings;
    std::optional<ProjectMarks> marks;
    PublishedEdit() = default;
    PublishedEdit(EditSettings s, std::optional<ProjectMarks> m = std::nullopt)  // NOLINT: a recipe alone is one
        : settings(std::move(s)), marks(std::move(m)) {}
    // Nothing done to the photo: the default recipe, and no marks or none set.
    bool untouched() const { return settings == EditSettings() && (!marks || marks->isDefault()); }
    friend bool operator==(const PublishedEdit&, const PublishedEdit&) = default;
};

// The edit file's bytes: the recipe's stored form (sorted keys, pretty), with the marks as
// one more member "marks" when there are any. Readers that know only the recipe skip it.
std::string encodePublishedEdit(const PublishedEdit& edit);
// The tolerant read of the recipe (EditSettings::decode) and of "marks" (a member missing
// or of another kind reads as its default); none for a damaged recipe.
std::optional<PublishedEdit> decodePublishedEdit(std::string_view bytes);

struct ProjectChange {
    std::string person;  // their key: the folder name under "edits" (their id, or an older version's name)
    ProjectPhoto photo;
    EditSettings settings;  // their edit of the photo
    double date = 0;        // their edit file's modification time, seconds since 1970
    std::string name;       // their name as shown; the key itself for a folder named by a name
    std::optional<ProjectMarks> marks;  // their marks, when they sent them
    bool takesEdit = true;    // their recipe differs from mine and would replace it
    bool takesMarks = false;  // their marks differ from mine and would replace them

    // person + "/" + photo id: also the key of its seen date.
    std::string id() const { return person + "/" + photo.id; }
    // The name shown, never empty.
    const std::string& shownName() const { return name.empty() ? person : name; }
    PublishedEdit published() const { return {settings, marks}; }
    friend bool operator==(const ProjectChange&, const ProjectChange&) = default;
};

}  // namespace k58
