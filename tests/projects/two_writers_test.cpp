// Two people on one shared folder at the same time, and a folder filled the way sync services
// fill one.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/files.h"
#include "project_side.h"

namespace fs = std::filesystem;

namespace k58 {
namespace {

using test::editOf;
using test::exposed;
using test::Side;

// Workers on real threads, so each side's passes run while the other side writes; the test's
// thread is the main thread and runs what they post back.
class ThreadedScheduler : public Scheduler {
public:
    ~ThreadedScheduler() override {
        for (auto& t : threads_) t.join();
    }
    MonotonicClock::time_point now() const override { return MonotonicClock::time_point(); }
    void post(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            posts_.push_back(std::move(fn));
        }
        ready_.notify_all();
    }
    void detach(TaskPriority, std::function<void()> fn) override { threads_.emplace_back(std::move(fn)); }
    void after(Millis, std::function<void()>) override {}  // the sides are synced by hand

    // Runs what has been posted so far.
    void runPosted() {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(mutex_);
            now.swap(posts_);
        }
        for (auto& fn : now) fn();
    }
    // Waits for a post and runs the posts.
    void runNextPost() {
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return !posts_.empty(); });
        }
        runPosted();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> posts_;
    std::vector<std::thread> threads_;
};

void settle(ThreadedScheduler& scheduler, std::initializer_list<Side*> sides) {
    scheduler.runPosted();
    auto busy = [&] {
        for (Side* s : sides)
            if (s->sync.working()) return true;
        return false;
    };
    while (busy()) scheduler.runNextPost();
}

TEST(TwoWriters, EveryChangeOfBothSidesArrives) {
    test::TempDir shared;
    const fs::path folder = shared / "Spring.k58project";
    const ProjectFile file = test::projectOf(12);
    test::writeProject(folder, file);
    ThreadedScheduler scheduler;
    Side ann(scheduler, "Ann"), bob(scheduler, "Bob");
    ann.sync.open(folder);
    bob.sync.open(folder);
    settle(scheduler, {&ann, &bob});
    ASSERT_TRUE(ann.sync.project() && bob.sync.project());

    std::set<std::string> posted;
    int takes = 0;
    for (int i = 0; i < 200; ++i) {
        for (Side* side : {&ann, &bob}) {
            const bool isAnn = side == &ann;
            const std::string who = isAnn ? "Ann" : "Bob";
            // Ann edits photos 0-7 and Bob 4-11: 4-7 both edit.
            const auto& photo = file.photos[std::size_t((i * 5 + (isAnn ? 0 : 4)) % 8 + (isAnn ? 0 : 4))];
            switch (i % 4) {
                case 0:
                case 1: {
                    EditSettings e = exposed((isAnn ? 1 : -1) * (1 + i) / 100.0);
                    e.tint = i % 2 ? 3 : 0;
                    side->edit(photo, e);
                    break;
                }
                case 2: {
                    std::string text = who + " " + std::to_string(i);
                    side->sync.addComment(text, Side::urlOf(photo));
                    posted.insert(text);
                    break;
                }
                case 3:
                    if (!side->sync.changes().empty() && i % 8 == 3) {
                        side->sync.take(side->sync.changes().front());
                        ++takes;
                    }
                    break;
            }
            if (i % 3 == (isAnn ? 0 : 1)) side->sync.sync();  // a pass runs while the other side goes on
        }
        scheduler.runPosted();
    }
    settle(scheduler, {&ann, &bob});
    for (int round = 0; round < 2; ++round) {
        ann.sync.sync();
        bob.sync.sync();
        settle(scheduler, {&ann, &bob});
    }
    EXPECT_GT(takes, 0);
    int offeredCount = 0;
    for (Side* side : {&ann, &bob}) offeredCount += int(side->sync.changes().size());
    EXPECT_GT(offeredCount, 0) << "the sides end with edits of the other to take";

    for (const auto& photo : file.photos) {
        const EditSettings a = ann.mine(photo), b = bob.mine(photo);
        // Each side's folder holds its own latest edit; a photo it never touched, none.
        for (const Side* side : {&ann, &bob}) {
            const EditSettings own = side->mine(photo);
            auto published = readFile(editOf(folder, side->key(), photo.id));
            if (published) {
                EXPECT_EQ(EditSettings::decode(*published), own) << photo.name;
            } else {
                EXPECT_EQ(own, EditSettings()) << photo.name;
            }
        }
        auto offered = [&](const Side& side, const std::string& from) -> std::optional<EditSettings> {
            for (const auto& c : side.sync.changes())
                if (c.photo.id == photo.id && c.person == from) return c.settings;
            return std::nullopt;
        };
        // The other's latest edit is offered, unless it is mine already or I took it (and
        // may have changed mine since), or it holds nothing: they never touched the photo, or
        // theirs is the default recipe and mine is not. An older one never is.
        auto dealtWith = [&](const Side& side, const std::string& from) {
            const fs::path theirs = editOf(folder, from, photo.id);
            if (!fs::exists(theirs)) return true;
            if (EditSettings::decode(*readFile(theirs)) == EditSettings() && !(side.mine(photo) == EditSettings()))
                return true;
            auto seen = side.sync.seenDates();
            auto at = seen.find(from + "/" + photo.id);
            return at != seen.end() && at->second + 0.5 >= test::modified(theirs);
        };
        if (a == b) {
            EXPECT_FALSE(offered(ann, bob.key())) << photo.name;
            EXPECT_FALSE(offered(bob, ann.key())) << photo.name;
        } else {
            if (!dealtWith(ann, bob.key())) { EXPECT_EQ(offered(ann, bob.key()), b) << photo.name << ": Ann is offered Bob's latest"; }
            if (!dealtWith(bob, ann.key())) { EXPECT_EQ(offered(bob, ann.key()), a) << photo.name << ": Bob is offered Ann's latest"; }
        }
        if (auto o = offered(ann, bob.key())) { EXPECT_EQ(*o, b) << photo.name; }
        if (auto o = offered(bob, ann.key())) { EXPECT_EQ(*o, a) << photo.name; }
    }
    for (Side* side : {&ann, &bob}) {
        std::set<std::string> seen;
        for (const auto& c : side->sync.comments()) seen.insert(c.text);
        EXPECT_EQ(seen, posted) << "every comment of both, on both sides";
        EXPECT_EQ(side->sync.comments().size(), posted.size());
    }
    EXPECT_EQ(ann.sync.people(), std::vector<std::string>{"Bob"});
}

// ---- A sync service filling Ann's copy of the folder from Bob's ----

struct Delivery : ::testing::Test {
    ManualScheduler scheduler;
    test::TempDir annMachine, bobMachine;
    ProjectFile file = test::projectOf(3);
    fs::path annFolder = annMachine / "Spring.k58project";
    fs::path bobFolder = bobMachine / "Spring.k58project";
    std::unique_ptr<Side> ann;
    std::unique_ptr<SharedProject> bob;

    void SetUp() override {
        test::writeProject(annFolder, file);
        test::writeProject(bobFolder, file);
        ann = std::make_unique<Side>(scheduler, "Ann");
        ann->sync.open(annFolder);
        scheduler.settle();
        bob = std::make_unique<SharedProject>(bobFolder, file, "Bob");
    }
    void sync() {
        ann->sync.sync();
        scheduler.settle();
    }
    // As Syncthing and Nextcloud deliver: a hidden temporary, written in pieces, then renamed.
    void deliver(const std::string& relative, const std::string& as = "") {
        const fs::path to = annFolder / (as.empty() ? relative : as);
        const std::string bytes = *readFile(bobFolder / relative);
        fs::create_directories(to.parent_path());
        const fs::path temporary = to.parent_path() / (".syncthing." + to.filename().string() + ".tmp");
        writeFileAtomically(temporary, bytes.substr(0, bytes.size() / 2));
        sync();  // the half-written temporary is never read
        writeFileAtomically(temporary, bytes);
        fs::rename(temporary, to);
    }
    std::string edit(int i) const { return "edits/Bob/" + file.photos[std::size_t(i)].id + ".json"; }
};

TEST_F(Delivery, TemporaryNamesAndLateFiles) {
    bob->publish(exposed(1), file.photos[0]);
    bob->publish(exposed(2), file.photos[1]);
    deliver(edit(1));  // out of order
    EXPECT_TRUE(ann->sync.changes().empty()) << "nothing before the rename";
    sync();
    ASSERT_EQ(ann->sync.changes().size(), 1u);
    EXPECT_EQ(ann->sync.changes()[0].settings, exposed(2));
    deliver(edit(0));  // late
    sync();
    EXPECT_EQ(ann->sync.changes().size(), 2u);

    bob->addComment(ProjectComment::make(file.photos[0].id, "Bob", "Lift the shadows"));
    deliver("comments/Bob.json");
    sync();
    ASSERT_EQ(ann->sync.comments().size(), 1u);
    EXPECT_EQ(ann->sync.comments()[0].text, "Lift the shadows");
}

TEST_F(Delivery, AFileWrittenInPlaceIsReadOnlyWhole) {
    bob->publish(exposed(3), file.photos[2]);
    const std::string bytes = *readFile(bobFolder / edit(2));
    fs::create_directories((annFolder / edit(2)).parent_path());
    writeFileAtomically(annFolder / edit(2), bytes.substr(0, bytes.size() - 7));  // a network share mid-copy
    sync();
    EXPECT_TRUE(ann->sync.changes().empty());
    writeFileAtomically(annFolder / edit(2), bytes);
    sync();
    ASSERT_EQ(ann->sync.changes().size(), 1u);
    EXPECT_EQ(ann->sync.changes()[0].settings, exposed(3));
}

TEST_F(Delivery, ConflictCopiesAreMergedNotIgnored) {
    auto first = ProjectComment::make(file.photos[0].id, "Bob", "first");
    bob->addComment(first);
    deliver("comments/Bob.json");
    // Bob's laptop wrote his file too: the service keeps its version beside.
    auto laptop = ProjectComment::make(file.photos[1].id, "Bob", "from the laptop");
    writeFileAtomically(bobMachine / "laptop.json", encodeComments({first, laptop}));
    fs::copy_file(bobMachine / "laptop.json", annFolder / "comments/Bob.sync-conflict-20240501-093000-LAPTOP.json");
    bob->publish(exposed(1), file.photos[0]);
    deliver(edit(0));
    test::writeEdit(annFolder / "edits/Bob" / (file.photos[0].id + " (conflicted copy 2024-05-01 093000).json"), exposed(3));
    sync();
    std::set<std::string> texts;
    for (const auto& c : ann->sync.comments()) texts.insert(c.text);
    EXPECT_EQ(texts, (std::set<std::string>{"first", "from the laptop"}));
    EXPECT_EQ(ann->sync.comments().size(), 2u) << "a comment in both copies counts once";
    std::set<double> offered;
    for (const auto& c : ann->sync.changes()) offered.insert(c.settings.exposure);
    EXPECT_EQ(offered, (std::set<double>{1, 3}));
}

}  // namespace
}  // namespace k58
