// One person at a shared project, as a process of its own for the tests: the program's own
// sync (ProjectSync over the support folder QUILLFERN_SUPPORT names, and the defaults kept
// there) posts
// comments and edits into a project folder as fast as it can, while another such process
// does the same, or until it is killed.
//
//   project_writer FOLDER TAG COUNT [NAME]
//
// Posts COUNT comments "TAG i" (COUNT 0: until killed) on the project's photos in turn, and
// every fifth time edits a photo (exposure i/1000, rating i % 6 stars) and syncs. After each
// comment that is saved it prints "posted TAG i"; at the end it syncs and prints "done".
// NAME, when given, is the name it goes by; otherwise it has none (and goes by "Me").
// PROJECT_WRITER_STOPS in the environment, when set, is added to every exposure it edits, so
// that two writers' edits of a photo differ.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <QUrl>

#include "edit/edit_settings.h"
#include "edit/prefs.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "platform/tasks.h"
#include "projects/project_sync.h"
#include "projects/shared_project.h"

namespace fs = std::filesystem;
using namespace k58;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: project_writer FOLDER TAG COUNT [NAME]\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const std::string tag = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    const char* stopsText = std::getenv("PROJECT_WRITER_STOPS");
    const double stops = stopsText ? std::strtod(stopsText, nullptr) : 0;
    DefaultsStore& prefs = Prefs::shared();  // the program's own, in the support folder
    if (argc > 4) prefs.set("project.me", DefaultsValue(std::string(argv[4])));

    ManualScheduler scheduler;
    const ProjectPlaces places = ProjectPlaces::standard();
    std::map<std::string, ProjectMarks> marks;  // the catalogue's stand-in, by path
    std::string failure;
    ProjectSync::Hooks hooks;
    hooks.marks = [&marks](const QUrl& photo) -> std::optional<ProjectMarks> {
        auto at = marks.find(photo.toLocalFile().toStdString());
        return at == marks.end() ? ProjectMarks() : at->second;
    };
    hooks.toast = [&failure](const std::string& text) { failure = text; };
    ProjectSync sync(scheduler, prefs, places, hooks);
    sync.open(folder);
    scheduler.settle();
    if (!sync.project()) {
        std::fprintf(stderr, "project_writer: %s\n", failure.c_str());
        return 1;
    }
    const auto photos = sync.project()->file().photos;
    const auto started = std::chrono::steady_clock::now();
    for (long i = 0; count == 0 || i < count; ++i) {
        // However it is run, it ends.
        if (std::chrono::steady_clock::now() - started > std::chrono::minutes(2)) return 3;
        const ProjectPhoto& photo = photos[std::size_t(i) % photos.size()];
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(photo.original));
        failure.clear();
        sync.addComment(tag + " " + std::to_string(i), url);
        scheduler.settle();
        if (!failure.empty()) {
            std::fprintf(stderr, "project_writer: %s\n", failure.c_str());
            return 1;
        }
        std::printf("posted %s %ld\n", tag.c_str(), i);
        std::fflush(stdout);
        if (i % 5 == 0) {
            EditSettings edit;
            edit.exposure = double(i) / 1000 + stops;
            writeFileAtomically(places.editFile(url), edit.json(true));
            marks[photo.original].rating = int(i % 6);
            sync.sync();
            scheduler.settle();
        }
    }
    sync.sync();
    scheduler.settle();
    std::printf("done\n");
    return 0;
}
