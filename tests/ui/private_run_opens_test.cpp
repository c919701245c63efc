// A private run (QUILLFERN_SUPPORT set) opens nothing outside itself: every way the window
// opens a file or a folder with the desktop, with the desktop's opener of files replaced by
// a browser whose source records what would have been opened.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QTextBrowser>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "looks/ingredient.h"
#include "looks/look_builder.h"
#include "model/lab_model.h"
#include "model/lightroom_model.h"
#include "model/projects_calls.h"
#include "model/retail_model.h"
#include "model_fixture.h"
#include "model/export_calls.h"
#include "platform/desktop_open.h"
#include "platform/files.h"
#include "projects/project_records.h"
#include "ui/controls/reveal.h"
#include "ui/sheets/project_sheet.h"
#include "ui_fixture.h"

namespace k58::test {
namespace {

namespace fs = std::filesystem;

// Records what the desktop was asked to open while it lives.
struct Opened {
    QTextBrowser browser;
    Opened() { QDesktopServices::setUrlHandler("file", &browser, "setSource"); }
    ~Opened() { QDesktopServices::unsetUrlHandler("file"); }
    std::string what() const { return browser.source().toLocalFile().toStdString(); }
};

TEST(PrivateRun, OpensNoFileNorFolderOutside) {
    ensureApplication();
    TestModel t;
    ASSERT_TRUE(isSupportRun());
    const fs::path folder = t.dir / "out";
    fs::create_directories(folder);

    // A project open, for its sheet's Show Folder.
    t.defaults.set("project.me", DefaultsValue(std::string("Me")));
    const fs::path project = t.dir / "Shoot.k58project";
    writeFileAtomically(project / "project.json", encodeProjectFile(ProjectFile{"Shoot", 1714555800, "Me", {}}));
    projects_calls::openProject(t.model, project);
    t.scheduler.settle();
    ASSERT_TRUE(projects_calls::project(t.model));
    ProjectSheet sheet(t.model);

    // The window's reveal, as the window installs it, for the Lab's look export.
    export_calls::revealFiles(t.model) = revealInFileManager;
    core_calls::labModel(t.model).builderFolderPanel = [&](const std::string&) { return std::optional<fs::path>(folder); };
    LookBuilder& lab = core_calls::labModel(t.model).builder();
    lab.start(LookStack("Dusk"), std::nullopt);
    lab.add(Ingredient::all().front());

    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"the desktop's opener", [&] { openWithDesktop(folder); }},
        {"the project sheet's Show Folder",
         [&] {
             for (QPushButton* b : sheet.findChildren<QPushButton*>())
                 if (b->text() == "Show Folder") b->click();
         }},
        {"the Lab's look export", [&] { lab.exportLook(LookBuilder::ExportKind::cubeFile); }},
        {"the Camera Raw folder's opener", [&] { core_calls::lightroomModel(t.model).openFolder(folder); }},
        {"the retailer export's folder", [&] { retailModel(t.model).revealFolder(folder); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Opened opened;
        c.run();
        t.scheduler.settle();
        QCoreApplication::processEvents();
        EXPECT_EQ(opened.what(), "");
    }
    EXPECT_TRUE(fs::exists(folder / "Dusk.cube")) << "the look was exported all the same";

    // Outside a private run the same opener does open: the recorder sees what it is asked.
    const std::string support = std::getenv("QUILLFERN_SUPPORT");
    ::unsetenv("QUILLFERN_SUPPORT");
    {
        Opened opened;
        openWithDesktop(folder);
        ::setenv("QUILLFERN_SUPPORT", support.c_str(), 1);
        EXPECT_EQ(opened.what(), folder.string());
    }
}

}  // namespace
}  // namespace k58::test
