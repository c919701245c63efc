/*
 * Checks the edit history kept on disk for a photo: how many steps outlast a save, what a damaged
 * file reads as, and where its bytes go when a save follows. The photos don't exist; the store
 * works from their URLs. Steps carry their number in the exposure, so an expected history is
 * written as a range of numbers. Tests write broken bodies straight to the store's file, then go
 * through load and save as the program would.
 */
#include "library/history_store.h"

#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "platform/damage_notice.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace fs = std::filesystem;
using namespace k58;

namespace {

// The counter goes into the folder, so two calls never share a history file while the name stays
// IMG.ARW, which the damage notice quotes.
QUrl freshPhoto(long long copy = 0) {
    static int n = 0;
    QUrl url = QUrl::fromLocalFile(QString("/history-test/%1/IMG.ARW").arg(++n));
    if (copy) url.setFragment(QString("copy-%1").arg(copy));
    return url;
}

EditSettings step(int i) {
    EditSettings s;
    s.exposure = i / 100.0;
    return s;
}

// Both ends are included: steps(16, 75) is 60 steps.
std::vector<EditSettings> steps(int from, int to) {
    std::vector<EditSettings> out;
    for (int i = from; i <= to; ++i) out.push_back(step(i));
    return out;
}

}  // namespace

TEST(HistoryStore, KeepsTheNewestSixtyStepsBesideTheEditFile) {
    const QUrl photo = freshPhoto();
    EXPECT_EQ(HistoryStore::file(photo).parent_path(), EditStore::file(photo).parent_path());
    EXPECT_EQ(HistoryStore::file(photo).filename().string(),
              EditStore::file(photo).stem().string() + ".history.json");
    // Of 75 steps the oldest 15 are dropped from the front, so the first one left is 16.
    HistoryStore::save(steps(1, 75), photo);
    EXPECT_EQ(HistoryStore::load(photo), steps(16, 75));
    // A save replaces the stored history; were it appended, the three steps would follow the
    // sixty.
    HistoryStore::save(steps(1, 3), photo);
    EXPECT_EQ(HistoryStore::load(photo), steps(1, 3));

    HistoryStore::save({}, photo);
    EXPECT_FALSE(fs::exists(HistoryStore::file(photo)));
    EXPECT_TRUE(HistoryStore::load(photo).empty());
    HistoryStore::save({}, photo);  // nothing there: nothing happens

    QUrl original = QUrl::fromLocalFile("/history-test/shared.ARW"), copy = original;
    copy.setFragment("copy-2");
    EXPECT_NE(HistoryStore::file(original), HistoryStore::file(copy));
}

TEST(HistoryStore, DamagedFilesAndSteps) {
    const QUrl photo = freshPhoto();
    struct Case { const char* body; std::vector<EditSettings> loads; };
    // A body that is no array loads as nothing, while in an array a bad element costs just itself:
    // the 7 goes and steps 1 and 3 stay.
    const std::vector<Case> cases = {
        {"{\"exposure\": 1}", {}},
        {"not json", {}},
        {"[{\"exposure\": 0.01, \"filmOn\": false}, 7, {\"exposure\": 0.03, \"filmOn\": false}]", {step(1), step(3)}},
        {"[{\"exposure\": 0.02, \"filmOn\": false, \"newerField\": true}]", {step(2)}},
        {"[{\"exposure\": \"bright\"}]", {}},
    };
    for (const auto& c : cases) {
        writeFileAtomically(HistoryStore::file(photo), c.body);
        EXPECT_EQ(HistoryStore::load(photo), c.loads) << c.body;
    }
}

// A step nested far deeper than any recipe would overflow the stack of every reader of it.
TEST(HistoryStore, AHistoryNestedTooDeepIsDamagedAndSetAsideBeforeASave) {
    const QUrl photo = freshPhoto();
    // The brackets balance, so depth alone makes this body damaged.
    const std::string deep = "[{\"exposure\": 0.01, \"masks\": " + std::string(100'000, '[') + std::string(100'000, ']') + "}]";
    writeFileAtomically(HistoryStore::file(photo), deep);
    std::vector<std::string> notices;
    setDamageListener([&](const std::string& s) { notices.push_back(s); });
    notices.clear();
    EXPECT_TRUE(HistoryStore::load(photo).empty());
    // The listener holds the local vector by reference, so it is taken off before that goes out of
    // scope.
    setDamageListener({});
    EXPECT_EQ(notices, std::vector<std::string>{"The edit history of \u201cIMG.ARW\u201d is damaged, so undo starts "
                                                "from its edit as it is."});
    HistoryStore::save(steps(1, 2), photo);
    fs::path aside = HistoryStore::file(photo);
    aside += " (damaged)";
    EXPECT_EQ(readFile(aside), deep);
    EXPECT_FALSE(EditSettings::decode(std::string(100'000, '{')));
}

TEST(HistoryStore, AFileThatIsNotAHistoryIsSetAsideBeforeASave) {
    for (const char* bad : {"{\"steps\": []}", "[{\"exposure\": 0.01}", "garbage"}) {
        const QUrl photo = freshPhoto();
        writeFileAtomically(HistoryStore::file(photo), bad);
        HistoryStore::save(steps(1, 2), photo);
        fs::path aside = HistoryStore::file(photo);
        aside += " (damaged)";
        EXPECT_EQ(readFile(aside), bad);
        EXPECT_EQ(HistoryStore::load(photo), steps(1, 2));
    }
}
