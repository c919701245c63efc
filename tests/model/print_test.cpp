// Client proofs and soft proofing through the window model: what each action asks, writes
// and says, what a failure or a stop leaves, and the proofed preview. (Printing and the
// contact sheet's text need a GUI application: tests/ui/print_sheets_test.cpp.)
#include "model_fixture.h"

#include "model/export_model.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_display.h"
#include "model/core_calls_requests.h"
#include "model/print_model.h"
#include "model/render_model.h"
#include "model/studio_model.h"
#include "model/export_calls.h"
#include "platform/codec.h"
#include "engine/histogram.h"
#include "model/model_requests.h"

#include <cstdlib>
#include <fstream>

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace print_test {
namespace {

// Ghostscript's CMYK press profile (a Debian package's); empty when it is not installed.
fs::path pressProfile() {
    // Callers skip when the path comes back empty. Some look it up only partway through, so that
    // their checks that need no profile run on every machine.
    const fs::path p = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    return fs::exists(p) ? p : fs::path();
}

class PrintModelTest : public ModelTest {
protected:
    PrintModelTest() {
        // The profile folders of this test alone: nothing of the machine's is listed.
        fs::create_directories(dir / "data");
        // All three variables are set before makeModel(), so the model finds this test's folders
        // from its first look. The last argument, 1, replaces values already there; the variables
        // belong to the process, so each fixture sets them again for its own folder.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (dir / "data").c_str(), 1);
        setenv("HOME", dir.path().c_str(), 1);
        makeModel();
        // Takes the place of showing files to the user and only records them. Each call replaces
        // the list, so `revealed` holds what the latest call was given.
        core_calls::exportModel(*model).revealFiles = [this](const std::vector<fs::path>& files) { revealed = files; };
    }
    // Writes a flat grey PNG and returns its address. It does not put the photo in the model's
    // list; strip() does that.
    QUrl still(const std::string& name, float value) {
        WriteOptions o;
        o.format = ImageFormat::png;
        writeImage(greyImage({96, 64}, value), dir / name, o);
        return photoURL(name);
    }
    // Replaces the list without selecting anything. A test that needs an open photo sets the index
    // itself.
    void strip(const std::vector<QUrl>& urls) {
        std::vector<PhotoItem> items;
        for (const QUrl& u : urls) items.push_back({u});
        core_calls::setPhotos(*model, items);
    }
    std::vector<fs::path> revealed;
};

TEST_F(PrintModelTest, SoftProofingTurnsOnOnlyWithAPrinterProfile) {
    openFakePhoto({96, 64});
    // The data folder made by the fixture is empty, so there is no profile to proof with and the
    // toggle has to refuse.
    core_calls::printModel(*model).toggleProof();
    EXPECT_FALSE(core_calls::studioModel(*model).proofing());
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("No printer profiles found. Add your paper's profile (.icc) first."));

    const fs::path press = pressProfile();
    if (press.empty()) GTEST_SKIP() << "ghostscript's press profile is not installed";
    // A remembered profile that has gone: the first listed is used, and not stored.
    ProofSettings s;
    // gone.icc is never created. The press profile is listed only because it is in `added`, which
    // makes it the one the toggle can fall back on.
    s.profilePath = (dir / "gone.icc").string();
    s.added = {press.string()};
    core_calls::studioModel(*model).setProof(s);
    // Opened first, so that finding it closed afterwards is the toggle's doing.
    core_calls::setCropMode(*model, true);
    core_calls::printModel(*model).toggleProof();
    EXPECT_TRUE(core_calls::studioModel(*model).proofing());
    EXPECT_FALSE(core_calls::cropMode(*model)) << "the crop tool closes";
    EXPECT_EQ(core_calls::studioModel(*model).proof().profilePath, std::optional<std::string>(press.string()));
    // The model now uses the press profile, but the saved settings still name none: neither
    // setProof() nor the fallback writes to them.
    EXPECT_EQ(ProofSettings::load(*defaults).profilePath, std::nullopt);
    core_calls::printModel(*model).toggleProof();
    EXPECT_FALSE(core_calls::studioModel(*model).proofing());
}

TEST_F(PrintModelTest, AddingAProfileChecksItAndStoresItOnce) {
    const fs::path press = pressProfile();
    if (press.empty()) GTEST_SKIP() << "ghostscript's press profile is not installed";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // model reads it.
    std::ofstream(dir / "short.icc") << "not a profile";
    const fs::path display = "/usr/share/color/icc/sRGB.icc";
    struct Case {
        fs::path file;
        bool accepted;
    };
    // The press profile comes twice: choosing it again is accepted but must not add a second entry
    // to the stored list.
    for (const Case& c : {Case{dir / "short.icc", false}, Case{display, false}, Case{press, true}, Case{press, true}}) {
        // The display profile belongs to the system and may not be installed; its case is then
        // passed over and the others still run.
        if (!fs::exists(c.file)) continue;
        // Without this, the refusal of one case would still be showing and could pass for that of
        // the next.
        core_calls::setToast(*model, std::nullopt);
        // Stands for the file panel and is set anew in each round to answer with that round's
        // file.
        core_calls::printModel(*model).chooseProfileFile = [&c](const std::string& message) {
            EXPECT_EQ(message, "Choose a printer or paper profile (from your paper maker or print lab)");
            return std::optional<fs::path>(c.file);
        };
        core_calls::printModel(*model).addProofProfile();
        if (!c.accepted) { EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("That isn't a printer profile.")) << c.file; }
    }
    // Loaded afresh from the saved settings rather than asked of the model, so this checks what a
    // later start would find.
    const ProofSettings stored = ProofSettings::load(*defaults);
    EXPECT_EQ(stored.added, std::vector<std::string>{press.string()});
    EXPECT_EQ(stored.profilePath, std::optional<std::string>(press.string()));
    ASSERT_EQ(core_calls::printModel(*model).profiles().size(), 1u);
    // Four channels are the four inks of CMYK; a display profile would have three.
    EXPECT_EQ(core_calls::printModel(*model).profiles().front().channels, 4);
}

// The proof is one lookup over the rendered picture: the histogram still measures the photo.
TEST_F(PrintModelTest, TheProofedPreviewShowsThePrintAndKeepsTheHistogram) {
    const fs::path press = pressProfile();
    if (press.empty()) GTEST_SKIP() << "ghostscript's press profile is not installed";
    openFakePhoto({64, 48});
    std::vector<float> blue;
    // Opaque pure blue in each of the 64 × 48 pixels, a colour the inks cannot reach, so the proof
    // is bound to differ visibly.
    for (int i = 0; i < 64 * 48; ++i) blue.insert(blue.end(), {0.0f, 0.0f, 1.0f, 1.0f});
    core_calls::setProxy(*model, std::make_shared<const Image>(Image::fromPixels({64, 48}, blue)));
    core_calls::renderModel(*model).requestRender();
    scheduler.settle();
    ASSERT_TRUE(core_calls::display(*model));
    // The picture without a proof, kept as the measure for everything below. The values come four
    // to a pixel, so [0] is the first pixel's red and [2] its blue.
    const std::vector<float> plain = core_calls::display(*model)->readBack();
    const auto histogram = core_calls::histogram(*model);

    ProofSettings s;
    s.profilePath = press.string();
    s.intent = ProofSettings::Intent::relative;
    core_calls::studioModel(*model).setProof(s);
    // Counted after setProof(), so the one extra render expected below is due to turning the proof
    // on and to nothing else.
    const int renders = core_calls::requests(*model).render;
    core_calls::studioModel(*model).setProofing(true);
    // Checked before settle(): the render is requested at once, and only its result has to wait.
    EXPECT_EQ(core_calls::requests(*model).render, renders + 1);
    scheduler.settle();
    const std::vector<float> proofed = core_calls::display(*model)->readBack();
    ASSERT_EQ(proofed.size(), plain.size());
    EXPECT_GT(std::abs(proofed[2] - plain[2]) + std::abs(proofed[0] - plain[0]), 0.05f)
        << "pure blue cannot be printed with a press's inks";
    EXPECT_TRUE(core_calls::histogram(*model) == histogram);

    // A change of the settings renders again only while proofing.
    s.gamutWarning = true;
    // Proofing is still on, so this change asks for one more render, the second since the count
    // was taken.
    core_calls::printModel(*model).changeProof(s);
    EXPECT_EQ(core_calls::requests(*model).render, renders + 2);
    scheduler.settle();
    const std::vector<float> warned = core_calls::display(*model)->readBack();
    // Blue is out of the press's reach: the warning's grey-blue (red and green alike, a little
    // more blue) in place of the proofed colour.
    EXPECT_NEAR(warned[0], warned[1], 0.01);
    EXPECT_GT(warned[2], warned[0]);
    EXPECT_GT(std::abs(warned[0] - proofed[0]) + std::abs(warned[2] - proofed[2]), 0.05f);
    core_calls::studioModel(*model).setProofing(false);
    scheduler.settle();
    // Exactly equal, not just close: the proof is laid over the rendering and leaves nothing
    // behind when it is turned off.
    EXPECT_EQ(core_calls::display(*model)->readBack(), plain);
    s.gamutWarning = false;
    const int before = core_calls::requests(*model).render;
    // Proofing is off now, so the change asks for no render. It is still saved, as the last check
    // shows by loading the settings again.
    core_calls::printModel(*model).changeProof(s);
    EXPECT_EQ(core_calls::requests(*model).render, before);
    EXPECT_TRUE(ProofSettings::load(*defaults) == s) << "every change is stored";
}

TEST_F(PrintModelTest, ProofsThatCannotBeMadeSaySoAndListNothing) {
    const QUrl a = still("a.png", 0.2f);
    strip({a});
    // A plain file where the destinations below need a folder. Nothing can be created under it,
    // whatever rights the user running the test has.
    std::ofstream(dir / "file") << "a file, not a folder";
    struct Case {
        ProofKind kind;
        fs::path to;
        const char* toast;
    };
    for (const Case& c : {Case{ProofKind::contactSheet, dir / "file" / "sheet.pdf", "Couldn't make the contact sheet."},
                          Case{ProofKind::webGallery, dir / "file" / "gallery", "Couldn't make the gallery."}}) {
        // Answers the panel with this round's destination, which lies below the plain file.
        core_calls::printModel(*model).chooseProofDestination = [&c](ProofKind, const std::string&) { return std::optional(c.to); };
        core_calls::printModel(*model).makeProof(c.kind, ProofOptions{});
        scheduler.settle();
        EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>(c.toast));
        const ExportJob& job = export_calls::exportJobs(*model).back();
        // A proof that failed is still a finished job with its progress run to the end. The
        // failure is listed once as "all", not under the name of a photo.
        EXPECT_TRUE(job.finished);
        EXPECT_EQ(job.done, job.total);
        EXPECT_EQ(job.failed, std::vector<std::string>{"all"});
        EXPECT_TRUE(job.outputs.empty()) << "nothing to open that was never made";
    }
    EXPECT_TRUE(revealed.empty());
    // A cancelled panel: no job, no message.
    const std::size_t jobs = export_calls::exportJobs(*model).size();
    // Clears the message of the last failure, so that an empty toast afterwards shows the
    // cancelled panel said nothing.
    core_calls::setToast(*model, std::nullopt);
    // An empty answer is how the panel reports that the user cancelled.
    core_calls::printModel(*model).chooseProofDestination = [](ProofKind, const std::string&) { return std::optional<fs::path>(); };
    core_calls::printModel(*model).makeProof(ProofKind::contactSheet, ProofOptions{});
    EXPECT_EQ(export_calls::exportJobs(*model).size(), jobs);
    EXPECT_FALSE(core_calls::toast(*model));
}

TEST_F(PrintModelTest, AGalleryNeverWritesIntoAFolderOfTheUsersFiles) {
    const QUrl a = still("a.png", 0.2f);
    strip({a});
    fs::create_directories(dir / "Work");
    // One file that no gallery would have written is enough to make the folder the user's own.
    std::ofstream(dir / "Work" / "notes.txt") << "mine";
    core_calls::printModel(*model).chooseProofDestination = [this](ProofKind, const std::string&) { return std::optional(dir / "Work"); };
    core_calls::printModel(*model).makeProof(ProofKind::webGallery, ProofOptions{});
    scheduler.settle();
    // The refusal comes before any job is listed, unlike a failure while writing, which leaves a
    // finished job behind.
    EXPECT_TRUE(export_calls::exportJobs(*model).empty());
    EXPECT_FALSE(fs::exists(dir / "Work" / "index.html"));
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("\u201cWork\u201d already holds other files. Name a new folder for the gallery."));
    // An earlier gallery may be made again.
    core_calls::printModel(*model).chooseProofDestination = [this](ProofKind, const std::string&) { return std::optional(dir / "Gallery"); };
    // The first round makes the folder and the second finds it full, yet goes ahead because what
    // it holds is an earlier gallery.
    for (int round = 0; round < 2; ++round) {
        core_calls::printModel(*model).makeProof(ProofKind::webGallery, ProofOptions{});
        scheduler.settle();
        EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Made the web gallery"));
    }
    // One entry after two rounds, because each call replaces the recorded list.
    EXPECT_EQ(revealed, std::vector<fs::path>{dir / "Gallery" / "index.html"});
}

TEST_F(PrintModelTest, AGalleryWithAPhotoThatCannotBeExportedIsMadeWithoutItAndNamesIt) {
    const QUrl a = still("a.png", 0.2f), b = still("b.png", 0.6f);
    std::ofstream(dir / "broken.png") << "not a picture";
    // The damaged file stands in the middle, so the test also shows that the photos after it are
    // still exported.
    strip({a, photoURL("broken.png"), b});
    core_calls::printModel(*model).chooseProofDestination = [this](ProofKind, const std::string&) { return std::optional(dir / "Gallery"); };
    core_calls::printModel(*model).makeProof(ProofKind::webGallery, ProofOptions{});
    scheduler.settle();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Made the web gallery without \u201cbroken.png\u201d, which couldn't be exported."));
    const ExportJob& job = export_calls::exportJobs(*model).back();
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(job.failed, std::vector<std::string>{"broken.png"});
    // One reason for the one failed photo; its wording is left open, but it must not be empty.
    ASSERT_EQ(job.reasons.size(), 1u);
    EXPECT_FALSE(job.reasons[0].empty());
    EXPECT_EQ(job.outputs, std::vector<fs::path>{dir / "Gallery" / "index.html"});
    EXPECT_EQ(revealed, std::vector<fs::path>{dir / "Gallery" / "index.html"});
    // The numbers are places in the list, not a count of the files written: the damaged second
    // photo leaves a gap, so b.png becomes 003.
    EXPECT_EQ(test::folderNames(dir / "Gallery" / "photos"), (std::vector<std::string>{"001-a.jpg", "003-b.jpg"}));
}

TEST_F(PrintModelTest, AStoppedProofIsMarkedStopped) {
    const QUrl a = still("a.png", 0.2f), b = still("b.png", 0.4f);
    strip({a, b});
    core_calls::printModel(*model).chooseProofDestination = [this](ProofKind, const std::string&) { return std::optional(dir / "s.pdf"); };
    core_calls::printModel(*model).makeProof(ProofKind::contactSheet, ProofOptions{});
    // The job is already listed when makeProof() returns, which is what back() relies on. Stopping
    // before settle() catches it while its work is still waiting.
    core_calls::exportModel(*model).cancelExport(export_calls::exportJobs(*model).back().id);
    scheduler.settle();
    EXPECT_TRUE(export_calls::exportJobs(*model).back().cancelled);
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Stopped the contact sheet; nothing was written."));
    EXPECT_FALSE(fs::exists(dir / "s.pdf"));
}

TEST_F(PrintModelTest, ExportForPrintNeedsAProfileAndWritesTheConvertedFile) {
    const QUrl a = still("IMG_1.png", 0.4f);
    strip({a});
    // The export works on the open photo, and strip() opens none, so the index and the photo flag
    // are set by hand.
    core_calls::setCurrentIndex(*model, 0);
    core_calls::setHasPhoto(*model, true);
    int asked = 0;
    // The panels below capture this variable by reference, so changing it later changes their
    // answer.
    fs::path to = dir / "out.tif";
    core_calls::printModel(*model).choosePrintFile = [&](const std::string& name, const std::string& message) {
        ++asked;
        // The suggested name is the photo's name without its extension, followed by a dash and
        // "print.tif": IMG_1.png gives "IMG_1 – print.tif".
        EXPECT_EQ(name, "IMG_1 \u2013 print.tif");
        EXPECT_EQ(message, "A 16-bit TIFF converted for \u201cprint\u201d (perceptual), with the profile embedded");
        return std::optional(to);
    };
    core_calls::printModel(*model).exportForPrint();
    EXPECT_EQ(asked, 0) << "no profile chosen: nothing is asked";
    ProofSettings s;
    // A path is set but the file does not exist. The panel is still shown, so the missing profile
    // is noticed only after the destination is chosen, and nothing is written.
    s.profilePath = (dir / "gone.icc").string();
    core_calls::studioModel(*model).setProof(s);
    core_calls::printModel(*model).exportForPrint();
    scheduler.settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Couldn't read that profile."));
    EXPECT_FALSE(fs::exists(to));

    const fs::path press = pressProfile();
    if (press.empty()) GTEST_SKIP() << "ghostscript's press profile is not installed";
    s.profilePath = press.string();
    core_calls::studioModel(*model).setProof(s);
    // The first panel's checks on name and message are done; this one only answers with the
    // destination.
    core_calls::printModel(*model).choosePrintFile = [&](const std::string&, const std::string&) { return std::optional(to); };
    core_calls::printModel(*model).exportForPrint();
    // Seen before settle(), while the export is still waiting; the final message replaces it once
    // the work has run.
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Exporting for print\u2026"));
    scheduler.settle();
    EXPECT_EQ(core_calls::toast(*model), std::optional<std::string>("Saved for print: out.tif"));
    EXPECT_EQ(revealed, std::vector<fs::path>{to});
    // 96 × 64 pixels with four inks of 16 bits each take 8 bytes a pixel, 49152 in all. The file
    // must be larger, since it also carries its header and the embedded profile.
    EXPECT_GT(fs::file_size(to), 96u * 64 * 8);
    // Never over a photo of the library.
    to = dir / "IMG_1.png";
    // The destination is now the very photo being exported. Its size before and after tells
    // whether it was replaced by the much larger TIFF.
    const auto size = fs::file_size(to);
    core_calls::printModel(*model).exportForPrint();
    scheduler.settle();
    EXPECT_EQ(fs::file_size(to), size);
}

}  // namespace
}  // namespace print_test
