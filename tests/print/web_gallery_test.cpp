/*
 * Follows Proofing's web gallery from its file names and page text, through the folder it writes,
 * to what a browser makes of it. The early tests look at strings and files. The last three open a
 * finished gallery in headless Chromium and skip when it is not installed. Two of those put a
 * harness.html beside index.html, whose script works the page and leaves a log that harnessLog()
 * reads back. Each test that writes files has a TempDir of its own, so galleries and browser
 * profiles do not mix.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include <unistd.h>

#include "engine/engine.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "print/proofing.h"
#include "print_fixtures.h"
#include "support/file_url.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

using namespace k58;
using k58::test::TempDir;
using k58::test::urlOf;

namespace web_gallery_test {
namespace {

// The copy number goes into the URL, so one file can stand in the list more than once as different
// items.
ProofItem itemOf(const std::filesystem::path& file, long long copy = 0) {
    ProofItem i;
    i.url = urlOf(file, copy);
    return i;
}

// A file that cannot be opened reads as empty text.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Headless Chromium, as the issue's clients' browsers stand in for: no network, no profile of
// the user's, no sandbox only when running as root (which it refuses otherwise).
std::vector<std::string> chromiumArgs(const std::filesystem::path& profile) {
    // The virtual time budget lets the page's timers run out before the page is captured; the
    // harness's 50 ms timeout depends on that. A scale factor of 1 and hidden scrollbars make one
    // screenshot pixel one CSS pixel, over the whole width of the window, which the size test
    // counts on.
    std::vector<std::string> a = {"--headless",     "--disable-gpu",        "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--user-data-dir=" + profile.string(), "--hide-scrollbars",
                                  "--force-device-scale-factor=1",      "--virtual-time-budget=8000"};
    if (geteuid() == 0) a.push_back("--no-sandbox");
    return a;
}

// What a page of the test's own beside the gallery ("harness.html": the gallery in a frame and
// a script that writes its log into <pre id="out">) logged in headless Chromium, its
// entities read back; the reason in `why` when it did not run.
std::optional<std::string> harnessLog(const std::string& chromium, const std::filesystem::path& dir, std::string& why) {
    auto args = chromiumArgs(dir / "profile");
    // Chromium treats each file: page as an origin of its own; without this the harness could not
    // reach into the gallery's frame.
    args.push_back("--allow-file-access-from-files");
    // Prints the page as it stands after its scripts have run, which is where the log is found.
    args.push_back("--dump-dom");
    args.push_back(QUrl::fromLocalFile(QString::fromStdString((dir / "gallery/harness.html").string())).toString().toStdString());
    const auto run = test::runProgram(chromium, args, 120);
    std::smatch m;
    // The dumped text has "<" written as an entity, so matching up to the next "<" takes in the
    // whole log. A browser that ran but left no such element counts as a failure too.
    if (run.status != 0 || !std::regex_search(run.out, m, std::regex("<pre id=\"out\">([^<]*)</pre>"))) {
        why = run.err + run.out;
        return std::nullopt;
    }
    std::string log = m[1];
    for (const auto& [entity, c] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}})
        for (std::size_t at; (at = log.find(entity)) != std::string::npos;) log.replace(at, std::strlen(entity), c);
    return log;
}

}  // namespace

// The number is the index plus one, padded to three digits and growing past them: 999 gives 1000.
// The extension becomes .jpg and each unsuitable character one dash, so "My photo (1)" turns into
// "My-photo--1-". Letters such as ë and ß stay, and an emoji of four bytes is still a single dash.
TEST(WebGallery, FileNamesAreNumberedAndSafe) {
    const std::vector<std::tuple<std::size_t, QUrl, std::string>> cases = {
        {0, urlOf("/p/IMG_0001.CR3"), "001-IMG_0001.jpg"},
        {11, urlOf("/p/My photo (1).jpg"), "012-My-photo--1-.jpg"},
        {4, urlOf("/p/IMG_0001.CR3", 1), "005-IMG_0001.jpg"},
        {999, urlOf("/p/Zoë_straße-ñ.png"), "1000-Zoë_straße-ñ.jpg"},
        {2, urlOf("/p/a&b<c>\"d'.tif"), "003-a-b-c--d-.jpg"},
        {3, urlOf("/p/\xf0\x9f\x8c\x85sun.jpg"), "004--sun.jpg"},
    };
    for (const auto& [i, url, name] : cases) EXPECT_EQ(Proofing::galleryFileName(i, url), name) << url.toString().toStdString();
}

TEST(WebGallery, ThePageEscapesItsTextsAndLoadsNothingFromElsewhere) {
    const std::string page = Proofing::html("Tom & Jerry's <\"best\">",
                                            {{"001-Tom-Jerry.jpg", "Tom & Jerry.CR3"}, {"002-x.jpg", "a\\b\"c</script>\n\xe2\x80\xa8"}});
    EXPECT_NE(page.find("<title>Tom &amp; Jerry's &lt;&quot;best&quot;&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("<h1>Tom &amp; Jerry's &lt;&quot;best&quot;&gt;</h1>"), std::string::npos);
    EXPECT_NE(page.find(R"(const items=[{f:"001-Tom-Jerry.jpg",n:"Tom \u0026 Jerry.CR3"},{f:"002-x.jpg",n:"a\u005cb\u0022c\u003c/script\u003e\u000a\u2028"}];)"),
              std::string::npos)
        << page;
    // The first closing tag that is followed by another tag is also the last closing tag on the
    // page.
    EXPECT_EQ(page.find("</script>\n<"), page.rfind("</script>")) << "one script element, which no name can end";
    // Looks for a scheme with "://" as well as for "//" before a letter, which would load from
    // another host under the page's own scheme.
    EXPECT_FALSE(std::regex_search(page, std::regex(R"([a-zA-Z][a-zA-Z0-9+.-]*://|//[a-zA-Z])"))) << "no address";
    EXPECT_EQ(page.find("http"), std::string::npos);
    // rfind from position 0 can match at the start alone, so the page has to begin with the
    // doctype; anything in front could put a browser into quirks mode.
    EXPECT_EQ(page.rfind("<!doctype html>", 0), 0u);
}

TEST(WebGallery, WritesPhotosThumbnailsAndThePage) {
    test::ensureGuiApplication();
    TempDir dir;
    const auto a = test::writeFlatPhoto(dir / "in/IMG_0001.png", 3000, 2000, {0.7f, 0.3f, 0.2f});
    const auto b = test::writeFlatPhoto(dir / "in/My photo.png", 400, 600, {0.2f, 0.3f, 0.7f});
    ProofOptions o;
    o.title = "Proofs";
    o.watermark = "PROOF";
    std::vector<double> progress;
    const auto folder = dir / "out/gallery";
    // Three items from two files: the third is another copy of the first and gets a number, a
    // photo and a thumbnail of its own.
    ASSERT_TRUE(Proofing::webGallery({itemOf(a), itemOf(b), itemOf(a, 1)}, o, Engine(), folder,
                                     [&](double p) { progress.push_back(p); }));
    // Progress is reported once for each item, as the share done so far.
    EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
    EXPECT_EQ(test::folderNames(folder / "photos"),
              (std::vector<std::string>{"001-IMG_0001.jpg", "002-My-photo.jpg", "003-IMG_0001.jpg"}));
    EXPECT_EQ(test::folderNames(folder / "thumbs"), test::folderNames(folder / "photos"));
    const Image big = readImage(folder / "photos/001-IMG_0001.jpg"), small = readImage(folder / "thumbs/001-IMG_0001.jpg");
    // The long edge comes down to 2048 for the photo and to 600 for the thumbnail. 2000 × 2048 /
    // 3000 = 1365.3 gives the height of 1365.
    EXPECT_EQ(big.extent(), (Extent{2048, 1365}));
    EXPECT_EQ(small.extent(), (Extent{600, 400}));
    EXPECT_EQ(readImage(folder / "photos/002-My-photo.jpg").extent(), (Extent{400, 600})) << "never enlarged";
    // The watermark marks the bottom right of the full-size photo only.
    auto marked = [](const Image& image, int fromX, int fromY) {
        // The photo is one flat colour, so its centre pixel serves as the reference and the
        // watermark must stay clear of it. Counted are the pixels from (fromX, fromY) to the
        // bottom right corner that differ from it.
        const auto flat = image.pixel(image.extent().width / 2, image.extent().height / 2);
        int n = 0;
        for (int y = fromY; y < image.extent().height; ++y)
            for (int x = fromX; x < image.extent().width; ++x) {
                const auto p = image.pixel(x, y);
                // The comparison is made before the +=, so a pixel adds 0 or 1. The 0.05, summed
                // over three channels, leaves room for small JPEG errors.
                n += std::abs(p[0] - flat[0]) + std::abs(p[1] - flat[1]) + std::abs(p[2] - flat[2]) > 0.05f;
            }
        return n;
    };
    EXPECT_GT(marked(big, 1024, 1100), 200) << "the watermark is on the photo";
    // The count over the whole photo equals the count in the corner, so no pixel outside the
    // corner is marked.
    EXPECT_EQ(marked(big, 0, 0) - marked(big, 1024, 1100), 0) << "in its bottom right corner";
    EXPECT_EQ(marked(small, 0, 0), 0) << "and not on the thumbnail";
    const std::string page = readText(folder / "index.html");
    // The page lists the original names with their extensions, and a name that occurs twice stays
    // twice.
    EXPECT_NE(page.find(R"({f:"001-IMG_0001.jpg",n:"IMG_0001.png"},{f:"002-My-photo.jpg",n:"My photo.png"},{f:"003-IMG_0001.jpg",n:"IMG_0001.png"})"),
              std::string::npos);
}

TEST(WebGallery, APhotoThatCannotBeExportedIsANamedGapAndTheGalleryIsFinished) {
    TempDir dir;
    const auto a = test::writeFlatPhoto(dir / "a.png", 60, 40, {0.5f, 0.5f, 0.5f});
    const auto c = test::writeFlatPhoto(dir / "c.png", 60, 40, {0.3f, 0.5f, 0.5f});
    // Three bytes that are no picture, while gone.png is never made: one item that cannot be
    // decoded and one that cannot be found.
    test::writeFileBytes(dir / "broken.png", {'n', 'o', 't'});
    std::vector<double> progress;
    const auto gaps = Proofing::webGallery({itemOf(a), itemOf(dir / "broken.png"), itemOf(c), itemOf(dir / "gone.png")}, {},
                                           Engine(), dir / "gallery", [&](double p) { progress.push_back(p); });
    // A result means the gallery was finished, even with gaps; the list inside names the items
    // that failed.
    ASSERT_TRUE(gaps);
    ASSERT_EQ(gaps->size(), 2u);
    EXPECT_EQ((*gaps)[0].url, urlOf(dir / "broken.png"));
    EXPECT_EQ((*gaps)[1].url, urlOf(dir / "gone.png"));
    EXPECT_NE((*gaps)[1].reason.find("gone.png"), std::string::npos) << (*gaps)[1].reason;
    // Failed items count towards the progress as well.
    EXPECT_EQ(progress.size(), 4u);
    // A gap uses up its number: c.png stays 003 although no 002 was written, so the numbers keep
    // matching the list.
    EXPECT_EQ(test::folderNames(dir / "gallery/photos"), (std::vector<std::string>{"001-a.jpg", "003-c.jpg"}));
    EXPECT_EQ(test::folderNames(dir / "gallery/thumbs"), test::folderNames(dir / "gallery/photos"));
    const std::string page = readText(dir / "gallery/index.html");
    // An empty `f` is what marks a gap in the page's list; its name is still given.
    EXPECT_NE(page.find(R"({f:"001-a.jpg",n:"a.png"},{f:"",n:"broken.png"},{f:"003-c.jpg",n:"c.png"},{f:"",n:"gone.png"})"),
              std::string::npos);
    EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{"a.png", "broken.png", "c.png", "gallery"}))
        << "no work folder is left beside it";
}

TEST(WebGallery, AGalleryThatFailsOrIsStoppedLeavesNothing) {
    TempDir dir;
    const auto a = test::writeFlatPhoto(dir / "a.png", 60, 40, {0.5f, 0.5f, 0.5f});
    // Nothing could be exported: no gallery, and the reason.
    try {
        // When not one item can be exported the call throws, where some failures among successes
        // would come back as gaps.
        Proofing::webGallery({itemOf(dir / "gone.png"), itemOf(dir / "lost.png")}, {}, Engine(), dir / "gallery", nullptr);
        FAIL() << "no error";
    } catch (const QuillfernError& e) {
        EXPECT_NE(e.message().find("gone.png"), std::string::npos) << e.message();
    }
    // The folder cannot be made.
    test::writeFileBytes(dir / "file", {'x'});
    // "file" is a plain file, so no folder can be made below it.
    EXPECT_THROW(Proofing::webGallery({itemOf(a)}, {}, Engine(), dir / "file" / "gallery", nullptr), QuillfernError);
    // Stopped part-way, over an earlier gallery: the earlier one stays as it was.
    ASSERT_TRUE(Proofing::webGallery({itemOf(a)}, {}, Engine(), dir / "gallery", nullptr));
    const std::string earlier = readText(dir / "gallery/index.html");
    std::stop_source stop;
    // The stop is asked for in the first progress call, with five of the six photos still to go.
    // Stopping gives an empty result, not an exception.
    std::vector<ProofItem> many(6, itemOf(a));
    EXPECT_FALSE(Proofing::webGallery(many, {}, Engine(), dir / "gallery", [&](double) { stop.request_stop(); },
                                      stop.get_token()));
    EXPECT_EQ(readText(dir / "gallery/index.html"), earlier);
    EXPECT_EQ(test::folderNames(dir / "gallery/photos"), std::vector<std::string>{"001-a.jpg"});
    // The listing must match exactly, so a leftover under any name would fail it.
    EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{"a.png", "file", "gallery"}))
        << "no half gallery or work folder";
}

// The gallery in a real browser: every thumbnail shown at the size the page gives it (240
// pixels high, as wide as its column, the photo contained), in list order.
TEST(WebGallery, ChromiumShowsEveryPhotoAtItsSize) {
    const std::string chromium = test::toolPath("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    TempDir dir;
    struct Photo {
        int w, h;
        std::array<float, 3> colour;
    };
    const std::vector<Photo> photos = {
        {900, 600, {0.9f, 0.1f, 0.1f}}, {400, 600, {0.1f, 0.8f, 0.1f}}, {500, 500, {0.1f, 0.2f, 0.9f}},
        {1600, 900, {0.9f, 0.8f, 0.1f}}};
    std::vector<ProofItem> items;
    for (std::size_t i = 0; i < photos.size(); ++i)
        items.push_back(itemOf(test::writeFlatPhoto(dir / ("p" + std::to_string(i) + ".png"), photos[i].w, photos[i].h,
                                                    photos[i].colour)));
    ProofOptions o;
    o.title = "Browser";
    ASSERT_TRUE(Proofing::webGallery(items, o, Engine(), dir / "gallery", nullptr));
    auto args = chromiumArgs(dir / "profile");
    // The column arithmetic below rests on this width of 1280.
    args.push_back("--window-size=1280,900");
    args.push_back("--screenshot=" + (dir / "shot.png").string());
    args.push_back(QUrl::fromLocalFile(QString::fromStdString((dir / "gallery/index.html").string())).toString().toStdString());
    const auto run = test::runProgram(chromium, args, 120);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto shot = test::readPNG(dir / "shot.png");
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 1280);
    // Four columns of the 1224 pixels inside the page's padding, 14 apart.
    const double column = (1280 - 56 - 3 * 14) / 4.0;
    double lastX = -1;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const auto& p = photos[i];
        int minX = shot->width, minY = shot->height, maxX = -1, maxY = -1;
        for (int y = 0; y < shot->height; ++y)
            for (int x = 0; x < shot->width; ++x) {
                const auto c = shot->at(x, y);
                bool same = true;
                // Allows 12 levels a channel for JPEG and scaling: a red of 0.9 is 229 and matches
                // from 217 to 241. The four colours lie further apart than that, so no pixel
                // counts for two photos.
                for (int k = 0; k < 3; ++k) same = same && std::abs(c[std::size_t(k)] - int(p.colour[std::size_t(k)] * 255)) <= 12;
                // Grows the box around the pixels of this colour; its edges are the photo's as
                // shown.
                if (same) minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        // maxX is still −1 when no pixel had the colour.
        ASSERT_GE(maxX, 0) << "photo " << i << " is not shown";
        const double aspect = double(p.w) / p.h;
        // Fits the photo into a box of 295.5 by 240. At 900 × 600 the ratio 1.5 is above the box's
        // 1.23, so the width fills the column and the height is 295.5 / 1.5 = 197; at 400 × 600
        // the height is full and the width 160.
        const double w = aspect > column / 240 ? column : 240 * aspect, h = aspect > column / 240 ? column / aspect : 240;
        EXPECT_NEAR(maxX - minX + 1, w, 2) << "photo " << i << " width";
        EXPECT_NEAR(maxY - minY + 1, h, 2) << "photo " << i << " height";
        // The centres are expected at 175.75, 485.25, 794.75 and 1104.25. The 1 is added because
        // maxX is itself part of the photo.
        EXPECT_NEAR((minX + maxX + 1) / 2.0, 28 + column / 2 + double(i) * (column + 14), 2) << "photo " << i << " column";
        EXPECT_GT(minX, lastX) << "in list order";
        lastX = minX;
    }
}

// The client's picks in a real browser: hearts, the count, the viewer's keys and "Copy my
// picks", driven from a page of the test's own beside the gallery.
TEST(WebGallery, ChromiumKeepsAndCopiesTheClientsPicks) {
    const std::string chromium = test::toolPath("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    TempDir dir;
    std::vector<ProofItem> items;
    // Names with a second extension and with "&" show the difference between the file name, where
    // such characters become dashes, and the name the client copies, which stays whole.
    for (const char* name : {"IMG_0001.CR3.png", "IMG_0002.CR3.png", "Tom & Jerry.png"})
        items.push_back(itemOf(test::writeFlatPhoto(dir / name, 60, 40, {0.4f, 0.4f, 0.4f})));
    ProofOptions o;
    o.title = "Picks <1>";
    ASSERT_TRUE(Proofing::webGallery(items, o, Engine(), dir / "gallery", nullptr));
    std::ofstream(dir / "gallery/harness.html") << R"(<!doctype html><meta charset="utf-8"><iframe id="f" src="index.html"></iframe><pre id="out"></pre><script>
const f=document.getElementById("f");
f.onload=()=>{
const w=f.contentWindow,d=w.document,log=[];
let copied=null;
Object.defineProperty(w.navigator,"clipboard",{value:{writeText:t=>{copied=t;return Promise.resolve();}}});
const hearts=d.querySelectorAll("#grid .heart");
const key=k=>d.dispatchEvent(new w.KeyboardEvent("keydown",{key:k,bubbles:true}));
key("ArrowRight");
log.push("closed:"+(d.getElementById("big").getAttribute("src")||""));
hearts[1].click();hearts[2].click();hearts[0].click();hearts[0].click();
log.push("count:"+d.getElementById("count").textContent);
log.push("on:"+[...hearts].map(h=>h.classList.contains("on")?1:0).join(""));
d.querySelectorAll("#grid img")[2].click();
key("ArrowRight");
log.push("wrapped:"+d.getElementById("big").getAttribute("src"));
key(" ");
log.push("liked:"+d.getElementById("like").classList.contains("on"));
key("Escape");
log.push("shown:"+d.getElementById("box").style.display);
d.getElementById("copy").click();
setTimeout(()=>{log.push("button:"+d.getElementById("copy").textContent);log.push("stored:"+w.localStorage.getItem("picks:"+d.title));
document.getElementById("out").textContent=log.join("|")+"|copied:"+JSON.stringify(copied);},50);
};
</script>)";
    std::string why;
    const auto log = harnessLog(chromium, dir.path(), why);
    ASSERT_TRUE(log) << why;
    // The count and the "on" flags are taken before the viewer opens, hence 2 and 011; the space
    // bar then adds the first photo, so the button says 3. The picks are stored under the page's
    // title.
    EXPECT_EQ(*log, "closed:|count:2 picked|on:011|wrapped:photos/001-IMG_0001-CR3.jpg|liked:true|shown:none|"
                   "button:Copied 3|stored:[\"IMG_0002.CR3.png\",\"Tom & Jerry.png\",\"IMG_0001.CR3.png\"]|"
                   "copied:\"IMG_0002.CR3.png\\nTom & Jerry.png\\nIMG_0001.CR3.png\"")
        << "picked 2, 3, 1 and 1 again; the viewer wraps from the last to the first, which the space bar picks; "
           "the copied names are the files' own, \"&\" and all, in the order picked";
}

// A photo missing from the gallery in a real browser: a gap under its name, with no heart,
// which the viewer passes over both ways.
TEST(WebGallery, ChromiumShowsAMissingPhotoAsANamedGapTheViewerPassesOver) {
    const std::string chromium = test::toolPath("chromium");
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed";
    TempDir dir;
    std::vector<ProofItem> items;
    items.push_back(itemOf(test::writeFlatPhoto(dir / "one.png", 60, 40, {0.4f, 0.4f, 0.4f})));
    // The missing file stands in the middle, so that the viewer has a photo to reach on either
    // side of it.
    items.push_back(itemOf(dir / "lost.png"));
    items.push_back(itemOf(test::writeFlatPhoto(dir / "three.png", 60, 40, {0.4f, 0.4f, 0.4f})));
    const auto gaps = Proofing::webGallery(items, {}, Engine(), dir / "gallery", nullptr);
    ASSERT_TRUE(gaps);
    ASSERT_EQ(gaps->size(), 1u);
    // The gap's entry joins its caption, its placeholder text and the number of images and buttons
    // in it, which must be 0. Nothing here waits on a promise, so the log is written at once,
    // without a timeout.
    std::ofstream(dir / "gallery/harness.html") << R"(<!doctype html><meta charset="utf-8"><iframe id="f" src="index.html"></iframe><pre id="out"></pre><script>
const f=document.getElementById("f");
f.onload=()=>{
const w=f.contentWindow,d=w.document,log=[];
const figs=[...d.querySelectorAll("#grid figure")];
log.push("figures:"+figs.length);
log.push("gap:"+figs[1].querySelector("figcaption span").textContent+"/"+figs[1].querySelector(".missing").textContent+"/"+figs[1].querySelectorAll("img,button").length);
const key=k=>d.dispatchEvent(new w.KeyboardEvent("keydown",{key:k,bubbles:true}));
d.querySelectorAll("#grid img")[0].click();
key("ArrowRight");
log.push("next:"+d.getElementById("big").getAttribute("src"));
key("ArrowLeft");
log.push("back:"+d.getElementById("big").getAttribute("src"));
document.getElementById("out").textContent=log.join("|");
};
</script>)";
    std::string why;
    const auto log = harnessLog(chromium, dir.path(), why);
    ASSERT_TRUE(log) << why;
    // From the first photo the right arrow goes straight to 003 and the left arrow back to 001,
    // never stopping at the gap.
    EXPECT_EQ(*log, "figures:3|gap:lost.png/Missing/0|next:photos/003-three.jpg|back:photos/001-one.jpg");
}
}  // namespace web_gallery_test
