#pragma once
// Sharing the photos of the window as a new project folder: the project file, a working copy
// of every photo (its offline copy) and my edit of each, after which the project is opened.
#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include <QUrl>

#include "projects/project_change.h"
#include "projects/project_records.h"

namespace k58 {

class Engine;
struct ProjectPlaces;

// The photos shared: the selected ones in list order when two or more are selected, else all;
// clips and virtual copies left out.
std::vector<QUrl> projectPhotos(const std::vector<QUrl>& photos, const std::vector<QUrl>& selection);

// "NAME.k58project", every "/" and ":" of the name turned into "-".
std::string projectFolderName(const std::string& name);

// The new project file: the name and my name as typed, created now, one photo per file (its
// id, name and path).
ProjectFile newProjectFile(const std::string& name, const std::string& me, const std::vector<QUrl>& photos);

// Writes the project into `folder` (made when missing): "project.json", the working copies in
// "proxies" and my edits in "edits". A project already in that folder keeps its photos that
// are not shared again (listed after the new ones) and everything of other people; a project
// file there that does not read is set aside. A photo whose offline copy can't be made (with
// `engine`; none makes none) is listed without working copy. `progress` is told (i + 1, n)
// after each photo; a stop request ends the work between photos. My files are written under
// this installation's id, with my name under "people"; `marks` (by photo id) travel with my
// edits. Throws QuillfernError when the folder, the project file or "proxies" can't be
// written.
void writeNewProject(const std::filesystem::path& folder, const ProjectFile& file, const std::string& me,
                     const Engine* engine, const ProjectPlaces& places,
                     const std::function<void(std::size_t done, std::size_t count)>& progress, std::stop_token stop = {},
                     const std::map<std::string, ProjectMarks>& marks = {});

// "Shared “NAME”: 3 photos. Share the folder “NAME.k58project” with your collaborators."
std::string sharedMessage(const std::string& name, std::size_t photos, const std::string& folderName);
inline constexpr const char* kNothingToShare = "Open the photos to share first.";

}  // namespace k58
