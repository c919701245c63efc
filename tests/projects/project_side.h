#pragma once
// One person's machine in the tests: a support folder of its own, its own defaults and a sync
// object on a given scheduler, editing photos as the edit store does.
#include <filesystem>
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
    ProjectSync sync;

    Side(Scheduler& scheduler, const std::string& me)
        : sync(scheduler, prefs, places,
               ProjectSync::Hooks{[this] { ++endEdits; },
                                  [this](const QUrl& photo, const EditSettings& e) { edit(photo, e); },
                                  [this](const std::string& t) { toasts.push_back(t); }, [this] { ++changed; },
                                  [this](const SharedProject&) { ++opened; }, [this] { return sheet; }, nullptr}) {
        if (!me.empty()) prefs.set("project.me", DefaultsValue(me));
    }

    static QUrl urlOf(const ProjectPhoto& p) { return QUrl::fromLocalFile(QString::fromStdString(p.original)); }
    void edit(const QUrl& photo, const EditSettings& e) { writeEdit(places.editFile(photo), e); }
    void edit(const ProjectPhoto& p, const EditSettings& e) { edit(urlOf(p), e); }
    EditSettings mine(const ProjectPhoto& p) const { return storedEdit(places, urlOf(p)); }
};

}  // namespace k58::test
