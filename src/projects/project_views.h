#pragma once
// What the project sheets show and allow, as functions of the model's values.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "projects/project_change.h"
#include "projects/project_records.h"

namespace k58 {

// ---- The new project sheet ----
// "Share" needs a name and my name with more than spaces and tabs, and a place.
bool canShareProject(const std::string& name, const std::string& me, const std::optional<std::filesystem::path>& place);
// The name offered: the library's source title, else "Shoot".
std::string defaultProjectName(const std::optional<std::string>& sourceTitle);
// "5 photos": the selection when it holds two or more, else all photos (clips and virtual
// copies counted, though they are not shared).
std::string sharedCountText(std::size_t photos, std::size_t selected);
// The "Where" row: the place's path, or "Choose a shared folder".
std::string placeText(const std::optional<std::filesystem::path>& place);
// My name as handed to creation: spaces and tabs trimmed from both ends.
std::string trimmedName(const std::string& name);

// ---- The project sheet ----
// "12 photos · Me, Ann, Bob".
std::string projectPeopleText(std::size_t photos, const std::string& me, const std::vector<std::string>& people);
// "Comments on NAME", or "Comments (choose a photo of the project)".
std::string commentsTitle(const std::optional<ProjectPhoto>& photo);
// The comments on one photo, oldest first.
std::vector<ProjectComment> commentsOn(const std::vector<ProjectComment>& comments, const std::optional<ProjectPhoto>& photo);
// "Post" needs a comment (spaces count) and a photo of the project open.
bool canPostComment(const std::string& comment, bool hasProjectPhoto);
// The button of a comment row: "Done" or "Reopen" on my own comments (those of my own files,
// whoever else goes by my name), none on others'.
std::optional<std::string> commentButton(const ProjectComment& comment, bool mine);
// The index among the window's photo paths of the change's photo (same-file test); none when
// it is not shown.
std::optional<std::size_t> changePhotoIndex(const std::vector<std::string>& photoPaths, const ProjectChange& change);
// The menu title of the project command: "Project…", or "Project: NAME…" while one is open.
std::string projectCommandTitle(const std::optional<std::string>& openProjectName);
// The status pill while a project is made: "Sharing 50%" (truncated).
std::string sharingText(double progress);

}  // namespace k58
