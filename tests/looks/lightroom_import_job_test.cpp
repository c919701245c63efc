// Importing folders of Lightroom presets and profiles: what each kind of file becomes, what
// is skipped and said, and the walk over folders.
#include "edit/edit_settings.h"
#include "looks/lightroom_import.h"
#include "looks/lightroom_import_job.h"
#include "looks/lightroom_table.h"
#include "looks/lightroom_xmp.h"
#include "looks/look_library.h"
#include "platform/files.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stop_token>
#include <tuple>

using namespace k58;
using k58::test::TempDir;

namespace lightroom_import_job_test {
namespace {

namespace fs = std::filesystem;

// An RGBA cube with red running fastest, then green, then blue. Red is raised by a tenth and stops
// at 1, blue is lowered by a tenth: of 9 steps, red 7 gives 7/8 × 1.1 = 0.9625 and red 8 gives 1.
// It needs n of at least 2, for the division by n − 1.
std::vector<float> warmCube(int n) {
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                v.insert(v.end(), {std::min(1.0f, float(r) / (n - 1) * 1.1f), float(g) / (n - 1), float(b) / (n - 1) * 0.9f, 1.0f});
    return v;
}

// The strings are put in as they are, without escaping, so a caller must pass valid attribute
// text. A table has to begin with a space, as those from the helpers below do.
std::string presetText(const std::string& name, const std::string& attributes, const std::string& table = "") {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
           "   crs:PresetType=\"Normal\" crs:Name=\"" + name + "\" " + attributes + table + ">\n"
           "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
}

// The table attributes of a small table, its primaries word set as given.
std::string tableAttributes(std::uint32_t primaries) {
    // Three points an axis, each holding its own coordinates in halves, so the table changes no
    // colour.
    std::vector<Vec3> t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) t.push_back({i / 2.0, j / 2.0, k / 2.0});
    std::string packed = Lightroom::packTable(t, 3);
    // The word follows the first 16 bytes and 27 points of 6 bytes, at 16 + 162 = 178, and is
    // written low byte first. It is patched before encoding, so the text below carries the given
    // value.
    for (int b = 0; b < 4; ++b) packed[16 + 6 * 27 + std::size_t(b)] = char((primaries >> (8 * b)) & 0xFF);
    const auto encoded = Lightroom::encodeTable(packed);
    return " crs:RGBTable=\"" + encoded.name + "\" crs:Table_" + encoded.name + "=\"" + encoded.text + "\"";
}

// The table attributes of a packed table under `name` (its own fingerprint when empty), the
// blob declaring `declared` bytes (the table's own length when 0).
std::string tableOf(const std::string& packed, std::string name = "", std::uint32_t declared = 0) {
    // As 0 stands for the table's real length, a blob that declares 0 bytes can't be made here.
    const std::uint32_t length = declared ? declared : std::uint32_t(packed.size());
    std::string blob;
    // The blob is the length in four bytes, low byte first, then the compressed table. The reader
    // can judge the length before it unpacks anything, and the tests set it apart from the real
    // one.
    for (int b = 0; b < 4; ++b) blob.push_back(char((length >> (8 * b)) & 0xFF));
    blob += Lightroom::zlib(packed);
    // The fingerprint is taken of the packed table, not of the compressed blob, so a wrong
    // declared length does not change the name.
    if (name.empty()) name = Lightroom::md5Hex(packed);
    return " crs:RGBTable=\"" + name + "\" crs:Table_" + name + "=\"" + Lightroom::base85(blob) + "\"";
}

// Works for any n from 2 up. The division is in double; in whole numbers all points but the last
// of an axis would fall to 0.
std::string identityTable(int n) {
    std::vector<Vec3> t;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) t.push_back({i / double(n - 1), j / double(n - 1), k / double(n - 1)});
    return Lightroom::packTable(t, n);
}

// Like presetText, but of type "Look", which marks a profile. The table follows the name with
// nothing between them, so its leading space is what separates the attributes.
std::string profileText(const std::string& name, const std::string& table) {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
           "   crs:PresetType=\"Look\" crs:Name=\"" + name + "\"" + table + ">\n"
           "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
}

// Some tests pass a path in a folder they have not made, such as "ok" or "profiles", and depend on
// the folder being created here.
void write(const fs::path& path, const std::string& text) { writeFileAtomically(path, text); }

// Runs a job with no names taken, no progress callback and no stop.
LightroomImportResult importing(const std::vector<fs::path>& inputs) { return LightroomImportJob{inputs}.run(); }

}  // namespace

// Inputs are taken in the order given, and a folder's files come sorted by path. The bytes decide:
// "." comes before "A", "A" before "b", so the hidden file leads.
TEST(LightroomImportJob, FolderWalkTakesXmpFilesInAnyCaseHiddenOnesTooAndNoLinkedFolders) {
    TempDir dir;
    const fs::path root = dir / "presets";
    fs::create_directories(root / "sub" / ".hidden");
    fs::create_directories(dir / "elsewhere");
    for (const char* name : {"A.XMP", "b.xmp", "c.txt", "sub/d.Xmp", "sub/.hidden/e.xmp", ".f.xmp"})
        write(root / name, "x");
    write(dir / "elsewhere" / "g.xmp", "x");
    write(dir / "loose.xmp", "x");
    write(dir / "loose.txt", "x");
    // Were the link followed, g.xmp would appear in the list; a link back to a parent could also
    // keep a walk going round.
    fs::create_directory_symlink(dir / "elsewhere", root / "linked");
    // A folder whose own name ends in .xmp must not be listed as a file.
    fs::create_directories(root / "folder.xmp");
    // An input named directly is still judged by its ending, so loose.txt is dropped. The missing
    // file is kept, so that the run can name it as skipped.
    const auto files = LightroomImportJob{{root, dir / "loose.txt", dir / "loose.xmp", dir / "missing.xmp"}}.files();
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.lexically_relative(dir.path()).generic_string());
    EXPECT_EQ(names, (std::vector<std::string>{"presets/.f.xmp", "presets/A.XMP", "presets/b.xmp",
                                               "presets/sub/.hidden/e.xmp", "presets/sub/d.Xmp", "loose.xmp",
                                               "missing.xmp"}));
}

// Puts one of each kind into a folder and imports it in one run. A file may give a look, a preset,
// both or neither, and may be listed as skipped and still give a preset.
TEST(LightroomImportJob, EachKindOfFileBecomesWhatItShould) {
    TempDir dir;
    // Makes a profile and a preset that applies it, so the import has to tie the two together
    // again.
    const auto package = Lightroom::package("Dusk", "Film", warmCube(9), 9, false, std::nullopt);
    write(dir / "Dusk – profile.xmp", package.profile);
    write(dir / "Dusk – preset.xmp", package.preset);
    write(dir / "Bright.xmp", presetText("Bright", "crs:Exposure2012=\"+0.70\""));
    write(dir / "Nothing.xmp", presetText("Nothing", "crs:Version=\"15.0\""));
    // The twins' tables differ in the primaries word, 1 and 0, and both can be read. The 2 in
    // "Wide" is a value the import refuses.
    write(dir / "Twin 1.xmp", presetText("Twin", "crs:Vibrance=\"10\"", tableAttributes(1)));
    write(dir / "Twin 2.xmp", presetText("Twin", "crs:Saturation=\"-10\"", tableAttributes(0)));
    write(dir / "Wide.xmp", presetText("Wide", "crs:Clarity2012=\"5\"", tableAttributes(2)));

    const LightroomImportResult r = importing({dir.path()});
    ASSERT_EQ(r.looks.size(), 2u);
    EXPECT_EQ(r.looks[0].name, "Dusk");
    EXPECT_EQ(r.looks[0].note, "Imported from Lightroom (Dusk – profile.xmp).");
    EXPECT_TRUE(r.looks[0].isMine);
    EXPECT_EQ(r.looks[1].name, "Twin");
    // A preset that touches nothing K-58 reads is named, not passed over in silence.
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"Nothing.xmp (it holds no setting K-58 reads)",
                                                   "Wide.xmp (" + std::string(LightroomImport::unreadableSpaceMessage) + ")"}));
    // The looks are in My Looks now.
    EXPECT_EQ(LookLibrary::mine().size(), 2u);

    // Grouped by name because two presets are called "Twin". Absence is tested with count(), as
    // the square brackets would insert an empty entry.
    std::map<std::string, std::vector<EditPreset>> presets;
    for (const EditPreset& p : r.presets) presets[p.name].push_back(p);
    EXPECT_EQ(presets.count("Nothing"), 0u);
    ASSERT_EQ(presets["Bright"].size(), 1u);
    EXPECT_EQ(presets["Bright"][0].groups, std::set<EditGroup>{EditGroup::light});
    EXPECT_EQ(presets["Bright"][0].settings().exposure, 0.7);
    EXPECT_FALSE(presets["Bright"][0].settings().lookID);
    // The preset written with the profile applies it: its film settings and the look.
    ASSERT_EQ(presets["Dusk"].size(), 1u);
    EXPECT_EQ(presets["Dusk"][0].groups, std::set<EditGroup>{EditGroup::look});
    EXPECT_EQ(presets["Dusk"][0].settings().lookID, r.looks[0].id);
    // Two presets of one name, both with tables: one look, both presets linked to it.
    ASSERT_EQ(presets["Twin"].size(), 2u);
    for (const EditPreset& p : presets["Twin"]) {
        EXPECT_EQ(p.settings().lookID, r.looks[1].id);
        EXPECT_TRUE(p.groups.count(EditGroup::look));
    }
    // The refused table costs the file its look, not its Clarity setting, so "Wide" is both
    // skipped and imported.
    ASSERT_EQ(presets["Wide"].size(), 1u);
    EXPECT_EQ(presets["Wide"][0].groups, std::set<EditGroup>{EditGroup::presence});
    // The five are Bright, Dusk, Wide and the two Twins.
    EXPECT_EQ(LightroomImportJob::toast(int(r.looks.size()), int(r.presets.size()), r.skipped.size()),
              "Imported 2 looks and 5 presets; couldn't read 2");
    // Given the list in place of its length, the message spells out the first file with its reason
    // and counts the others.
    EXPECT_EQ(LightroomImportJob::toast(int(r.looks.size()), int(r.presets.size()), r.skipped),
              "Imported 2 looks and 5 presets; couldn't read 2: Nothing.xmp (it holds no setting K-58 reads) and 1 more");
}

// Uses a stored file, as its bytes are not UTF-8: the accents of its name must come through, and
// settings that aren't finite must be dropped.
TEST(LightroomImportJob, Latin1TextAndNumbersThatAreNotFinite) {
    TempDir dir;
    fs::copy_file(fs::path(K58_SOURCE_DIR) / "tests" / "fixtures" / "lightroom" / "Cafe Creme.xmp", dir / "Cafe Creme.xmp");
    const LightroomImportResult r = importing({dir / "Cafe Creme.xmp"});
    ASSERT_EQ(r.presets.size(), 1u);
    EXPECT_EQ(r.presets[0].name, "Caf\u00e9 Cr\u00e8me");
    // Just the group of the good value, vibrance, is set. Had the contrast been taken, the light
    // group would be here too.
    EXPECT_EQ(r.presets[0].groups, std::set<EditGroup>{EditGroup::presence});
    const EditSettings edit = r.presets[0].settings();
    EXPECT_EQ(edit.vibrance, 12);
    EXPECT_EQ(edit.contrast, 0);
    EXPECT_EQ(edit.saturation, 0);
    // JSON has no form for infinity or NaN, so one that slipped through would show up as one of
    // these words.
    EXPECT_EQ(r.presets[0].settingsJSON.find("null"), std::string::npos);
    EXPECT_EQ(r.presets[0].settingsJSON.find("inf"), std::string::npos);
}

// A file that can't be used is listed with its reason and must not end the run or cost the good
// file its preset.
TEST(LightroomImportJob, UnreadableFilesAreNamedAndTheRestGoesOn) {
    TempDir dir;
    write(dir / "Good.xmp", presetText("Good", "crs:Dehaze=\"5\""));
    {
        std::ofstream big(dir / "Huge.xmp", std::ios::binary);
        // Seeking past the end and writing one byte makes a file of maxFileBytes + 2 bytes, just
        // over the limit, without writing its contents out.
        big.seekp(std::streamoff(LightroomImportJob::maxFileBytes + 1));
        big.put('x');
    }
    // Files given one by one are reported in the order given, here Huge before Gone.
    const LightroomImportResult r = importing({dir / "Good.xmp", dir / "Huge.xmp", dir / "Gone.xmp"});
    EXPECT_EQ(r.skipped, (std::vector<std::string>{"Huge.xmp (it is larger than the 16 MB such a file may have)",
                                                   "Gone.xmp (it isn't there)"}));
    ASSERT_EQ(r.presets.size(), 1u);
    EXPECT_EQ(LightroomImportJob::toast(0, 1, r.skipped.size()), "Imported 0 looks and 1 preset; couldn't read 2");
}

// Each case is one broken file and the words the user should read for it. All are imported
// together, so this also shows that none of them stops the others.
TEST(LightroomImportJob, EveryFileNotImportedIsNamedWithItsReason) {
    TempDir dir;
    const std::string good = identityTable(3);
    const std::string goodText = tableOf(good);
    // Finds where the table's encoded text begins, past the =" of its crs:Table_ attribute. The
    // truncated case keeps half of that text and closes the quote again, so the XML stays
    // well-formed and the fault is in the table alone.
    const std::size_t textStart = goodText.find("=\"", goodText.find("crs:Table_")) + 2;
    std::string wrongHeader = good;
    wrongHeader[0] = 9;
    std::string utf16 = "\xFF\xFE";
    // The mark FF FE and then a zero after each character make little-endian UTF-16 of plain ASCII
    // text.
    for (char c : presetText("Wide", "crs:Exposure2012=\"1\"")) utf16 += std::string{c, '\0'};
    std::string deep = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">";
    // The tags match, but they are nested 200,000 deep, which could exhaust the stack of a reader
    // that calls itself for each level. It has to be turned down like broken XML.
    for (int i = 0; i < 200000; ++i) deep += "<a>";
    for (int i = 0; i < 200000; ++i) deep += "</a>";
    deep += "</x:xmpmeta>";
    // A good table of 3 points under the fingerprint of one of 2 points.
    const std::string notMatching = tableOf(good, Lightroom::md5Hex(identityTable(2)));
    struct Case {
        std::string file, text, reason;
    };
    // A length of 16 is too small for a table and 64,000,000 too large, so both are refused for
    // the size. The real length plus 100 is a possible size, and the fault shows when the stream
    // ends early. "Binary.xmp" gives its length, 16, because a string made from the literal alone
    // would end at the first zero byte.
    const std::vector<Case> cases = {
        {"Bad base85.xmp", profileText("A", " crs:RGBTable=\"AB\" crs:Table_AB=\"~~~~ ~~~~ ~~~~ ~~~~\""),
         "its colour table is damaged"},
        {"Declares 16.xmp", profileText("A", tableOf(good, "", 16)), "its colour table declares a size no table has"},
        {"Declares 64 MB.xmp", profileText("A", tableOf(good, "", 64'000'000)),
         "its colour table declares a size no table has"},
        {"Longer than it is.xmp", profileText("A", tableOf(good, "", std::uint32_t(good.size() + 100))),
         "its colour table is cut short or damaged"},
        {"Truncated.xmp", profileText("A", goodText.substr(0, textStart + (goodText.size() - textStart) / 2) + "\""),
         "its colour table is cut short or damaged"},
        {"Wrong header.xmp", profileText("A", tableOf(wrongHeader)), "its colour table is damaged"},
        {"No table text.xmp", profileText("A", " crs:RGBTable=\"AB\""), "the colour table it names isn't in it"},
        {"Binary.xmp", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "it isn't text"},
        {"UTF-16.xmp", utf16, "it is UTF-16 text, not UTF-8"},
        {"Empty.xmp", "", "it is empty"},
        {"Blank.xmp", " \n\t\n", "it is empty"},
        {"Unterminated.xmp", presetText("U", "crs:Exposure2012=\"1\"").substr(0, 150), "it isn't well-formed XMP"},
        {"Deep.xmp", deep, "it isn't well-formed XMP"},
        {"Not XMP.xmp", "Exposure +1", "it isn't well-formed XMP"},
        {"Knows nothing.xmp", presetText("K", "crs:Version=\"15.0\""), "it holds no setting K-58 reads"},
        {"Hue and saturation.xmp",
         profileText("H", " crs:LookTable=\"E1095149FDB39D7A057BAB208837E2E1\" "
                              "crs:Table_E1095149FDB39D7A057BAB208837E2E1=\"0123456789abcdefghij\""),
         "its colour is a hue and saturation table, which K-58 doesn't read"},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        write(dir / c.file, c.text);
        expected.push_back(c.file + " (" + c.reason + ")");
    }
    // Skipped files come in the walk's sorted order, while the cases are listed by kind.
    std::sort(expected.begin(), expected.end());
    const LightroomImportResult r = importing({dir.path()});
    EXPECT_TRUE(r.looks.empty());
    EXPECT_TRUE(r.presets.empty());
    // Comparing the whole list shows that each file is named once, with no reason besides its own.
    EXPECT_EQ(r.skipped, expected);

    // The same table under its own name is read, and under another name too, as Camera Raw
    // reads one.
    write(dir / "ok" / "Good.xmp", profileText("Good", goodText));
    write(dir / "ok" / "Not its fingerprint.xmp", profileText("Other", notMatching));
    // Just the subfolder is imported, so the bad files beside it don't come up again.
    const LightroomImportResult ok = importing({dir / "ok"});
    EXPECT_EQ(ok.looks.size(), 2u);
    // The streamed message is evaluated on failure alone, when the list has a first entry.
    EXPECT_TRUE(ok.skipped.empty()) << ok.skipped.front();
}

// A small file can declare a huge table. The reader has to accept the length, as it is within the
// limit, yet hold on to no more than a real table can need.
TEST(LightroomImportJob, ATableThatDeclaresTheMostBytesKeepsOnlyTheTable) {
    // A 2-point table followed by zeros up to the largest length a table may declare: the
    // stream is 60 kB, the bytes it declares 64 MB.
    std::string packed = identityTable(2);
    // The padding is all zeros and compresses to almost nothing, which is how so few characters
    // come to declare so much.
    packed.resize(LightroomImport::longestPackedTable, '\0');
    const auto encoded = Lightroom::encodeTable(packed);
    // Guards the test itself: with a large text it would no longer show a small file that declares
    // a large table.
    EXPECT_LT(encoded.text.size(), 100'000u);
    std::string fault;
    const auto table = LightroomImport::readTable(encoded.text, &fault);
    ASSERT_TRUE(table) << fault;
    EXPECT_EQ(table->n, 2);
    // What is kept is cut at the size of the largest table, not at the declared length, and has to
    // be the beginning of the packed bytes.
    EXPECT_EQ(table->raw.size(), LightroomImport::largestTableBytes);
    EXPECT_EQ(table->raw, packed.substr(0, LightroomImport::largestTableBytes));

}

// Covers names that clash within one import and names that clash with looks the user already has,
// and checks that a preset still finds its own profile when two share a name.
TEST(LightroomImportJob, ALookTakesAFreeNameAndEachPresetItsOwnProfile) {
    TempDir dir;
    // Two looks of one name handed off together: "Dusk" and "Dusk 2" in the zip, read in
    // the zip's order; and a profile of a name a look of the user's has.
    const auto first = Lightroom::package("Dusk", "Film", warmCube(9), 9, false, std::nullopt);
    // Another size of cube, 5 points in place of 9, so the two profiles named "Dusk" hold
    // different tables.
    const auto second = Lightroom::package("Dusk", "Film", warmCube(5), 5, true, std::nullopt);
    write(dir / "Dusk \u2013 profile.xmp", first.profile);
    write(dir / "Dusk \u2013 preset.xmp", first.preset);
    write(dir / "Dusk 2 \u2013 profile.xmp", second.profile);
    write(dir / "Dusk 2 \u2013 preset.xmp", second.preset);
    write(dir / "Night Cine.xmp", Lightroom::package("Night Cine", "G", warmCube(5), 5, false, std::nullopt).profile);
    // The second list holds the names already in use. Both "Night Cine" and its first substitute
    // are taken, so the import has to go on to "(Lightroom 2)".
    const LightroomImportResult r = LightroomImportJob{{dir.path()}, {"Night Cine", "Night Cine (Lightroom)"}}.run();
    ASSERT_EQ(r.looks.size(), 3u);
    // In the walk's order: "Dusk 2 – …" before "Dusk – …".
    EXPECT_EQ(r.looks[0].name, "Dusk");
    // "Dusk 2" is read first because the byte of "2", 0x32, is lower than the dash's first byte,
    // 0xE2. It therefore gets the plain name, and the other "Dusk" the one with the suffix.
    EXPECT_EQ(r.looks[0].note, "Imported from Lightroom (Dusk 2 \u2013 profile.xmp).");
    EXPECT_EQ(r.looks[1].name, "Dusk (Lightroom)");
    EXPECT_EQ(r.looks[1].note, "Imported from Lightroom (Dusk \u2013 profile.xmp).");
    EXPECT_EQ(r.looks[2].name, "Night Cine (Lightroom 2)");
    ASSERT_EQ(r.presets.size(), 2u);
    EXPECT_EQ(r.presets[0].name, "Dusk");
    EXPECT_EQ(r.presets[0].settings().lookID, r.looks[0].id) << "the preset read with the first profile";
    EXPECT_EQ(r.presets[1].settings().lookID, r.looks[1].id) << "the preset read with the second profile";
    // A name not in use is returned as it is. Otherwise the suffix is tried without a number, then
    // with 2, 3 and so on until one is free.
    EXPECT_EQ(LightroomImportJob::freeName("A", {}), "A");
    EXPECT_EQ(LightroomImportJob::freeName("A", {"A", "A (Lightroom)", "A (Lightroom 2)"}), "A (Lightroom 3)");
}

// A preset pack's presets apply its profiles by reference, crs:Look naming the profile and
// its UUID, under names of their own: each is linked to the look its profile made here, by
// the UUID, or by the name where the two do not both have a UUID.
TEST(LightroomImportJob, APresetIsLinkedToTheProfileItsLookNames) {
    const std::string uuid = "0123456789ABCDEF0123456789ABCDEF";
    // Writes a preset with one setting of its own and a nested crs:Look that names a profile but
    // carries no table. The attributes passed in must begin with a space.
    auto presetApplying = [](const std::string& name, const std::string& lookAttributes) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
               "  <rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
               "   crs:PresetType=\"Normal\" crs:Name=\"" + name + "\" crs:Exposure2012=\"+0.20\">\n"
               "   <crs:Look>\n    <rdf:Description" + lookAttributes + " crs:Amount=\"1\" crs:Stubbed=\"true\"/>\n   </crs:Look>\n"
               "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
    };
    struct Case {
        const char* what;
        std::string profileUUID;  // "" for none
        std::string look;         // the preset's crs:Look attributes
        bool linked;
    };
    // Two UUIDs are compared without regard to case, and when both sides have one it decides
    // alone: in the fifth case the names agree, but FFFF… against 0123… leaves the preset
    // unlinked.
    const std::vector<Case> cases = {
        {"the same UUID, another name", uuid, " crs:Name=\"Portra 400 v2\" crs:UUID=\"" + uuid + "\"", true},
        {"the same UUID in lower case", uuid, " crs:Name=\"Other\" crs:UUID=\"0123456789abcdef0123456789abcdef\"", true},
        {"the profile's name, no UUID in the look", uuid, " crs:Name=\"Portra 400\"", true},
        {"the profile's name, the profile without a UUID", "", " crs:Name=\"Portra 400\" crs:UUID=\"" + uuid + "\"", true},
        {"the profile's name but another UUID", uuid, " crs:Name=\"Portra 400\" crs:UUID=\"FFFF456789ABCDEF0123456789ABCDEF\"", false},
        {"another profile", uuid, " crs:Name=\"Adobe Color\" crs:UUID=\"B952C231111CD8E0ECCF14B86BAA7077\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Left out altogether when the case has no UUID, as an empty attribute would be a
        // different input.
        const std::string id = c.profileUUID.empty() ? "" : " crs:UUID=\"" + c.profileUUID + "\"";
        write(dir / "Portra 400.xmp", profileText("Portra 400", id + tableAttributes(1)));
        write(dir / "Soft Skin.xmp", presetApplying("Soft Skin", c.look));
        const LightroomImportResult r = importing({dir.path()});
        ASSERT_EQ(r.looks.size(), 1u);
        ASSERT_EQ(r.presets.size(), 1u);
        const EditPreset& preset = r.presets[0];
        EXPECT_EQ(preset.name, "Soft Skin");
        // A preset whose profile isn't found is still imported, without a look and without the
        // look group; its exposure stays.
        EXPECT_EQ(preset.settings().lookID, c.linked ? std::optional(r.looks[0].id) : std::nullopt);
        EXPECT_EQ(preset.groups.count(EditGroup::look), c.linked ? 1u : 0u);
        EXPECT_TRUE(preset.groups.count(EditGroup::light));
    }
}

// The test plays two parts. The parent writes the files, sets an environment variable and starts
// its own program again for this one test. The child finds the variable, imports the folder,
// prints a line and returns before the parent's part. A child that runs out of memory ends with a
// bad status or without its line.
TEST(LightroomImportJob, ImportingHoldsOneFileAtATime) {
    // The import runs in a child (this test again) under an address-space limit that the
    // tables of every file held together would pass many times over.
    if (const char* folder = std::getenv("K58_LIGHTROOM_IMPORT_CHILD")) {
        const LightroomImportResult r = importing({fs::path(folder)});
        std::string peak;
        // The peak figures are there for whoever reads the log. If the file can't be opened they
        // stay empty and the result is not affected.
        if (std::ifstream status("/proc/self/status"); status)
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmPeak", 0) == 0 || line.rfind("VmHWM", 0) == 0) peak += line + "; ";
        // The parent searches for the beginning of this line, so its wording and the text expected
        // below have to change together.
        std::printf("made %zu looks, %zu not; %s\n", r.looks.size(), r.skipped.size(), peak.c_str());
        return;
    }
    TempDir dir;
    // Profiles whose tables declare 64 MB each, 60 kB of text apiece (8 hold 512 MB); and
    // profiles with the largest real table, 64 points (1.5 MB packed, 8 MB as a table).
    std::string bomb = identityTable(2);
    // The same trick as in the test above: mostly zeros, so the files are small while the tables
    // they declare are not.
    bomb.resize(LightroomImport::longestPackedTable, '\0');
    const auto bombTable = Lightroom::encodeTable(bomb);
    const auto largest = Lightroom::encodeTable(identityTable(64));
    // 8 files of the first kind and 24 of the second make the 32 looks expected below. Files of a
    // kind share one name and one table, and each still has to become a look.
    for (const auto& [count, table, name] : {std::tuple{8, bombTable, "Declares 64 MB"}, {24, largest, "64 points"}})
        for (int i = 0; i < count; ++i)
            write(dir / "profiles" / (std::string(name) + " " + std::to_string(i) + ".xmp"),
                  profileText(name, " crs:RGBTable=\"" + table.name + "\" crs:Table_" + table.name + "=\"" + table.text + "\""));
    // Set in this process for the child to inherit. It has to be removed afterwards, or a repeat
    // of this test in the same process would take itself for the child.
    setenv("K58_LIGHTROOM_IMPORT_CHILD", (dir / "profiles").c_str(), 1);
    // glibc reserves 64 MB of address space for each thread's heap; with two heaps the limit
    // measures what is used, whatever the number of cores.
    setenv("MALLOC_ARENA_MAX", "2", 1);
    // The link is resolved here, because in the child /proc/self means the child. The filter
    // repeats this test's full name; if they part, the child skips the import and its line is
    // missing. The limit is 768 × 2^20 bytes, 768 MiB.
    const auto r = test::runProgram(fs::canonical("/proc/self/exe").string(), {"--gtest_filter=LightroomImportJob.ImportingHoldsOneFileAtATime"}, 280,
                                    std::uint64_t(768) << 20);
    unsetenv("K58_LIGHTROOM_IMPORT_CHILD");
    unsetenv("MALLOC_ARENA_MAX");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The child's output also has the test runner's own lines, so the text is searched for and not
    // compared whole.
    EXPECT_NE(r.out.find("made 32 looks, 0 not"), std::string::npos) << r.out << r.err;
    // Copies the child's line into this log, or all its output when the line isn't there.
    std::printf("%s", r.out.substr(r.out.find("made") == std::string::npos ? 0 : r.out.find("made")).c_str());
}

// Progress is counted in steps, not files: four files make twelve, and the last call must reach
// the total.
TEST(LightroomImportJob, ProgressAndStop) {
    TempDir dir;
    // All four presets are called "P". Presets aren't merged or renamed for sharing a name, so
    // four come back.
    for (int i = 0; i < 4; ++i) write(dir / ("P" + std::to_string(i) + ".xmp"), presetText("P", "crs:Dehaze=\"5\""));
    std::vector<std::pair<int, int>> steps;
    const LightroomImportResult all = LightroomImportJob{{dir.path()}}.run([&](int d, int t) { steps.emplace_back(d, t); });
    EXPECT_EQ(all.presets.size(), 4u);
    EXPECT_FALSE(all.stopped);
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps.back(), (std::pair<int, int>{12, 12}));

    std::stop_source source;
    const LightroomImportResult cut = LightroomImportJob{{dir.path()}}.run(
        [&](int d, int) {
            // Asks for the stop from inside the callback, at step 2 of 12, so the point of the
            // stop doesn't depend on timing.
            if (d == 2) source.request_stop();
        },
        source.get_token());
    EXPECT_TRUE(cut.stopped);
    // A stopped run hands back no presets, not a part of them, so a caller can't mistake it for a
    // finished import.
    EXPECT_TRUE(cut.presets.empty());
}

// One is singular, zero and the rest are plural, and the part about unread files is left out when
// there are none.
TEST(LightroomImportJob, Toasts) {
    struct Case {
        int looks, presets;
        std::size_t skipped;
        // False when the presets could not be stored. The message then counts 0 presets, although
        // 4 were read, and says why.
        bool saved;
        const char* text;
    };
    for (const Case& c : {Case{1, 0, 0, true, "Imported 1 look and 0 presets"},
                          Case{2, 1, 3, true, "Imported 2 looks and 1 preset; couldn't read 3"},
                          Case{0, 0, 0, true, "Imported 0 looks and 0 presets"},
                          Case{1, 4, 0, false, "Imported 1 look and 0 presets; couldn't save the presets"}})
        EXPECT_EQ(LightroomImportJob::toast(c.looks, c.presets, c.skipped, c.saved), c.text);
}
}  // namespace lightroom_import_job_test
