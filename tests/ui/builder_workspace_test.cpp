// The Looks workspace: the docked Lab, and the strip under it only while it is on and the
// window holds two or more photos.
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_workspace.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/edit/builder_workspace.h"
#include "ui/inspector/inspector.h"
#include "ui/lab/lab_window.h"
#include "ui/window/main_window.h"
#include "ui/window/header.h"
#include "model_fixture.h"
#include "model/library_model_calls.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace k58::test {
namespace {

// Drives the Looks workspace through model calls and reads back which widgets are visible. The
// first test holds the workspace widget alone and varies the photo count and the strip setting;
// the second puts it in a main window and switches between workspaces and the library grid. Most
// checks follow a model call directly, so the views must react within the call itself.
TEST(BuilderWorkspaceTest, TheStripShowsUnderTheLabWithTwoPhotosAndTheStripOn) {
    ensureApplication();
    TestModel t;
    ModelState& model = t.model;
    BuilderWorkspace workspace(model);
    workspace.resize(1200, 800);
    workspace.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(workspace.lab()->docked());
    // Replaces the whole photo list with n paths in the temporary folder. The files are not
    // created; only the number of items matters here.
    auto photos = [&](int n) {
        std::vector<PhotoItem> list;
        for (int i = 0; i < n; ++i) list.push_back({QUrl::fromLocalFile((t.dir / ("p" + std::to_string(i) + ".jpg")).c_str())});
        core_calls::setPhotos(model, list);
    };
    struct Case {
        int photos;
        bool strip;
        bool shown;
    };
    // Only two photos with the strip on show it. The last row comes straight after that one, so it
    // also checks that the strip is hidden again when the list empties.
    for (const Case& c : {Case{1, true, false}, Case{2, false, false}, Case{2, true, true}, Case{0, true, false}}) {
        photos(c.photos);
        core_calls::setShowStrip(model, c.strip);
        EXPECT_EQ(workspace.stripArea()->isVisibleTo(&workspace), c.shown) << c.photos << " " << c.strip;
    }
    photos(3);
    core_calls::setShowStrip(model, true);
    // The layout is applied through posted events, so they have to run before the Lab's height is
    // read.
    QCoreApplication::processEvents();
    EXPECT_GT(workspace.lab()->height(), 500) << "the Lab takes what the strip leaves";
}

TEST(BuilderWorkspaceTest, TheWindowShowsItUnderTheHeaderInTheLooksWorkspace) {
    ensureApplication();
    TestModel t;
    ModelState& model = t.model;
    core_calls::setPhotos(model, {{QUrl::fromLocalFile((t.dir / "a.jpg").c_str())}, {QUrl::fromLocalFile((t.dir / "b.jpg").c_str())}});
    MainWindow window(model);
    window.show();
    QCoreApplication::processEvents();
    // Nothing has chosen the Looks workspace yet, so the inspector is what the window starts with.
    EXPECT_FALSE(window.builderWorkspace()->isVisible());
    EXPECT_TRUE(window.inspector()->isVisible());
    core_calls::setPanelMode(model, Workspace::looks);
    EXPECT_TRUE(window.builderWorkspace()->isVisible());
    EXPECT_FALSE(window.inspector()->isVisible());
    EXPECT_TRUE(window.header()->isVisible());
    library_model_calls::setGridMode(model, true);  // the library grid is never the Lab
    EXPECT_FALSE(window.builderWorkspace()->isVisible());
    // The grid is left before the workspace changes, so the Lab being hidden next is due to the
    // edit workspace and not to the grid.
    library_model_calls::setGridMode(model, false);
    core_calls::setPanelMode(model, Workspace::edit);
    EXPECT_FALSE(window.builderWorkspace()->isVisible());
    EXPECT_TRUE(window.inspector()->isVisible());
}

}  // namespace
}  // namespace k58::test
