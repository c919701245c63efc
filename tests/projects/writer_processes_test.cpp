// Two people at one shared folder as two real processes, each with a support folder of its
// own: neither has typed a name (both go by "Me"), they post and edit at once, and one is
// killed in the middle of its writing.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <set>

#include "platform/files.h"
#include "project_fixture.h"
#include "projects/project_change.h"
#include "projects/project_identity.h"
#include "projects/shared_project.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace k58 {
namespace {

constexpr int kLimitMs = 120'000;

// One project_writer process on the folder, with its own support folder.
class Writer {
public:
    // `stops` is added to every exposure it edits.
    Writer(const fs::path& support, const fs::path& folder, const std::string& tag, int count,
           const std::string& name = {}, double stops = 0) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLFERN_SUPPORT", QString::fromStdString(support.string()));
        if (stops != 0) env.insert("PROJECT_WRITER_STOPS", QString::number(stops));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        QStringList args{"-k", "5", "150", K58_PROJECT_WRITER, QString::fromStdString(folder.string()),
                         QString::fromStdString(tag), QString::number(count)};
        if (!name.empty()) args << QString::fromStdString(name);
        process_.start("timeout", args);
    }
    ~Writer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Waits until it has said it posted `n` comments (or has ended).
    void waitForPosted(std::size_t n) {
        while (posted_.size() < n && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(1000);
            take();
        }
    }
    void kill() {
        // The writer runs under `timeout`, which leads its own process group: the group is
        // killed, or the writer would go on saving until its output pipe closed.
        ::kill(-pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(kLimitMs);
        take();
    }
    int finish() {
        EXPECT_TRUE(process_.waitForFinished(kLimitMs)) << "within the time limit";
        take();
        err_ += process_.readAllStandardError().toStdString();
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    const std::vector<std::string>& posted() const { return posted_; }
    const std::string& errors() const { return err_; }

private:
    void take() {
        out_ += process_.readAllStandardOutput().toStdString();
        std::size_t end;
        while ((end = out_.find('\n')) != std::string::npos) {
            std::string line = out_.substr(0, end);
            out_.erase(0, end + 1);
            if (line.rfind("posted ", 0) == 0) posted_.push_back(line.substr(7));
        }
    }
    QProcess process_;
    std::string out_, err_;
    std::vector<std::string> posted_;
};

struct WriterProcesses : ::testing::Test {
    test::TempDir shared, annSupport, bobSupport;
    ProjectFile file = test::projectOf(4);
    fs::path folder = shared / "Tee shoot.k58project";
    void SetUp() override { test::writeProject(folder, file); }

    std::multiset<std::string> commentTexts() {
        SharedProject reader(folder, file, "Reader");
        std::multiset<std::string> out;
        for (const auto& c : reader.comments()) out.insert(c.text);
        return out;
    }
    // Nothing anywhere was set aside as damaged, and no temporary was left in the folder.
    void expectNothingDamaged() {
        for (const fs::path& root : {folder, annSupport.path(), bobSupport.path()})
            for (auto& e : fs::recursive_directory_iterator(root)) {
                const std::string name = e.path().filename().string();
                EXPECT_EQ(name.find("(damaged)"), std::string::npos) << e.path();
                if (root == folder) {
                    EXPECT_NE(name.front(), '.') << e.path();
                }
            }
    }
};

TEST_F(WriterProcesses, TwoWritersWhoAreBothMeLoseNoComment) {
    constexpr int n = 300;
    {
        Writer ann(annSupport.path(), folder, "A", n), bob(bobSupport.path(), folder, "B", n);
        ASSERT_EQ(ann.finish(), 0) << ann.errors();
        ASSERT_EQ(bob.finish(), 0) << bob.errors();
    }
    const auto texts = commentTexts();
    EXPECT_EQ(texts.size(), std::size_t(2 * n));
    for (int i = 0; i < n; ++i)
        for (const char* tag : {"A", "B"}) EXPECT_EQ(texts.count(std::string(tag) + " " + std::to_string(i)), 1u) << tag << i;

    // Each wrote under its own id, and the others see it by the name it goes by.
    const std::string a = writerId(annSupport.path()), b = writerId(bobSupport.path());
    EXPECT_NE(a, b);
    EXPECT_FALSE(fs::exists(folder / "edits" / "Me"));
    EXPECT_FALSE(fs::exists(folder / "comments" / "Me.json"));
    SharedProject reader(folder, file, "Reader");
    EXPECT_EQ(reader.personName(a), "Me");
    EXPECT_EQ(reader.personName(b), "Me");
    // The last edit of each photo each of them made, with its marks, is theirs alone.
    for (std::size_t p = 0; p < file.photos.size(); ++p) {
        int last = -1;
        for (int i = 0; i < n; i += 5)
            if (std::size_t(i) % file.photos.size() == p) last = i;
        ASSERT_GE(last, 0);
        for (const std::string& key : {a, b}) {
            auto bytes = readFile(test::editOf(folder, key, file.photos[p].id));
            ASSERT_TRUE(bytes) << key;
            auto edit = decodePublishedEdit(*bytes);
            ASSERT_TRUE(edit && edit->marks);
            EXPECT_EQ(edit->settings.exposure, double(last) / 1000) << file.photos[p].name;
            EXPECT_EQ(edit->marks->rating, last % 6) << file.photos[p].name;
        }
    }
    expectNothingDamaged();
}

TEST_F(WriterProcesses, AWriterKilledMidSaveLeavesEveryFileWhole) {
    constexpr int n = 200;
    std::vector<std::string> annPosted;
    {
        Writer ann(annSupport.path(), folder, "A", 0), bob(bobSupport.path(), folder, "B", n);
        ann.waitForPosted(80);
        // Ann is writing all the time: the kill lands in a save or between two.
        ann.kill();
        annPosted = ann.posted();
        ASSERT_GE(annPosted.size(), 80u);
        ASSERT_EQ(bob.finish(), 0) << bob.errors();
    }
    const std::string a = writerId(annSupport.path());
    {
        // Ann starts again: the same id, her file taken up where it was.
        Writer again(annSupport.path(), folder, "A2", 20);
        ASSERT_EQ(again.finish(), 0) << again.errors();
    }
    EXPECT_EQ(writerId(annSupport.path()), a);
    const auto texts = commentTexts();
    for (const auto& t : annPosted) EXPECT_EQ(texts.count(t), 1u) << t << ": told as posted before the kill";
    for (int i = 0; i < n; ++i) EXPECT_EQ(texts.count("B " + std::to_string(i)), 1u) << i;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(texts.count("A2 " + std::to_string(i)), 1u) << i;
    // At most the one comment whose save the kill cut off is missing.
    EXPECT_LE(texts.size(), annPosted.size() + 1 + n + 20);
    std::set<std::string> files;
    for (auto& e : fs::directory_iterator(folder / "comments")) files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{a + ".json", writerId(bobSupport.path()) + ".json"}));
    for (const auto& key : {a, writerId(bobSupport.path())})
        for (const auto& photo : file.photos) {
            auto bytes = readFile(test::editOf(folder, key, photo.id));
            ASSERT_TRUE(bytes);
            EXPECT_TRUE(decodePublishedEdit(*bytes)) << key << " " << photo.name;
        }
    expectNothingDamaged();
}


// Ann's copy of the folder stops syncing (her sync service offline) while both go on posting
// and editing the same photos; when it syncs again each one's files reach the other's copy.
TEST_F(WriterProcesses, AWriterOfflineAndBackLosesNothingAndIsOfferedTheOthersEdits) {
    constexpr int n = 60;
    test::TempDir annCopy;
    const fs::path annFolder = annCopy / folder.filename();
    fs::copy(folder, annFolder, fs::copy_options::recursive);
    {
        Writer ann(annSupport.path(), annFolder, "A", n, {}, 0.5), bob(bobSupport.path(), folder, "B", n, {}, 1);
        ASSERT_EQ(ann.finish(), 0) << ann.errors();
        ASSERT_EQ(bob.finish(), 0) << bob.errors();
    }
    const std::string a = writerId(annSupport.path()), b = writerId(bobSupport.path());
    // Back online: the sync service brings each one's own files to the other copy.
    const auto bring = [](const fs::path& from, const fs::path& to, const std::string& key) {
        fs::copy(from / "edits" / key, to / "edits" / key, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const char* sub : {"comments", "people"})
            if (fs::exists(from / sub / (key + ".json")))
                fs::copy_file(from / sub / (key + ".json"), to / sub / (key + ".json"), fs::copy_options::overwrite_existing);
    };
    bring(annFolder, folder, a);
    bring(folder, annFolder, b);
    {
        // Both at the one folder again, at once.
        Writer ann(annSupport.path(), folder, "A2", 10, {}, 0.5), bob(bobSupport.path(), folder, "B2", 10, {}, 1);
        ASSERT_EQ(ann.finish(), 0) << ann.errors();
        ASSERT_EQ(bob.finish(), 0) << bob.errors();
    }
    const auto texts = commentTexts();
    for (const char* tag : {"A", "B"})
        for (int i = 0; i < n; ++i) EXPECT_EQ(texts.count(std::string(tag) + " " + std::to_string(i)), 1u) << tag << i;
    for (const char* tag : {"A2", "B2"})
        for (int i = 0; i < 10; ++i) EXPECT_EQ(texts.count(std::string(tag) + " " + std::to_string(i)), 1u) << tag << i;
    // Neither took the other's edit: each sees the other's as a change to take or ignore.
    for (const auto& [me, them] : {std::pair{a, b}, std::pair{b, a}}) {
        SharedProject mine(folder, file, "Me", me);
        const auto published = [&](const ProjectPhoto& photo) {
            auto bytes = readFile(test::editOf(folder, me, photo.id));
            return bytes ? decodePublishedEdit(*bytes).value_or(PublishedEdit{}) : PublishedEdit{};
        };
        std::set<std::string> offered;
        for (const auto& c : mine.changes(published, {})) {
            EXPECT_EQ(c.person, them);
            offered.insert(c.photo.id);
        }
        EXPECT_EQ(offered.size(), file.photos.size()) << me;
    }
    expectNothingDamaged();
}

}  // namespace
}  // namespace k58
