#pragma once
// The built-in self-test: drives the window's live model through the program's features
// and prints one "PASS  " or "FAIL  " line per check, then "ALL PASSED" or the count of
// failures and " FAILED", and ends the application (status 0, or 1 after any failure).
//
// Every group is a coroutine on the main thread (task.h); it suspends only in a wait or a
// sleep, so the model's background work publishes between its steps.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QUrl>

#include "platform/image.h"
#include "selftest/task.h"

namespace k58 {

class ModelState;
class Engine;
struct EditSettings;
struct ProofItem;

struct SelfTest {
    // ---- the harness ----

    // Failed checks so far in this process.
    static std::int64_t failures;
    // Prints "PASS  name" or "FAIL  name" at once (flushed) and counts a failure.
    static void check(bool passed, const std::string& name);
    // Any other line of the report, flushed at once.
    static void print(const std::string& line);
    // Where the lines go: standard output unless a test takes them.
    static void setOutput(std::function<void(const std::string&)> sink);

    // Waits on the model's scheduler until the condition holds (polled every 10 ms) or
    // `seconds` have passed, then evaluates it once more.
    static Wait waitFor(double seconds, std::function<bool()> condition);
    static Wait waitFor(std::function<bool()> condition) { return waitFor(30, std::move(condition)); }
    static Sleep sleep(double seconds);

    // The model under test and the process's arguments, set by start().
    static ModelState& model();
    static const std::vector<std::string>& arguments();
    // Whether the argument list holds the flag exactly.
    static bool flag(std::string_view name);
    // The argument after the flag's first occurrence; none when the flag is absent or last.
    static std::optional<std::string> value(std::string_view name);
    // The folder after --out, else the temporary directory.
    static std::filesystem::path outputFolder();
    // A new folder "<word>-XXXXXX" (six characters of a new UUID) in the output folder.
    static std::filesystem::path workFolder(const std::string& word);

    // The groups the run makes, in order, for a list of arguments: each step's name and
    // what it runs.
    struct Step {
        std::string name;
        std::function<Task(ModelState&)> run;
    };
    static std::vector<Step> plan(const std::vector<std::string>& args);

    // Opens nothing itself: the launch handling has opened the test folder. Starts the run on
    // the model; it ends the application when done.
    static void start(ModelState& model, std::vector<std::string> args);
    // Sets the model and the arguments the run reads, and clears the failure count.
    static void prepare(ModelState& model, std::vector<std::string> args);
    // The driver: waits for the first photo, runs the plan, prints the summary. `finished`
    // gets the exit status instead of ending the application when given (tests).
    static Task run(ModelState& model, std::function<void(int)> finished = {});

    // The photos shown and the one open, so a group that opens a folder of its own can put
    // them back for the groups after it.
    struct Shown {
        std::vector<QUrl> photos;
        std::optional<int> index;
    };
    static Shown shown(const ModelState& model);
    // Opens them again and waits for the photo; nothing when none were shown.
    static Task reopen(ModelState& model, Shown shown);

    // Writes the model's whole recipe back with a change made to a copy, as a step that tests
    // model behaviour does before it commits.
    static void change(ModelState& model, const std::function<void(EditSettings&)>& edit);

    // ---- pixel measurement shared by the groups ----

    // The image's pixels as stored: linear working values, no colour matching, rows top first.
    struct Readout {
        int width = 0;
        int height = 0;
        std::vector<float> pixels;
        float at(int x, int y, int channel) const { return pixels[(std::size_t(y) * width + x) * 4 + channel]; }
    };
    static Readout readPixels(const Image& image);
    // A synthetic picture of width × height linear values from a function of the pixel.
    static Image picture(int width, int height, const std::function<std::array<float, 3>(int x, int y)>& colour);
    // Printf formatting of a check name.
    static std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
    // A Double in its shortest form that reads back the same, with ".0" on whole numbers and
    // exponent form below 1e-4 or from 1e16 ("1.0", "-0.35", "1e-05").
    static std::string shortest(double value);

    // ---- the groups ----
    static Task classic(ModelState& model);
    static Task filmLab(ModelState& model);
    static Task film02(ModelState& model);
    static Task film03(ModelState& model);
    static Task workflow(ModelState& model);
    static void geometryMaths(const Engine& engine);
    static void groupMaths();
    static void colourMaths();
    static Task batch1Tests(ModelState& model);
    static Task whiteBalancePickTests(ModelState& model);
    static Task editSafetyTests(ModelState& model);
    static Task compareChecks(ModelState& model);
    static Task proTools(ModelState& model);
    static void lutMaths();
    static Task stressTests(ModelState& model);
    static Task cameraMatchTests(ModelState& model);
    static Task lookToolsTests(ModelState& model);
    // Local adjustments on a synthetic picture through the engine (self_test_masks.cpp).
    static void maskMaths(const Engine& engine);
    // The mask layers of the open photo driven through the model.
    static Task maskSteps(ModelState& model);
    // Pins on a layer, matching a reference, even skin and the named history, after the mask steps.
    static Task layerPinSteps(ModelState& model);
    // Portrait retouching on the photo's faces and on a made-up skin patch (self_test_portrait.cpp).
    static void portraitTests(ModelState& model);
    static void portraitPhotoChecks(const Engine& engine, const std::optional<std::filesystem::path>& photo);
    static void portraitSkinChecks(const Engine& engine);
    static void vignetteTests(const Engine& engine);
    static void chromaticAberrationTests(const Engine& engine);
    static void defringeTests(const Engine& engine);
    static void removeToolTests(const Engine& engine);
    static Task labelTests(ModelState& model, const std::filesystem::path& folder);
    static Task sellAndRetouch(ModelState& model);
    // Specks healed on the open photo, a clone, spots in the recipe, the dust view and the tool.
    static void retouchTests(ModelState& model);
    static Task libraryScaleTests(ModelState& model);
    static void mergeTests(ModelState& model);
    // Soft proofing against a press profile and Export for Print (self_test_print.cpp).
    static void proofTests(ModelState& model);
    // The open photo printed to a PDF; a contact sheet's page layout.
    static Task printTests(ModelState& model);
    // A contact sheet and a web gallery of the items written into `folder`.
    static Task proofFileTests(ModelState& model, std::vector<ProofItem> items, std::filesystem::path folder);
    static void focusStackTests(const Engine& engine);
    static Task studio2Tests(ModelState& model);
    static Task studioTests(ModelState& model);
    static void shotListTests(ModelState& model, const std::filesystem::path& folder);
    static Task projectTests(ModelState& model, const std::filesystem::path& folder);
    static Task moreTests(ModelState& model);
    // A clip given with --video opened, seeked, played and paused (self_test_video.cpp).
    static Task videoTests(ModelState& model);
    // The trim as an export's part of the clip; with --video, a trimmed export's length.
    static Task trimTests(ModelState& model);
    static void presenceTests(ModelState& model, const QUrl& photo);
    static void exportExtrasTests(ModelState& model, const QUrl& photo);
    static Task offlineTests(ModelState& model);
    static Task calendarAndUndoTests(ModelState& model);
    static Task shootWorkflow(ModelState& model);
    // The command palette's ranking and entries, and the camera browser starting.
    static Task paletteAndCameraTests(ModelState& model);
    // PTP containers and datasets as the Sony remote connection reads and writes them.
    static void sonyPTPTests();
    // A studio set saved and used, the shoot overlay kept, the JPEG in a live-view frame.
    static void setsAndOverlayTests(ModelState& model);
    static Task relinkTests(ModelState& model);
    static Task rulesAndClientTests(ModelState& model);
    static void chartTests(ModelState& model);
    static void lensTests(const Engine& engine);
    // A synthetic colour-negative scan analysed and inverted (self_test_negative.cpp).
    static void negativeTests(const Engine& engine);
    // A raw photo named by --open exported with a gain map as HEIC and Ultra HDR JPEG, read
    // back (self_test_hdr.cpp); nothing at all without one.
    static void hdrTests(ModelState& model, const std::filesystem::path& folder);
    static Task matchTests(ModelState& model);
    // The Lab: layered looks, their editing, saving, dials, variants and the Lab's views.
    static Task lookBuilderTests(ModelState& model);
    // A 600 × 400 JPEG of the test chart turned by 7 × seed degrees, with the capture date
    // given ("yyyy:MM:dd HH:mm:ss"), ISO 800 and the camera "TEST Cam 1".
    static void writeTestPhoto(const std::filesystem::path& file, const std::string& taken, int seed);
    static void automationTests(ModelState& model, const std::filesystem::path& folder);
    static Task searchTests(ModelState& model, const std::filesystem::path& folder);
    static void brushScrollTests(ModelState& model);
    static Task workspaceTests(ModelState& model);
    static Task dragSpeedTests(ModelState& model);
    static void rulerTests();
    static void filmColourTests();
    static void gamutAndViewTests();
    static Task colourSpaceTests(ModelState& model);
    static void grainDensityTests(const Engine& engine);
    static void dustTests(const Engine& engine);
    static Task switchingTests(ModelState& model, const std::filesystem::path& folder);
    static void filmSwitchTests(ModelState& model);
    static void snapshotCropTests(ModelState& model);
    // The mask brush and the red overlay at a zoomed-in view (self_test_zoomed_masks.cpp).
    static Task zoomedMaskTests(ModelState& model);
    // The mean red, green and blue (0…1) of a picture's middle ninth.
    static std::array<double, 3> middleColour(const QImage& image);
};

}  // namespace k58
