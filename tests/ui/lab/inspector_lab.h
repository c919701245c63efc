#pragma once
// The Lab of an inspector test: the window model's LookBuilder on a wall clock the test moves
// by hand, started on a stack the test builds, and the names of its history steps. (Named
// apart from the model tests' Lab fixture, which the same test program also holds.)
#include <chrono>
#include "model/lab_model.h"
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>

#include "looks/look_builder.h"
#include "../model_fixture.h"
#include "../ui_fixture.h"

namespace k58::test {
// The looks tests' fixture of the same name is linked into this test program too: names of
// their own keep the two apart.
inline namespace window_lab {

struct InspectorLab {
    TestModel t;
    LookBuilder& builder;
    LookBuilder::WallClock::time_point now{std::chrono::seconds(1000)};

    InspectorLab() : builder((ensureApplication(), core_calls::labModel(t.model).builder())) {
        builder.setWallClock([this] { return now; });
        builder.start(LookStack("Test look"), std::nullopt);
    }
    void tick(double seconds) {
        now += std::chrono::duration_cast<LookBuilder::WallClock::duration>(std::chrono::duration<double>(seconds));
    }
    // Puts the layers (and groups) in place without a history step.
    void use(std::vector<LookLayer> layers, std::vector<LayerGroup> groups = {}) {
        LookStack s = builder.stack();
        s.layers = std::move(layers);
        s.groups = std::move(groups);
        builder.replaceStack(s);
    }
    const LookLayer* layer(const Uuid& id) const {
        for (const LookLayer& l : builder.stack().layers)
            if (l.id == id) return &l;
        return nullptr;
    }
    std::vector<std::string> steps() const {
        std::vector<std::string> names;
        for (const auto& s : builder.undoStack()) names.push_back(s.name);
        return names;
    }
};

// The titles of a menu's items, "-" for a separator, "[Section]" for a section heading.
inline std::vector<std::string> menuTitles(const QMenu* menu) {
    std::vector<std::string> titles;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) titles.push_back(a->text().isEmpty() ? "-" : "[" + a->text().toStdString() + "]");
        else titles.push_back(a->text().toStdString());
    }
    return titles;
}

inline QAction* menuItem(const QMenu* menu, const std::string& title) {
    for (QAction* a : menu->actions())
        if (a->text().toStdString() == title) return a;
    return nullptr;
}

}  // namespace window_lab
}  // namespace k58::test
