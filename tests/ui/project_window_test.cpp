// A shared project through the window's own widgets: my name asked once before the project
// opens, a project folder dropped on the window or named on the command line opens the
// project, and the project sheet tells two people of one name apart and takes a change with
// its marks.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "edit/edit_store.h"
#include "library/library_source.h"
#include "library/photo_item.h"
#include "model/catalogue_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_list_set.h"
#include "model/photos_model.h"
#include "model/projects_model.h"
#include "model/sheets_model.h"
#include "model_fixture.h"
#include "model/library_model_calls.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "projects/project_change.h"
#include "projects/shared_project.h"
#include "ui/commands/commands.h"
#include "ui/sheets/project_name_sheet.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/sheets/project_sheet.h"
#include "ui/window/window_reactions.h"
#include "ui_fixture.h"

using namespace k58;
using namespace k58::test;

namespace fs = std::filesystem;

namespace {

// The identity given to the second person in the sheet test. People are told apart by this and not
// by name, since both are called Me there.
constexpr const char* kOther = "0123456789abcdef0123456789abcdef";

// A project folder of two photos that are on this machine.
struct ProjectFolder {
    ProjectFile file;
    fs::path folder;
    // Builds the folder in the order its parts depend on each other: the photo files, then their
    // records, then project.json, written last so that it lists both photos. The project folder
    // lies beside the shoot folder, not around it.
    explicit ProjectFolder(const fs::path& in) {
        fs::create_directories(in / "shoot");
        file = ProjectFile{"Tee shoot", 1714555800, "Owner", {}};
        for (const char* name : {"front.jpg", "back.jpg"}) {
            const fs::path photo = in / "shoot" / name;
            // The content is just the file's name, not a picture, so tests may use these photos
            // for edits, marks and comments but not for decoding. The file is written before
            // photoID() is asked about its path.
            writeFileAtomically(photo, name);
            file.photos.push_back({SharedProject::photoID(photo), name, photo.string()});
        }
        folder = in / "Tee shoot.k58project";
        writeFileAtomically(folder / "project.json", encodeProjectFile(file));
    }
    // Takes the path from the project's own record, so it matches what the project looks for: 0 is
    // front.jpg and 1 is back.jpg. The index is not checked.
    QUrl url(int i) const { return QUrl::fromLocalFile(QString::fromStdString(file.photos[std::size_t(i)].original)); }
};

// Finds the widgets below a parent that carry exactly this text and have not been hidden. W can be
// any widget type with a text() method.
template <class W>
std::vector<W*> shown(QWidget* in, const QString& text) {
    // Rows a rebuild adds are shown by a queued call, and those it let go are deleted later.
    QCoreApplication::processEvents();
    // Deletions put off with deleteLater() are not sure to run in a plain processEvents(), so they
    // are sent here for all objects. Old rows would otherwise still be found beside their
    // replacements and double the counts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<W*> out;
    for (W* w : in->findChildren<W*>())
        if (w->text() == text && !w->isHidden()) out.push_back(w);
    return out;
}

}  // namespace

TEST(ProjectWindow, MyNameIsAskedOnceBeforeTheProjectOpens) {
    ensureApplication();
    TestModel t;
    ProjectFolder p(t.dir.path());
    core_calls::projectsModel(t.model).requestOpenProject(p.folder);
    t.scheduler.settle();
    // The request stops at the question of the name: the model keeps the naming state and opens no
    // project until it is answered.
    ASSERT_TRUE(core_calls::sheetsModel(t.model).namingForProject());
    EXPECT_FALSE(core_calls::projectsModel(t.model).project());
    ProjectNameSheet sheet(t.model);
    sheet.show();
    EXPECT_FALSE(sheet.openButton()->isEnabled());
    QTest::keyClicks(sheet.nameField(), "  ");
    EXPECT_FALSE(sheet.openButton()->isEnabled()) << "spaces are no name";
    // The two spaces typed before stay in the field, so it now holds them followed by Bea. The
    // name checked below is plain Bea, which shows that the ends are trimmed.
    QTest::keyClicks(sheet.nameField(), "Bea");
    ASSERT_TRUE(sheet.openButton()->isEnabled());
    QTest::mouseClick(sheet.openButton(), Qt::LeftButton);
    t.scheduler.settle();
    ASSERT_TRUE(core_calls::projectsModel(t.model).project());
    EXPECT_EQ(core_calls::projectsModel(t.model).project()->me(), "Bea");
    // The stored name is what lets the second request further down go ahead without asking.
    EXPECT_EQ(t.defaults.text("project.me"), std::optional<std::string>("Bea"));
    EXPECT_FALSE(core_calls::sheetsModel(t.model).namingForProject());

    // The project is closed first, so that the second request has to open it again and the last
    // check cannot pass on the one still open.
    core_calls::projectsModel(t.model).closeProject();
    t.scheduler.settle();
    core_calls::projectsModel(t.model).requestOpenProject(p.folder);
    t.scheduler.settle();
    EXPECT_FALSE(core_calls::sheetsModel(t.model).namingForProject()) << "once";
    EXPECT_TRUE(core_calls::projectsModel(t.model).project());
}

TEST(ProjectWindow, OpenProjectAsksMyNameBeforeOpening) {
    ensureApplication();
    TestModel t;
    ProjectFolder p(t.dir.path());
    // folderPanel() gives a reference to a function shared by the whole process, so the old one is
    // kept and put back for later tests. It can be put back right after the command, because the
    // panel is asked during the action itself, before settle().
    const FolderPanel before = folderPanel();
    folderPanel() = [&p](QWidget*, const QString&, const QString&) { return std::optional<fs::path>(p.folder); };
    command("studio.openProject").action(MenuState{t.model});
    folderPanel() = before;
    t.scheduler.settle();
    // The naming state holds the folder that is waiting, so the answer to the name question knows
    // which project to open.
    EXPECT_EQ(core_calls::sheetsModel(t.model).namingForProject(), std::optional<std::string>(p.folder.string()));
    EXPECT_FALSE(core_calls::projectsModel(t.model).project());
}

TEST(ProjectWindow, AProjectFolderDroppedOnTheWindowOpensTheProject) {
    ensureApplication();
    TestModel t;
    // With a name already stored the drop can go straight through to opening, without stopping to
    // ask for one.
    t.defaults.set("project.me", DefaultsValue(std::string("Bea")));
    ProjectFolder p(t.dir.path());
    QWidget window;
    WindowReactions reactions(t.model, &window);
    window.resize(200, 200);
    window.show();
    QCoreApplication::processEvents();
    // The events only point to this data, so it must live until both have been delivered.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(p.folder.string()))});
    // A drop goes to the widget that took the drag as it entered.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    // The drop is accepted at once, while the project is opened only when the scheduler runs.
    EXPECT_TRUE(drop.isAccepted());
    t.scheduler.settle();
    // Prints the message the window showed, if there is one, as the likely reason when the project
    // did not open.
    ASSERT_TRUE(core_calls::projectsModel(t.model).project()) << core_calls::toast(t.model).value_or("");
    EXPECT_EQ(core_calls::projectsModel(t.model).project()->folder(), p.folder);
    ASSERT_TRUE(library_model_calls::librarySource(t.model));
    EXPECT_EQ(library_model_calls::librarySource(t.model)->title(), "Project: Tee shoot");
}

TEST(ProjectWindow, TheSheetTellsTwoPeopleOfOneNameApartAndTakesAChangeWithItsMarks) {
    ensureApplication();
    TestModel t;
    t.defaults.set("project.me", DefaultsValue(std::string("Me")));
    ProjectFolder p(t.dir.path());
    core_calls::setPhotos(t.model, {PhotoItem{p.url(0)}, PhotoItem{p.url(1)}});
    // Somebody else who never typed a name either.
    SharedProject other(p.folder, p.file, "Me", kOther);
    other.announce();
    EditSettings theirs;
    theirs.vibrance = 100;
    // The 5 and the keyword tee are the marks that must arrive in the catalogue along with the
    // vibrance of 100.
    other.publish(PublishedEdit{theirs, ProjectMarks{5, 0, "", {"tee"}}}, p.file.photos[0]);
    other.addComment(ProjectComment::make(p.file.photos[0].id, "Me", "Brighter?"));
    core_calls::projectsModel(t.model).openProject(p.folder);
    t.scheduler.settle();
    ASSERT_TRUE(core_calls::projectsModel(t.model).project());
    // Makes front.jpg the open photo. My comment then joins theirs on that photo, and the edit
    // taken later shows in the current settings.
    core_calls::photosModel(t.model).select(0);
    t.scheduler.settle();
    core_calls::projectsModel(t.model).addProjectComment("Yes");
    t.scheduler.settle();
    ASSERT_EQ(core_calls::projectsModel(t.model).projectComments().size(), 2u);

    ProjectSheet sheet(t.model);
    sheet.show();
    t.scheduler.settle();
    EXPECT_EQ(shown<QLabel>(sheet.commentsBox(), "Me").size(), 2u) << "both go by Me";
    ASSERT_EQ(shown<QPushButton>(sheet.commentsBox(), "Done").size(), 1u) << "only my own comment is mine to resolve";
    ASSERT_EQ(shown<QLabel>(sheet.changesBox(), "front.jpg").size(), 1u);
    EXPECT_EQ(shown<QLabel>(sheet.changesBox(), "Me").size(), 1u) << "the change is theirs, shown by their name";
    auto take = shown<QPushButton>(sheet.changesBox(), "Take Theirs");
    ASSERT_EQ(take.size(), 1u);
    // Taking the change copies the edit and its marks together: the settings and the catalogue are
    // checked separately below, and the sheet must then list nothing new.
    QTest::mouseClick(take[0], Qt::LeftButton);
    t.scheduler.settle();
    EXPECT_EQ(core_calls::settings(t.model).vibrance, 100) << "the open photo takes their edit";
    EXPECT_EQ(core_calls::catalogueModel(t.model).meta(p.url(0)).rating, 5);
    EXPECT_EQ(core_calls::catalogueModel(t.model).meta(p.url(0)).keywords, std::vector<std::string>{"tee"});
    EXPECT_EQ(shown<QLabel>(sheet.changesBox(), "Nothing new.").size(), 1u);
}

TEST(ProjectWindow, AProjectFolderNamedOnTheCommandLineOpensTheProject) {
    ensureApplication();
    TempDir dir;
    ProjectFolder p(dir.path());
    // The child's defaults, where the test run keeps them: my name given already.
    const fs::path defaultsFile = fs::path(std::getenv("QUILLFERN_SUPPORT")) / "defaults.json";
    {
        // The inner block ends this store before the child starts, so the two processes do not
        // hold the same file open through their own stores at once.
        DefaultsStore d(defaultsFile);
        d.set("project.me", DefaultsValue(std::string("Bea")));
    }
    const std::string png = (dir / "shot.png").string();
    auto r = runK58({"--snapshot", png, "--quit", "--wait", "3", p.folder.string()}, 90);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // A new store is made after the child has ended, so that it reads what the child left in the
    // file.
    DefaultsStore after(defaultsFile);
    EXPECT_EQ(after.text("project.last"), std::optional<std::string>(p.folder.string())) << r.err;
    bool announced = false;
    // With an error code a missing people folder gives an empty loop, not an exception, and the
    // check below fails with its own message.
    std::error_code ec;
    // Any file in the folder will do, because the test does not know under which name the child
    // announced itself. The content must match to the byte, line breaks included, and once a match
    // is found no more files are read.
    for (auto& e : fs::directory_iterator(p.folder / "people", ec)) announced = announced || *readFile(e.path()) == "{\n  \"name\": \"Bea\"\n}\n";
    EXPECT_TRUE(announced) << "the project was opened under my name";
}
