#include "projects/project_views.h"

#include <algorithm>
#include <cmath>

namespace k58 {

std::string trimmedName(const std::string& s) {
    auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool canShareProject(const std::string& name, const std::string& me, const std::optional<std::filesystem::path>& place) {
    return !trimmedName(name).empty() && !trimmedName(me).empty() && place.has_value();
}

std::string defaultProjectName(const std::optional<std::string>& sourceTitle) {
    return sourceTitle ? *sourceTitle : std::string("Shoot");
}

std::string sharedCountText(std::size_t photos, std::size_t selected) {
    return std::to_string(selected >= 2 ? selected : photos) + " photos";
}

std::string placeText(const std::optional<std::filesystem::path>& place) {
    return place ? place->string() : std::string("Choose a shared folder");
}

std::string projectPeopleText(std::size_t photos, const std::string& me, const std::vector<std::string>& people) {
    std::string out = std::to_string(photos) + " photos \u00b7 " + me;
    for (const auto& p : people) out += ", " + p;
    return out;
}

std::string commentsTitle(const std::optional<ProjectPhoto>& photo) {
    return photo ? "Comments on " + photo->name : std::string("Comments (choose a photo of the project)");
}

std::vector<ProjectComment> commentsOn(const std::vector<ProjectComment>& comments, const std::optional<ProjectPhoto>& photo) {
    std::vector<ProjectComment> out;
    if (!photo) return out;
    for (const auto& c : comments)
        if (c.photo == photo->id) out.push_back(c);
    return out;
}

bool canPostComment(const std::string& comment, bool hasProjectPhoto) { return !comment.empty() && hasProjectPhoto; }

std::optional<std::string> commentButton(const ProjectComment& comment, bool mine) {
    if (!mine) return std::nullopt;
    return comment.resolved ? "Reopen" : "Done";
}

std::optional<std::size_t> changePhotoIndex(const std::vector<std::string>& photoPaths, const ProjectChange& change) {
    for (std::size_t i = 0; i < photoPaths.size(); ++i)
        if (sameFile(photoPaths[i], change.photo.original)) return i;
    return std::nullopt;
}

std::string projectCommandTitle(const std::optional<std::string>& openProjectName) {
    return openProjectName ? "Project: " + *openProjectName + "\u2026" : std::string("Project\u2026");
}

std::string sharingText(double progress) {
    double percent = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) * 100 : 0;
    return "Sharing " + std::to_string(int(std::trunc(percent))) + "%";
}

}  // namespace k58
