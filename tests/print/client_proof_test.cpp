/*
 * Checks the rules that decide which photos go into a proof sheet or a print job, and the line
 * that counts them. A strip of made-up URLs stands for the open folder, and the functions get it
 * together with a selection and either the visible indexes or the open photo. No picture is
 * opened, so the paths need not exist.
 */
#include "print/client_proof.h"

#include <gtest/gtest.h>

#include "support/file_url.h"

using namespace k58;
using k58::test::urlOf;

namespace client_proof_test {
namespace {

std::vector<PhotoItem> strip(const std::vector<std::string>& names) {
    std::vector<PhotoItem> out;
    for (const auto& n : names) out.push_back({urlOf("/photos/" + n)});
    return out;
}

// Builds the URL the same way as strip does, so that the two compare equal.
QUrl at(const std::string& name) { return urlOf("/photos/" + name); }

}  // namespace

TEST(ClientProof, OptionsStartAtTheirDefaults) {
    const ProofOptions o;
    EXPECT_EQ(o.title, "Contact sheet");
    EXPECT_EQ(o.columns, 4);
    EXPECT_FALSE(o.letter);
    EXPECT_TRUE(o.names);
    EXPECT_FALSE(o.ratings);
    EXPECT_EQ(o.watermark, "");
}

TEST(ClientProof, WhichPhotosAProofHolds) {
    const auto photos = strip({"a.jpg", "b.CR3", "clip.MOV", "c.png", "d.xyz", "e.mp4"});
    struct Case {
        const char* what;
        std::set<QUrl> selection;
        // Indexes into photos, and their order counts: {3, 0} without a selection gives c.png
        // before a.jpg.
        std::vector<int> visible;
        std::vector<QUrl> expected;
    };
    // A single selected photo doesn't count as a selection, so everything visible is taken. With
    // several, the visible list is ignored: a.jpg is taken though only index 3 is shown.
    const Case cases[] = {
        {"nothing shown", {}, {}, {}},
        {"one selected: everything shown, clips left out", {at("c.png")}, {0, 1, 2, 3, 4, 5},
         {at("a.jpg"), at("b.CR3"), at("c.png"), at("d.xyz")}},
        {"the filter applies without a selection", {}, {3, 0}, {at("c.png"), at("a.jpg")}},
        {"a selection in strip order, hidden ones too, strangers left out",
         {at("c.png"), at("a.jpg"), at("clip.MOV"), at("elsewhere.jpg")}, {3}, {at("a.jpg"), at("c.png")}},
    };
    for (const Case& c : cases) EXPECT_EQ(proofURLs(photos, c.selection, c.visible), c.expected) << c.what;
    EXPECT_TRUE(isClip(urlOf("/x/CLIP.mov", 2)));
    EXPECT_FALSE(isClip(urlOf("/x/photo.jpg")));
}

TEST(ClientProof, WhichPhotosAPrintJobPrints) {
    const auto photos = strip({"a.jpg", "b.jpg", "movie.mov", "c.jpg"});
    struct Case {
        const char* what;
        std::set<QUrl> selection;
        std::optional<QUrl> current;
        std::vector<QUrl> expected;
    };
    // Clips are dropped before the stills are counted. Three selected with one clip leave two
    // stills, which are printed; a still and a clip leave one, so the open photo is printed
    // instead.
    const Case cases[] = {
        {"two stills of three selected, in strip order", {at("c.jpg"), at("movie.mov"), at("a.jpg")}, at("b.jpg"),
         {at("a.jpg"), at("c.jpg")}},
        {"one selected: the open photo", {at("a.jpg")}, at("b.jpg"), {at("b.jpg")}},
        {"a still and a clip: the open photo", {at("a.jpg"), at("movie.mov")}, at("c.jpg"), {at("c.jpg")}},
        {"nothing selected or open", {}, std::nullopt, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(printTargets(photos, c.selection, c.current), c.expected) << c.what;
}

TEST(ClientProof, TheProofSheetsCountLine) {
    // The second number is the size of the selection, and one selected photo still reads as
    // everything shown.
    EXPECT_EQ(proofCountLine(40, 1), "40 photos (everything shown)");
    EXPECT_EQ(proofCountLine(3, 3), "3 photos (the selection)");
    EXPECT_EQ(proofCountLine(1, 0), "1 photo (everything shown)");
    EXPECT_EQ(proofCountLine(0, 2), "0 photos (the selection)") << "two selected clips";
}
}  // namespace client_proof_test
