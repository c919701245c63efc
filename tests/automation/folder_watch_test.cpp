#include "automation/folder_watch.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/name_text.h"
#include "support/photo_writer.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace k58 {
namespace {

using test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(FolderAction, ExportsNeverGoInsideTheWatchedFolder) {
    TempDir dir;
    fs::create_directories(dir / "drop/sub");
    fs::create_directories(dir / "dropbox");
    struct Case {
        fs::path inner, outer;
        bool inside;
    } cases[] = {
        {dir / "drop", dir / "drop", true},
        {dir / "drop/sub", dir / "drop", true},
        {dir / "drop/./sub/..", dir / "drop", true},
        {dir / "dropbox", dir / "drop", false},
        {dir.path(), dir / "drop", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Automation::isInside(c.inner, c.outer), c.inside) << c.inner;

    Automation::FolderAction action{dir / "drop", "Golden", std::string("Web"), dir / "drop/sub"};
    EXPECT_EQ(action.problem(), "Exports can't go inside the watched folder (they'd be picked up again).");
    EXPECT_THROW(Automation::installFolderAction(action, "/usr/bin/k58", dir / "autostart"), QuillfernError);
    action.out = dir / "dropbox";
    EXPECT_EQ(action.problem(), "");
    EXPECT_EQ(action.batchArguments({"/p/a.jpg"}),
              (std::vector<std::string>{"--apply-look", "Golden", "--export", "Web", "--out", (dir / "dropbox").string(),
                                        "/p/a.jpg"}));
    action.preset.reset();  // an export folder without a preset is left out
    EXPECT_EQ(action.batchArguments({}), (std::vector<std::string>{"--apply-look", "Golden"}));
}

// The arguments of an Exec line, read back as the desktop entry format says.
std::vector<std::string> execArguments(const std::string& value) {
    std::string unescaped;  // the value's own escapes first
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) unescaped += value[++i];
        else if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') unescaped += value[i++];
        else unescaped += value[i];
    }
    std::vector<std::string> args;
    for (std::size_t i = 0; i < unescaped.size();) {
        if (unescaped[i] == ' ') {
            ++i;
            continue;
        }
        EXPECT_EQ(unescaped[i], '"') << "every argument is quoted";
        std::string arg;
        for (++i; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            if (unescaped[i] == '\\') ++i;
            arg += unescaped[i];
        }
        ++i;
        args.push_back(arg);
    }
    return args;
}

TEST(FolderAction, AutostartEntryQuotesEveryArgument) {
    TempDir dir;
    const std::string look = "Gold \"en\" $HOME `x` 100% \\ back";
    Automation::FolderAction action{dir / "My drop", look, std::string("Web; rm -rf ~"), dir / "out"};
    const fs::path file = Automation::installFolderAction(action, "/opt/k 58/k58", dir / "autostart");
    EXPECT_EQ(file.parent_path(), dir / "autostart");
    EXPECT_EQ(file.filename().string().rfind("k58-folder-action-", 0), 0u);
    const std::string entry = *readFile(file);
    const auto at = entry.find("\nExec=");
    ASSERT_NE(at, std::string::npos) << entry;
    const std::string exec = entry.substr(at + 6, entry.find('\n', at + 6) - at - 6);
    EXPECT_EQ(execArguments(exec), (std::vector<std::string>{"/opt/k 58/k58", "--watch-folder", (dir / "My drop").string(),
                                                            "--apply-look", look, "--export", "Web; rm -rf ~", "--out",
                                                            (dir / "out").string()}));
    EXPECT_EQ(Automation::installFolderAction(action, "/opt/k 58/k58", dir / "autostart"), file)
        << "set up again: the same entry, replaced";

    action.look = "two\nlines";
    EXPECT_THROW(Automation::autostartEntry(action, "/usr/bin/k58"), QuillfernError);
}

TEST(FolderWatch, TakesAFileOnlyOnceItIsClosedAndOnlyPhotos) {
    TempDir dir;
    fs::create_directories(dir / "drop");
    ManualScheduler clock;
    Automation::FolderWatch watch(dir / "drop", clock, 150ms);
    // What the folder reported is read at once, then the clock moves on.
    const auto step = [&](std::chrono::milliseconds by) {
        watch.readEvents();
        clock.advance(by);
        watch.readEvents();
        return watch.takeSettled();
    };

    // Written in pieces and left open: not taken.
    const int fd = ::open((dir / "drop/slow.jpg").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::write(fd, "chunk", 5), 5);
        EXPECT_EQ(step(100ms), std::vector<fs::path>{});
    }
    writeFileAtomically(dir / "drop/notes.txt", "not a photo");
    writeFileAtomically(dir / "outside.jpg", "moved in");
    EXPECT_EQ(step(600ms), std::vector<fs::path>{}) << "nothing complete yet";
    EXPECT_EQ(watch.untilSettled(), std::nullopt);

    ::close(fd);
    EXPECT_EQ(step(100ms), std::vector<fs::path>{}) << "the group waits until nothing more arrives";
    fs::rename(dir / "outside.jpg", dir / "drop/moved.jpg");
    EXPECT_EQ(step(100ms), std::vector<fs::path>{}) << "a second file keeps the group open";
    EXPECT_EQ(watch.untilSettled(), 50ms);
    EXPECT_EQ(step(50ms), (std::vector<fs::path>{dir / "drop/slow.jpg", dir / "drop/moved.jpg"})) << "together, each once";
    EXPECT_EQ(step(1000ms), std::vector<fs::path>{});

    EXPECT_THROW(Automation::FolderWatch(dir / "missing", clock), QuillfernError);
    EXPECT_THROW(Automation::watchFolder(dir / "missing", [](auto) {}, {}), QuillfernError);
}

test::RunResult shell(const std::string& script, const std::vector<std::string>& args, int seconds = 120) {
    std::vector<std::string> all{"-c", script, "sh"};
    all.insert(all.end(), args.begin(), args.end());
    return test::runProgram("sh", all, seconds);
}

// The runner started as a folder action starts it, given the folder and export folder as
// its arguments; `photo` is copied to `arriving` once it watches, and it is stopped after
// its first batch.
test::RunResult runWatcher(const std::string& folder, const std::string& out, const fs::path& photo,
                           const fs::path& arriving, const fs::path& log) {
    const std::string script = R"(
exe="$1"; drop="$2"; out="$3"; photo="$4"; log="$5"; arriving="$6"
"$exe" --watch-folder "$drop" --apply-look golden --export web --out "$out" >"$log" 2>&1 &
runner=$!
for i in $(seq 1 100); do grep -q "Watching" "$log" && break; sleep 0.1; done
cp "$photo" "$arriving"
for i in $(seq 1 600); do grep -q "to 1 photo" "$log" && break; sleep 0.1; done
kill -TERM $runner
wait $runner
echo "runner=$?"
)";
    return shell(script, {K58_EXE, folder, out, photo.string(), log.string(), arriving.string()});
}

TEST(FolderWatch, APhotoDroppedIntoTheWatchedFolderIsGradedAndExportedOnce) {
    TempDir dir;
    fs::create_directories(dir / "drop");
    test::writeDatedJPEG(dir / "IMG_1.jpg", std::nullopt, 64, 48);
    const auto r = runWatcher((dir / "drop").string(), (dir / "out").string(), dir / "IMG_1.jpg", dir / "drop/IMG_1.jpg",
                              dir / "runner.log");
    const std::string log = readFile(dir / "runner.log").value_or("");
    ASSERT_EQ(r.status, 0) << r.out << r.err << log;
    EXPECT_NE(r.out.find("runner=0"), std::string::npos) << r.out << log;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "out")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"IMG_1.jpg"}) << "exported once: " << log;
    EXPECT_NE(log.find("Applied \u201cGolden Hour 400\u201d to 1 photo\n"), std::string::npos) << log;
    const auto edit = EditStore::load(QUrl::fromLocalFile(QString::fromStdString((dir / "drop/IMG_1.jpg").string())));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->lookID, "golden-hour-400");
}

// The runner watching dir/drop and exporting with "web" into dir/out while `steps` (shell
// lines, with $drop, $parts (dir/parts), $stage (dir/stage), $photo ($drop/IMG_1.jpg) and
// `until_exports N`, waiting until N exports were told) write into the folder as other
// programs do; stopped after them. Returns its log.
std::string watchWhile(const TempDir& dir, const std::string& steps) {
    for (const char* folder : {"drop", "parts", "stage"}) fs::create_directories(dir / folder);
    const std::string script = R"sh(
exe="$1"; drop="$2"; out="$3"; log="$4"; parts="$5"; stage="$6"; photo="$drop/IMG_1.jpg"
"$exe" --watch-folder "$drop" --apply-look golden --export web --out "$out" >"$log" 2>&1 &
runner=$!
for i in $(seq 1 100); do grep -q "Watching" "$log" && break; sleep 0.1; done
exports() { awk -v p="$out/" 'index($0, p) == 1 { n++ } END { print n + 0 }' "$log"; }
until_exports() { for i in $(seq 1 600); do [ "$(exports)" -ge "$1" ] && break; sleep 0.1; done; }
)sh" + steps + R"sh(
kill -TERM $runner
wait $runner
echo "runner=$?"
)sh";
    const auto r = shell(script, {K58_EXE, (dir / "drop").string(), (dir / "out").string(), (dir / "runner.log").string(),
                                  (dir / "parts").string(), (dir / "stage").string()});
    const std::string log = readFile(dir / "runner.log").value_or("");
    EXPECT_EQ(r.status, 0) << r.out << r.err << log;
    EXPECT_NE(r.out.find("runner=0"), std::string::npos) << r.out << log;
    return log;
}

std::vector<std::string> sortedNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether each export is of the photo it should be: the test's photos are wide or tall.
void expectShapes(const std::vector<std::pair<fs::path, bool>>& tall, const std::string& log) {
    for (const auto& [file, portrait] : tall) {
        const auto info = readImageInfo(file);
        ASSERT_TRUE(info) << file << log;
        EXPECT_EQ(info->storedSize.height > info->storedSize.width, portrait) << file << " is of its whole photo: " << log;
    }
}

// Another program writes a photo in several closes, each after the watch's wait: each half
// file, closed, looks to the watch as the whole one will. Then it closes the photo again without
// a change, writes another picture over it, again in two closes, and at last removes it and
// writes a third photo under its name.
TEST(FolderWatch, APhotoWrittenInSeveralClosesIsExportedWholeOnceAndAgainInPlaceWhenRewritten) {
    TempDir dir;
    fs::create_directories(dir / "parts");
    test::writeDatedJPEG(dir / "first.jpg", std::nullopt, 320, 240);
    test::writeDatedJPEG(dir / "second.jpg", std::nullopt, 240, 320);
    const std::string first = *readFile(dir / "first.jpg"), second = *readFile(dir / "second.jpg");
    // The pieces each close adds: a third, two thirds, the rest; then the new picture's halves.
    const std::vector<std::pair<std::string, std::string>> pieces{
        {"a1", first.substr(0, first.size() / 3)},
        {"a2", first.substr(first.size() / 3, first.size() / 3)},
        {"a3", first.substr(first.size() / 3 * 2)},
        {"b1", second.substr(0, second.size() / 2)},
        {"b2", second.substr(second.size() / 2)},
    };
    for (const auto& [name, bytes] : pieces) writeFileAtomically(dir / "parts" / name, bytes);
    const std::string log = watchWhile(dir, R"sh(
cat "$parts/a1" >"$photo"; sleep 1.2
cat "$parts/a2" >>"$photo"; sleep 1.2
cat "$parts/a3" >>"$photo"
until_exports 1
cp "$out/IMG_1.jpg" "$parts/exported-first.jpg"
: >>"$photo"; sleep 1.2
cat "$parts/b1" >"$photo"; sleep 1.2
cp "$out/IMG_1.jpg" "$parts/exported-while-rewritten.jpg"
cat "$parts/b2" >>"$photo"
until_exports 2
rm "$photo"; cat "$parts/a1" "$parts/a2" "$parts/a3" >"$photo"
until_exports 3
)sh");
    EXPECT_EQ(sortedNames(dir / "out"), (std::vector<std::string>{"IMG_1 2.jpg", "IMG_1.jpg"}))
        << "one export replaced in place, one for the photo after it, nothing left over: " << log;
    EXPECT_EQ(readFile(dir / "parts/exported-while-rewritten.jpg"), readFile(dir / "parts/exported-first.jpg"))
        << "the half rewritten photo leaves its earlier export as it was";
    expectShapes({{dir / "parts/exported-first.jpg", false}, {dir / "out/IMG_1.jpg", true}, {dir / "out/IMG_1 2.jpg", false}},
                 log);
    std::size_t told = 0;
    for (std::size_t at = 0; (at = log.find((dir / "out/IMG_1.jpg\n").string(), at)) != std::string::npos; ++at) ++told;
    EXPECT_EQ(told, 2u) << "each export told once, by its own name: " << log;
}

// Photos arriving together are handled together, each export going where its own photo's go;
// a half file among them is left for its next close and holds back no other.
TEST(FolderWatch, PhotosArrivingTogetherAreEachExportedOnceAsTheirOwn) {
    TempDir dir;
    fs::create_directories(dir / "parts");
    test::writeDatedJPEG(dir / "parts/wide.jpg", std::nullopt, 320, 240);
    test::writeDatedJPEG(dir / "parts/tall.jpg", std::nullopt, 240, 320);
    const std::string wide = *readFile(dir / "parts/wide.jpg");
    writeFileAtomically(dir / "parts/half", wide.substr(0, wide.size() / 2));
    writeFileAtomically(dir / "parts/rest", wide.substr(wide.size() / 2));
    const std::string log = watchWhile(dir, R"sh(
cp "$parts/wide.jpg" "$stage/A.jpg"; cp "$parts/tall.jpg" "$stage/B.jpg"
mv "$stage/A.jpg" "$stage/B.jpg" "$drop/"
until_exports 2
cp "$parts/tall.jpg" "$stage/D.jpg"; cp "$parts/half" "$stage/E.jpg"
mv "$stage/D.jpg" "$stage/E.jpg" "$drop/"
until_exports 3
sleep 1
cat "$parts/rest" >>"$drop/E.jpg"
until_exports 4
)sh");
    EXPECT_EQ(sortedNames(dir / "out"), (std::vector<std::string>{"A.jpg", "B.jpg", "D.jpg", "E.jpg"})) << log;
    EXPECT_NE(log.find("Applied \u201cGolden Hour 400\u201d to 2 photos\n"), std::string::npos) << "one batch for both: " << log;
    expectShapes({{dir / "out/A.jpg", false}, {dir / "out/B.jpg", true}, {dir / "out/D.jpg", true}, {dir / "out/E.jpg", false}},
                 log);
    for (const char* name : {"A.jpg", "B.jpg", "D.jpg", "E.jpg"})
        EXPECT_NE(log.find((dir / "out" / name).string() + "\n"), std::string::npos) << name << " told by its name: " << log;
}

// A folder whose name is not UTF-8 text (Latin-1, as a Windows share mounted as iso8859-1
// leaves it) gets a folder action as a UTF-8 one does: the entry stays UTF-8 text, naming
// the folder by its file URL, and the runner it starts watches that folder.
TEST(FolderWatch, AFolderWhoseNameIsNotUtf8IsWatchedThroughItsEntry) {
    for (const char* name : {"d\xE9p\xF4t", "d\xC3\xA9p\xC3\xB4t"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path drop = dir / name, out = dir / (std::string(name) + " out");
        fs::create_directories(drop);
        test::writeDatedJPEG(dir / "IMG_1.jpg", std::nullopt, 64, 48);
        const std::string entry = Automation::autostartEntry({drop, "golden", std::string("web"), out}, K58_EXE);
        EXPECT_TRUE(isValidUtf8(entry)) << entry;
        const auto at = entry.find("\nExec=");
        ASSERT_NE(at, std::string::npos) << entry;
        const std::vector<std::string> args = execArguments(entry.substr(at + 6, entry.find('\n', at + 6) - at - 6));
        ASSERT_EQ(args.size(), 9u) << entry;
        EXPECT_EQ(pathOfStoredText(args[2]), drop);
        EXPECT_EQ(pathOfStoredText(args[8]), out);
        if (isValidUtf8(drop.native())) { EXPECT_EQ(args[2], drop.string()) << "a plain path, as ever"; }
        const auto r = runWatcher(args[2], args[8], dir / "IMG_1.jpg", drop / "caf\xE9.jpg", dir / "runner.log");
        const std::string log = readFile(dir / "runner.log").value_or("");
        EXPECT_NE(r.out.find("runner=0"), std::string::npos) << r.out << log;
        EXPECT_TRUE(fs::is_regular_file(out / "caf\xE9.jpg")) << log;
        EXPECT_TRUE(EditStore::load(urlOfPath(drop / "caf\xE9.jpg"))) << log;
    }
}

}  // namespace
}  // namespace k58
