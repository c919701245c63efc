#pragma once
// One person's machine in the tests: a support folder of its own, its own defaults and a sync
// object on a given scheduler, editing photos as the edit store does.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QUrl>

#include "platform/defaults_store.h"
#include "projects/project_sync.h"
#include "projects/shared_project.h"
#include "support/temp_dir.h"
#include "project_fixture.h"

namespace k58::test {

struct Side {
    TempDir support;
    DefaultsStore prefs{support / "defaults.json"};
    ProjectPlaces places{support.path()};
    std::vector<std::string> toasts;
    int endEdits = 0, changed = 0, opened = 0;
    bool sheet = false;
    // The catalogue's marks of the photos, by path; none kept unless `keepsMarks`.
    std::map<std::string, ProjectMarks> marks;
    bool keepsMarks = false;
    ProjectSync sync;

    Side(Scheduler& scheduler, const std::string& me, bool withMarks = false)
        : keepsMarks(withMarks),
          sync(scheduler, prefs, places,
               ProjectSync::Hooks{
                   .endEdit = [this] { ++endEdits; },
                   .applyChange =
                       [this](const QUrl& photo, const ProjectChange& c) {
                           if (c.takesEdit) edit(photo, c.settings);
                           if (c.takesMarks && c.marks) marks[photo.toLocalFile().toStdString()] = *c.marks;
                       },
                   .marks = [this](const QUrl& photo) -> std::optional<ProjectMarks> {
                       if (!keepsMarks) return std::nullopt;
                       auto at = marks.find(photo.toLocalFile().toStdString());
                       return at == marks.end() ? ProjectMarks() : at->second;
                   },
                   .toast = [this](const std::string& t) { toasts.push_back(t); },
                   .changed = [this] { ++changed; },
                   .opened = [this](const SharedProject&) { ++opened; },
                   .sheetShown = [this] { return sheet; },
                   .notice = nullptr}) {
        if (!me.empty()) prefs.set("project.me", DefaultsValue(me));
    }

    static QUrl urlOf(const ProjectPhoto& p) { return QUrl::fromLocalFile(QString::fromStdString(p.original)); }
    void edit(const QUrl& photo, const EditSettings& e) { writeEdit(places.editFile(photo), e); }
    void edit(const ProjectPhoto& p, const EditSettings& e) { edit(urlOf(p), e); }
    EditSettings mine(const ProjectPhoto& p) const { return storedEdit(places, urlOf(p)); }
    // The key my files go by in the project.
    std::string key() const { return places.writer(); }
};

}  // namespace k58::test
