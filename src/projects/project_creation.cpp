#include "projects/project_creation.h"

#include <algorithm>
#include <set>

#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "library/offline_copy.h"
#include "library/offline_store.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/video.h"
#include "projects/project_sync.h"
#include "projects/shared_project.h"

namespace fs = std::filesystem;

namespace k58 {

std::vector<QUrl> projectPhotos(const std::vector<QUrl>& photos, const std::vector<QUrl>& selection) {
    std::vector<QUrl> out;
    for (const auto& url : photos) {
        if (selection.size() >= 2 && std::find(selection.begin(), selection.end(), url) == selection.end()) continue;
        if (Video::isVideo(url.toLocalFile().toStdString())) continue;
        if (copyNumber(url) != 0) continue;
        out.push_back(url);
    }
    return out;
}

std::string projectFolderName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '/') c = '-';
    for (char& c : out)
        if (c == ':') c = '-';
    return out + ".k58project";
}

ProjectFile newProjectFile(const std::string& name, const std::string& me, const std::vector<QUrl>& photos) {
    ProjectFile file{name, projectNow(), me, {}};
    for (const auto& url : photos) {
        const fs::path path = pathOfUrl(url);
        file.photos.push_back({SharedProject::photoID(path), path.filename().string(), path.string()});
    }
    return file;
}

void writeNewProject(const fs::path& folder, const ProjectFile& fileIn, const std::string& me, const Engine* engine,
                     const ProjectPlaces& places, const std::function<void(std::size_t, std::size_t)>& progress,
                     std::stop_token stop, const std::map<std::string, ProjectMarks>& marks) {
    ProjectFile file = fileIn;
    // A project already there keeps the photos it had.
    if (auto old = readFile(folder / "project.json", readLimit::store)) {
        if (auto before = decodeProjectFile(*old)) {
            std::set<std::string> ids;
            for (const auto& p : file.photos) ids.insert(p.id);
            for (const auto& p : before->photos)
                if (ids.insert(p.id).second) file.photos.push_back(p);
        }
    }
    SharedProject project(folder, file, me, places.writer());
    project.saveFile();
    try {
        project.announce();
    } catch (const std::exception& e) {
        logLine(e.what());  // written again when the project opens
    }
    std::error_code ec;
    fs::create_directories(folder / "proxies", ec);
    if (ec || !fs::is_directory(fs::symlink_status(folder / "proxies")))
        throw QuillfernError("Couldn't make the folder \u201cproxies\u201d: " + (ec ? ec.message() : "it is not a folder") + ".");

    const fs::path offline = places.offlineCopies();
    const std::size_t n = fileIn.photos.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (stop.stop_requested()) return;
        const ProjectPhoto& photo = fileIn.photos[i];
        const QUrl url = urlOfPath(photo.original);
        const std::string id = OfflineStore::id(url);
        if (!fs::exists(offline / (id + ".heic"), ec) && engine) {
            try {
                OfflineCopy::make(url, *engine);
            } catch (const std::exception& e) {
                logLine("no working copy of " + photo.name + " could be made for the project: " + e.what());
            }
        }
        for (const char* ext : {"heic", "jpg", "json"}) {
            auto bytes = readFile(offline / (id + "." + ext), readLimit::catalogue);
            if (!bytes) continue;
            // Replaced whole, so a collaborator syncing meanwhile never sees it missing or cut.
            try {
                OutputFile out(folder / "proxies" / (photo.id + "." + ext), false, LinkRule::replace);
                out.write(*bytes);
                out.commit();
            } catch (const std::exception& e) {
                logLine(std::string("a working copy couldn't be written: ") + e.what());
            }
        }
        auto marked = marks.find(photo.id);
        project.publish(PublishedEdit{storedEdit(places, url),
                                      marked == marks.end() ? std::nullopt : std::optional<ProjectMarks>(marked->second)},
                        photo);
        if (progress) progress(i + 1, n);
    }
}

std::string sharedMessage(const std::string& name, std::size_t photos, const std::string& folderName) {
    return "Shared \u201c" + name + "\u201d: " + std::to_string(photos) + " photos. Share the folder \u201c" + folderName +
           "\u201d with your collaborators.";
}

}  // namespace k58
