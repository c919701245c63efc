// The studio's shot-list and shared-project groups: a CSV read into a list, frames named and
// filed through the window's model (a raw and JPEG pair as one frame, a QR slate switching the
// shot), a reshoot mark; then a shoot shared as a project, a collaborator's edit and comment
// coming in, taking the edit, a reply, and the working copies standing in for missing files.
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>
#include <QUrl>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "library/offline_store.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "platform/codec.h"
#include "model/core_services.h"
#include "model/photos_model.h"
#include "model/projects_calls.h"
#include "platform/defaults_store.h"
#include "projects/shared_project.h"
#include "projects/shot_list_store.h"
#include "selftest/self_test.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;

QUrl urlOfProjects(const fs::path& file) { return QUrl::fromLocalFile(QString::fromStdString(file.string())); }

// A 64-pixel grey frame (0.4 in the working space) in that format; a failure is left to the
// checks that need the file.
void writeGrey(const fs::path& file, ImageFormat format) {
    WriteOptions o;
    o.format = format;
    try {
        writeImage(SelfTest::picture(64, 64, [](int, int) { return std::array<float, 3>{0.4f, 0.4f, 0.4f}; }), file, o);
    } catch (...) {
    }
}

// A QR code of the text, 14 pixels a module, on a white card 120 pixels wider on every side.
void writeSlate(const fs::path& file, const std::string& text) {
    // Margin 0 and size 0 × 0 give one matrix cell a module, which lets the loop below divide by
    // 14. The white card then serves as the quiet zone a reader needs, since 120 pixels is more
    // than 8 modules. A 21-module code makes side 294 and an image 534 pixels square.
    auto matrix = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(text, 0, 0);
    const int side = matrix.width() * 14;
    QImage image(side + 240, side + 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (matrix.get(x / 14, y / 14)) image.setPixel(x + 120, y + 120, qRgb(0, 0, 0));
    image.save(QString::fromStdString(file.string()), "JPEG", 92);
}

// Sorting lets a check compare with a fixed string whatever order the files came back in. An empty
// list gives an empty string.
std::string namesProjects(const std::vector<fs::path>& files, const std::string& between, bool sorted) {
    std::vector<std::string> list;
    for (const auto& f : files) list.push_back(f.filename().string());
    if (sorted) std::sort(list.begin(), list.end());
    std::string out;
    for (const auto& n : list) out += (out.empty() ? "" : between) + n;
    return out;
}

}  // namespace

// The steps lean on each other: a filing moves the list's current shot, and the next check expects
// the shot the last one left. Adding or reordering a filing shifts the names expected after it.
void SelfTest::shotListTests(ModelState& m, const fs::path& folder) {
    // The first row lists three angles and the second none, so the defaults passed below fill in
    // front and back: 3 + 2 = 5 shots, AB123 at indices 0 to 2 and CD456 at 3 and 4. The comma
    // inside the quotes must stay in the title.
    const std::string csv =
        "Style;Name;Colour;Angles\nAB123;\"Wool coat, long\";Navy;front|back|detail\nCD456;Shirt;White;\n";
    const auto shots = ShotListStore::shots(csv, {"front", "back"});
    check(shots.size() == 5 && shots[0].sku == "AB123" && shots[0].title == "Wool coat, long" &&
              shots[2].angle == "detail" && shots[3].sku == "CD456" && shots[4].angle == "back",
          "shot list: CSV with quotes and semicolons, several angles a row, default angles (" +
              std::to_string(shots.size()) + " shots)");
    if (shots.size() < 3) {
        check(false, "shot list: file names from the template ()");
        return;
    }
    ShotList list;
    list.name = "Studio test";
    list.shots = shots;
    list.current = shots[0].id;
    const std::string first = list.fileName(shots[0], 1);
    check(first == "AB123_Navy_front_01", "shot list: file names from the template (" + first + ")");
    projects_calls::setShotList(m, list);
    const fs::path tether = folder / "tether";
    std::error_code ec;
    fs::create_directories(tether, ec);
    writeGrey(tether / "DSC0001.jpg", ImageFormat::jpeg);
    writeGrey(tether / "DSC0001.tif", ImageFormat::tiff);
    writeGrey(tether / "DSC0002.jpg", ImageFormat::jpeg);
    const auto currentIs = [&m](const Shot& s) { return projects_calls::shotList(m) && projects_calls::shotList(m)->current == s.id; };

    // Both files take number 01 and differ only in extension, and the shot advances once for the
    // pair, from front to back, not once a file.
    const auto pair = projects_calls::fileToShotList(m, {tether / "DSC0001.jpg", tether / "DSC0001.tif"});
    const std::string pairNames = namesProjects(pair, ", ", true);
    check(pairNames == "AB123_Navy_front_01.jpg, AB123_Navy_front_01.tif" && currentIs(shots[1]),
          "shot list: a RAW+JPEG pair is filed under one name, then it moves on (" + pairNames + ")");
    const auto next = projects_calls::fileToShotList(m, {tether / "DSC0002.jpg"});
    const std::string nextName = namesProjects(next, "", false);
    check(nextName == "AB123_Navy_back_01.jpg" && currentIs(shots[2]),
          "shot list: the next frame goes to the next shot (" + nextName + ")");
    // The slate's text is exactly the second row's SKU. Its frame must keep the name DSC0003.jpg
    // and be noted in slateFrames, while the list jumps past AB123's detail shot, still unfiled.
    writeSlate(tether / "DSC0003.jpg", "CD456");
    const auto slate = projects_calls::fileToShotList(m, {tether / "DSC0003.jpg"});
    const Shot* now = projects_calls::shotList(m) ? projects_calls::shotList(m)->currentShot() : nullptr;
    check(now && now->sku == "CD456" && namesProjects(slate, "", false) == "DSC0003.jpg" && projects_calls::shotList(m)->slateFrames.size() == 1,
          "shot list: a slate with the SKU's QR code switches to that SKU and isn't filed");
    projects_calls::markReshoot(m, shots[0].id, true);
    // The reshoot flag is demanded only if the shot has files on record; with none, becoming
    // current again is enough.
    check(currentIs(shots[0]) && (projects_calls::shotList(m)->shots[0].files.empty() || projects_calls::shotList(m)->shots[0].reshoot),
          "shot list: marking a reshoot makes it the current shot again");
    projects_calls::setShotList(m, std::nullopt);
    core_calls::defaults(m).remove("shotlist.active");
}

// A coroutine that starts a piece of work in the model, then awaits a condition on its state
// before looking at the result. m and folder are held by reference across those waits, so the
// caller must keep both alive until the task ends.
Task SelfTest::projectTests(ModelState& m, const fs::path& folder) {
    const auto reference = value("--reference");
    if (!reference) co_return;
    // The groups after this one work on the photos the run opened with.
    const Shown before = shown(m);
    std::error_code ec;
    const fs::path shoot = folder / "shoot";
    fs::create_directories(shoot, ec);
    const fs::path p1 = shoot / "p1.jpg", p2 = shoot / "p2.jpg";
    fs::copy_file(*reference, p1, fs::copy_options::overwrite_existing, ec);
    fs::copy_file(*reference, p2, fs::copy_options::overwrite_existing, ec);
    // The edit is saved before the folder is opened, so it is already p1's own edit when the
    // project is made; the check for my edit file depends on it.
    EditSettings mine;
    mine.exposure = 0.2;
    EditStore::save(mine, urlOfProjects(p1));
    core_calls::photosModel(m).open({urlOfProjects(shoot)});
    co_await waitFor(30, [&m] { return core_calls::photos(m).size() == 2 && core_calls::hasPhoto(m) && !core_calls::isLoading(m); });
    const fs::path shared = folder / "Shared";
    fs::create_directories(shared, ec);
    projects_calls::createProject(m, "Test Shoot", shared, "Owner");
    co_await waitFor(60, [&m] { return !projects_calls::projectProgress(m) && projects_calls::project(m); });
    // What follows dereferences the project, so a failed creation is counted here and the group
    // leaves early, after putting the earlier photos back.
    if (!projects_calls::project(m)) {
        print("FAIL  shared project: made");
        ++failures;
        co_await reopen(m, before);
        co_return;
    }
    const auto project = projects_calls::project(m);
    const fs::path f = project->folder();
    // One id ties the steps together: it names the proxy and the edit files, marks the comment,
    // and later picks out the change and the visitor's photo.
    const std::string id = SharedProject::photoID(p1);
    check(fs::exists(f / "project.json", ec) && fs::exists(f / "proxies" / (id + ".heic"), ec) &&
              fs::exists(f / "edits" / project->myKey() / (id + ".json"), ec),
          "shared project: the folder has the photos' working copies and my edits");

    EditSettings hers;
    hers.exposure = 1.0;
    fs::create_directories(f / "edits" / "Ana", ec);
    // Plays the collaborator by writing straight into the shared folder. The unnamed stream is
    // destroyed at the end of the statement, which flushes and closes the file before the sync
    // reads it.
    std::ofstream(f / "edits" / "Ana" / (id + ".json"), std::ios::binary) << hers.json(true);
    try {
        // A second object on the same folder, under Ana's name, adds the comment, so the sync has
        // to bring it into the model. An exception here shows up as a failed check on her comment.
        SharedProject ana(f, project->file(), "Ana");
        ana.addComment(ProjectComment::make(id, "Ana", "Soften the shadow on the left?"));
    } catch (...) {
    }
    projects_calls::syncProject(m);
    co_await waitFor(30, [&m] { return !projects_calls::projectWorking(m); });
    // Kept as a copy, so it stays valid while takeChange alters the list it was found in.
    std::optional<ProjectChange> change;
    for (const auto& c : projects_calls::projectChanges(m))
        if (c.person == "Ana" && c.photo.id == id) {
            change = c;
            break;
        }
    bool herComment = false;
    for (const auto& c : projects_calls::projectComments(m)) herComment = herComment || c.author == "Ana";
    check(change && herComment, "shared project: a collaborator's edit and comment come in");
    if (change) {
        projects_calls::takeChange(m, *change);
        co_await waitFor(30, [&m] { return !projects_calls::projectWorking(m); });
    }
    std::optional<EditSettings> now;
    // The open photo's edit is read from the model and any other's from the store, because p1 may
    // or may not be the current photo here. Its exposure started at 0.2, so 1.0 is Ana's value.
    if (core_calls::currentURL(m) == urlOfProjects(p1)) now = core_calls::settings(m);
    else now = EditStore::load(urlOfProjects(p1));
    bool listed = false;
    for (const auto& c : projects_calls::projectChanges(m)) listed = listed || (c.photo.id == id && c.person == "Ana");
    check(now && now->exposure == 1.0 && !listed, "shared project: taking their edit makes it mine (and it's no longer listed)");

    // addProjectComment names no photo, so p1 is selected and loaded first.
    for (std::size_t i = 0; i < core_calls::photos(m).size(); ++i)
        if (core_calls::photos(m)[i].url == urlOfProjects(p1)) {
            core_calls::photosModel(m).select(int(i));
            break;
        }
    co_await waitFor(30, [&m] { return !core_calls::isLoading(m); });
    projects_calls::addProjectComment(m, "Done");
    co_await waitFor(30, [&m] { return !projects_calls::projectWorking(m); });
    bool reply = false;
    for (const auto& c : projects_calls::projectComments(m)) reply = reply || (c.author == "Owner" && c.text == "Done");
    check(reply, "shared project: replies are kept in my own comments file");

    // Describes the project as seen from a computer that lacks the original: the path is made up,
    // but the id is p1's, so the proxy already in the folder fits it.
    ProjectFile visitor{"x", projectNow(), "Owner", {ProjectPhoto{id, "p1.jpg", "/Volumes/Nowhere/p1.jpg"}}};
    const QUrl nowhere = QUrl::fromLocalFile(QStringLiteral("/Volumes/Nowhere/p1.jpg"));
    {
        SharedProject visiting(f, visitor, "Ana");
        visiting.installProxies(OfflineStore::directory());
    }
    check(OfflineStore::isOffline(nowhere), "shared project: without the originals, the working copies open instead");
    // installProxies was pointed at the offline store's own directory, not the test folder, so
    // what is kept there for this made-up path is deleted by hand.
    fs::remove(OfflineStore::picture(nowhere), ec);
    fs::remove(OfflineStore::thumbnailFile(nowhere), ec);
    fs::remove(OfflineStore::directory() / (OfflineStore::id(nowhere) + ".json"), ec);
    projects_calls::closeProject(m);
    co_await waitFor(30, [&m] { return !projects_calls::projectWorking(m); });
    co_await reopen(m, before);
}

}  // namespace k58
