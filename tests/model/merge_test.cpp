// Merging the selected photos through the window model: which photos take part, what the
// user is told, where the result goes and what a late or stopped merge leaves.
#include "model_fixture.h"
#include "model/merge_model.h"
#include "library/photo_item.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"

#include "platform/codec.h"
#include "tools/merge.h"

#include <fstream>

using namespace k58;
using namespace k58::test;

namespace {

// The scheduler is driven by hand, so a test can look at the model between asking for a merge and
// letting it run.
class MergeModelTest : public ModelTest {
protected:
    // ModelTest starts without a model, and these tests open no fake photo that would make one, so
    // it is made here.
    MergeModelTest() { makeModel(); }
    // A grey photo file of the given brightness in the test folder.
    QUrl still(const std::string& name, float value) {
        WriteOptions o;
        o.format = ImageFormat::png;
        const auto path = dir / name;
        writeImage(greyImage({96, 64}, value), path, o);
        return photoURL(name);
    }
    // Replaces the whole photo list, in the given order. That order decides the targets and where
    // a result is inserted.
    void strip(const std::vector<QUrl>& urls) {
        std::vector<PhotoItem> items;
        for (const QUrl& u : urls) items.push_back({u});
        core_calls::setPhotos(*model, items);
    }
    std::vector<QUrl> listed() const {
        std::vector<QUrl> out;
        for (const auto& item : core_calls::photos(*model)) out.push_back(item.url);
        return out;
    }
};

}  // namespace

TEST_F(MergeModelTest, TooFewPhotosSaySelectThemFirst) {
    const QUrl a = still("a.png", 0.2f), b = still("b.png", 0.4f);
    QUrl copy = a;
    // A virtual copy has the address of its file plus a fragment. The selection below therefore
    // holds two addresses but one file, which is too few to merge.
    copy.setFragment("copy-1");
    strip({a, copy, b});
    struct Case {
        MergeKind kind;
        const char* toast;
    };
    core_calls::setSelection(*model, {a, copy});  // a photo and its virtual copy: one photo
    for (const Case& c : {Case{MergeKind::hdr, "Select the bracketed photos first (Ctrl-click in the strip)."},
                          Case{MergeKind::focus, "Select the bracketed photos first (Ctrl-click in the strip)."},
                          Case{MergeKind::panorama, "Select the overlapping photos first (Ctrl-click in the strip)."}}) {
        // The first two cases expect the same words, so without clearing the toast the second
        // could pass on the message left by the first.
        core_calls::setToast(*model, std::nullopt);
        core_calls::mergeModel(*model).merge(c.kind);
        EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>(c.toast));
        // A refused merge must not open its panel or show progress, not even for a moment before
        // the message.
        EXPECT_FALSE(core_calls::mergeModel(*model).showingMerge());
        EXPECT_FALSE(core_calls::mergeModel(*model).mergeProgress());
    }
}

TEST_F(MergeModelTest, TargetsAreTheSelectedStillsInStripOrder) {
    const QUrl a = still("a.png", 0.2f), b = still("b.png", 0.4f);
    const QUrl clip = photoURL("clip.mov");
    // The clip exists on disk, so it is left out for being a video and not for being missing.
    std::ofstream(dir / "clip.mov") << "not really";
    strip({b, clip, a});
    core_calls::setSelection(*model, {a, clip, b});
    // The selection names a first, but the strip has b before a, and the strip decides.
    EXPECT_EQ(core_calls::mergeModel(*model).mergeTargets(), (std::vector<QUrl>{b, a}));
    core_calls::mergeModel(*model).merge(MergeKind::hdr);
    // The scheduler has not run, so this is the message of the start. It counts the two targets,
    // not the three selected items.
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Merging 2 photos to HDR\u2026"));
}

TEST_F(MergeModelTest, TheResultJoinsTheStripAfterItsSourcesAndOpens) {
    const QUrl first = still("first.png", 0.5f), a = still("IMG_0412.png", 0.1f), b = still("IMG_0413.png", 0.4f),
               last = still("last.png", 0.5f);
    strip({first, a, b, last});
    // Selected in reverse on purpose: the result is still named after IMG_0412, the first source
    // in the strip, and placed behind IMG_0413, the last one.
    core_calls::setSelection(*model, {b, a});
    core_calls::mergeModel(*model).merge(MergeKind::hdr);
    EXPECT_EQ(core_calls::mergeModel(*model).showingMerge(), std::optional<MergeKind>(MergeKind::hdr));
    // Progress stands at 0 as soon as the merge is asked for, before any work has run.
    EXPECT_EQ(core_calls::mergeModel(*model).mergeProgress(), std::optional<double>(0.0));
    core_calls::mergeModel(*model).merge(MergeKind::panorama);  // one merge at a time
    // The kind is unchanged, so the second request was ignored and did not replace or queue behind
    // the first.
    EXPECT_EQ(core_calls::mergeModel(*model).showingMerge(), std::optional<MergeKind>(MergeKind::hdr));
    scheduler.settle();
    const QUrl made = photoURL("IMG_0412-HDR.tif");
    EXPECT_EQ(listed(), (std::vector<QUrl>{first, a, b, made, last}));
    EXPECT_EQ(core_calls::currentURL(*model), std::optional<QUrl>(made));
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Made IMG_0412-HDR.tif"));
    EXPECT_FALSE(core_calls::mergeModel(*model).showingMerge());
    EXPECT_FALSE(core_calls::mergeModel(*model).mergeProgress()) << "a report after the finish does not bring the progress back";
    EXPECT_TRUE(std::filesystem::exists(dir / "IMG_0412-HDR.tif"));
}

TEST_F(MergeModelTest, AFailedMergeSaysWhyAndChangesNothing) {
    const QUrl a = still("a.png", 0.2f);
    const QUrl broken = photoURL("broken.png");
    // The file is there but cannot be decoded, so the merge starts with two targets and fails
    // while reading the second.
    std::ofstream(dir / "broken.png") << "not a picture";
    strip({a, broken});
    core_calls::setSelection(*model, {a, broken});
    core_calls::mergeModel(*model).merge(MergeKind::focus);
    scheduler.settle();
    // The message names the file that failed, not the merge as a whole.
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("K-58 can't open \u201cbroken.png\u201d."));
    EXPECT_EQ(listed(), (std::vector<QUrl>{a, broken}));
    EXPECT_FALSE(core_calls::mergeModel(*model).showingMerge());
    // The name a focus merge would take from its first source: no output may be left behind by the
    // failure.
    EXPECT_FALSE(std::filesystem::exists(dir / "a-Stack.tif"));
}

TEST_F(MergeModelTest, AStoppedMergeWritesNothing) {
    const QUrl a = still("a.png", 0.2f), b = still("b.png", 0.4f);
    strip({a, b});
    core_calls::setSelection(*model, {a, b});
    core_calls::mergeModel(*model).merge(MergeKind::panorama);
    // Stopped while the work is still queued. Settling afterwards gives the merge its chance to
    // run, and it must neither write a file nor touch the strip.
    core_calls::mergeModel(*model).cancelMerge();
    scheduler.settle();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Stopped the merge; nothing was written."));
    EXPECT_EQ(listed(), (std::vector<QUrl>{a, b}));
    EXPECT_FALSE(core_calls::mergeModel(*model).mergeProgress());
    // The name a finished panorama would have had, built from the first source.
    EXPECT_FALSE(std::filesystem::exists(dir / "a-Pano.tif"));
}
