/*
 * Exercises whole-file reads, atomic writes, output files and folders that appear on commit, and
 * folder copies, against real files in temporary folders. Most tests set up a folder, run one
 * operation and then compare a sorted listing and the bytes left behind, so a stray temporary
 * shows up as well as wrong content. Links, FIFOs and devices are mixed in to check that what
 * isn't a regular file is refused or left alone. Some tests change state of the whole process,
 * such as the umask, the file size limit or the kind of temporary used, and put it back before
 * they end. The support folder is shared too, so the test that writes there clears up by hand.
 */
#include "platform/error.h"
#include "platform/files.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace fs = std::filesystem;
using k58::test::TempDir;

// The folder "sub" doesn't exist beforehand, so the write has to create it. The keys go in as b, a
// and come out as a, b because nlohmann's default object keeps them sorted.
TEST(AtomicFiles, WritesPrettyJsonAndReplacesWhole) {
    TempDir dir;
    auto file = dir / "sub" / "store.json";
    k58::writeJsonAtomically(file, nlohmann::json{{"b", 1}, {"a", 2}});
    EXPECT_EQ(*k58::readFile(file), "{\n  \"a\": 2,\n  \"b\": 1\n}\n");
    k58::writeFileAtomically(file, "new");
    EXPECT_EQ(*k58::readFile(file), "new");
    // No temporary file is left beside it.
    int count = 0;
    // Hidden entries are counted too, so a leftover temporary with a leading dot would make this
    // 2.
    for (auto& e : fs::directory_iterator(file.parent_path())) { (void)e; ++count; }
    EXPECT_EQ(count, 1);
}

// The parent of the target is a regular file, so no folder can be made there and the write has to
// throw. The file standing in the way must keep its byte.
TEST(AtomicFiles, FailedWriteLeavesOldFileAndThrows) {
    TempDir dir;
    auto blocker = dir / "not-a-folder";
    k58::writeFileAtomically(blocker, "x");
    EXPECT_THROW(k58::writeFileAtomically(blocker / "store.json", "y"), QuillfernError);
    EXPECT_EQ(*k58::readFile(blocker), "x");
}

// The damaged file is moved, not copied: its name is free again after each call, and the last call
// finds nothing and returns empty. The first one set aside gets no number and the next gets 2, so
// neither overwrites the other.
TEST(AtomicFiles, DamagedFilesAreSetAsideNumbered) {
    TempDir dir;
    auto file = dir / "Presets.json";
    k58::writeFileAtomically(file, "{broken");
    auto first = k58::setAsideDamaged(file);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->filename(), "Presets.json (damaged)");
    k58::writeFileAtomically(file, "{again");
    auto second = k58::setAsideDamaged(file);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->filename(), "Presets.json (damaged 2)");
    EXPECT_EQ(*k58::readFile(*first), "{broken");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(k58::setAsideDamaged(file));
}

// Needs `QUILLFERN_SUPPORT` in the environment, since its value is compared with the folder the
// library reports.
TEST(SupportFolder, TestsRunInAPrivateSupportFolder) {
    EXPECT_TRUE(k58::isSupportRun());
    auto dir = k58::supportDirectory();
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(dir.string(), std::string(std::getenv("QUILLFERN_SUPPORT")));
}

namespace {

// What a folder holds, hidden entries included, by name.
std::vector<std::string> namesIn(const fs::path& folder) {
    // Sorted because a directory is iterated in no particular order, while the tests compare
    // against fixed lists.
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A failed `ASSERT_EQ` returns from this helper only; the calling test records the failure and
// goes on.
void makeFifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }

// A character device like /dev/null, made inside the test's folder so that nothing real is
// at risk; none when the test may not make devices.
bool makeNullDevice(const fs::path& path) { return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }

// The mask drops the file type and keeps the permission, set-id and sticky bits. `stat` follows
// links, and if it fails the zeroed struct gives mode 0.
mode_t modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Switches the library to temporaries that have a name in the folder for the length of a scope,
// also when an ASSERT leaves the test early. The destructor sets the switch to off instead of the
// earlier value, so these don't nest.
class NamedTemporaries {
public:
    explicit NamedTemporaries(bool on) { k58::detail::useNamedTemporaries(on); }
    ~NamedTemporaries() { k58::detail::useNamedTemporaries(false); }
};

}  // namespace

// Each path is read with its own limit and falls into one of three outcomes: bytes, nothing there
// (empty, with no problem stated), or refused with a sentence saying why.
TEST(WholeFileReads, OnlyRegularFilesWithinTheLimitAreRead) {
    TempDir dir;
    k58::writeFileAtomically(dir / "small", "12345");
    k58::writeFileAtomically(dir / "empty", "");
    fs::create_directory(dir / "folder");
    makeFifo(dir / "fifo");
    fs::create_symlink(dir / "small", dir / "link");
    fs::create_symlink("/dev/zero", dir / "zero-link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    struct Case {
        fs::path path;
        std::uint64_t limit;
        std::optional<std::string> bytes;
        std::string problem;  // a part of the sentence; empty when nothing is there
    };
    // The limit is inclusive: the five bytes of "small" are read at limit 5 and refused at limit
    // 4, where the message states the limit in megabytes and so says 0. A path below a regular
    // file and a dangling link count as missing, not as refused.
    const Case cases[] = {
        {dir / "small", 5, "12345", ""},
        {dir / "empty", 5, "", ""},
        {dir / "link", 5, "12345", ""},
        {dir / "small", 4, std::nullopt, "Couldn't read \u201Csmall\u201D: it is larger than the 0 MB"},
        {dir / "missing", 5, std::nullopt, ""},
        {dir / "small" / "below", 5, std::nullopt, ""},
        {dir / "dangling", 5, std::nullopt, ""},
        {dir / "folder", 5, std::nullopt, "Couldn't read \u201Cfolder\u201D: it is a folder."},
        // Neither waits for a writer nor reads for ever.
        {dir / "fifo", 5, std::nullopt, "Couldn't read \u201Cfifo\u201D: it is not a regular file."},
        {"/dev/zero", k58::readLimit::recipe, std::nullopt, "it is not a regular file"},
        {"/dev/null", k58::readLimit::recipe, std::nullopt, "it is not a regular file"},
        {dir / "zero-link", k58::readLimit::recipe, std::nullopt, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        auto read = k58::readFile(c.path, c.limit);
        // The cast compares the result as a plain optional string, leaving out the problem text,
        // which is checked separately.
        EXPECT_EQ(static_cast<const std::optional<std::string>&>(read), c.bytes) << c.path;
        EXPECT_EQ(read.refused(), !c.problem.empty()) << c.path;
        // An empty expected problem is found in any text, so this line proves nothing for those
        // cases; the `refused` check above covers them.
        EXPECT_NE(read.problem.find(c.problem), std::string::npos) << c.path << ": " << read.problem;
    }
    // Only a regular file is the store's to set aside.
    EXPECT_TRUE(k58::readFile(dir / "small", 4).unreadableFile());
    EXPECT_FALSE(k58::readFile(dir / "fifo", 4).unreadableFile());
    EXPECT_FALSE(k58::readFile(dir / "folder", 4).unreadableFile());
    // Files the system makes up as they are read are regular too, and read to their end.
    EXPECT_TRUE(k58::readFile("/proc/self/status", k58::readLimit::record));
}

// Each target that isn't a regular file must be refused by both the write and `canWriteAt`, and
// the refusals must leave the folder's listing unchanged. A dangling link is refused too, so
// nothing is created at its target.
TEST(OutputFiles, OnlyRegularFilesOrLinksToThemAreReplaced) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    makeFifo(dir / "fifo");
    fs::create_symlink("/dev/null", dir / "null-link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_symlink(dir / "folder", dir / "folder-link");
    std::vector<std::string> refused = {"folder", "fifo", "null-link", "dangling", "folder-link"};
    // Making a device usually needs extra privileges, so this case joins the list only where
    // `mknod` succeeds.
    if (makeNullDevice(dir / "null")) refused.push_back("null");
    const auto before = namesIn(dir.path());
    for (const auto& name : refused) {
        try {
            k58::writeFileAtomically(dir / name, "new");
            ADD_FAILURE() << name << " was written over";
        } catch (const QuillfernError& e) {
            // `rfind` with position 0 can match only at the start, so this tests that the message
            // begins with the name as given, even for a link.
            EXPECT_EQ(std::string(e.what()).rfind("Couldn't write " + name + ": ", 0), 0u) << e.what();
        }
        EXPECT_FALSE(k58::canWriteAt(dir / name)) << name;
    }
    EXPECT_EQ(namesIn(dir.path()), before);
    EXPECT_TRUE(namesIn(dir / "folder").empty());
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // A link to a regular file stays a link; its target gets the new bytes.
    k58::writeFileAtomically(dir / "target", "old");
    // The relative target is resolved from the link's own folder, so the writer must not resolve
    // it from the working directory.
    fs::create_symlink("target", dir / "link");
    EXPECT_TRUE(k58::canWriteAt(dir / "link"));
    k58::writeFileAtomically(dir / "link", "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(*k58::readFile(dir / "target"), "new");
    // The two extra entries are "target" and "link"; a third would be a leftover temporary.
    EXPECT_EQ(namesIn(dir.path()).size(), before.size() + 2);
}

// A store's file linked elsewhere (a last good copy pointing at a photo, say) must not
// have that file replaced: in the support folder the link itself becomes the store's file.
TEST(OutputFiles, InTheSupportFolderALinkIsReplacedByAFile) {
    // Three kinds of target are tried: a regular file outside, a path that doesn't exist and a
    // device. Outside the support folder the last two would make the write fail; here each link
    // gives way to a file and a warning on the error stream.
    TempDir outside;
    const fs::path store = k58::supportDirectory() / "Links" / "store.json";
    fs::create_directories(store.parent_path());
    k58::writeFileAtomically(outside / "photo.json", "the user's");
    for (const fs::path& target : {outside / "photo.json", outside / "nowhere", fs::path("/dev/null")}) {
        // Removes the link or file itself, never a link's target, and is no error in the first
        // round when nothing is there. Without it `create_symlink` would fail on the file left by
        // the round before.
        fs::remove(store);
        fs::create_symlink(target, store);
        testing::internal::CaptureStderr();
        k58::writeFileAtomically(store, "store");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::is_symlink(store)) << target;
        EXPECT_EQ(*k58::readFile(store), "store") << target;
        EXPECT_NE(err.find("K-58: " + store.string() + " was a symbolic link"), std::string::npos) << err;
    }
    EXPECT_EQ(*k58::readFile(outside / "photo.json"), "the user's");
    EXPECT_TRUE(k58::insideSupportDirectory(store));
    EXPECT_FALSE(k58::insideSupportDirectory(outside / "photo.json"));
    // The folder doesn't count as inside itself, and the sibling ending in "-other" shares its
    // text as a prefix, so a bare comparison of string beginnings would wrongly accept it.
    EXPECT_FALSE(k58::insideSupportDirectory(k58::supportDirectory()));
    EXPECT_FALSE(k58::insideSupportDirectory(k58::supportDirectory().string() + "-other/x"));
    // The support folder outlives this test, unlike a `TempDir`, so its subfolder is removed here.
    fs::remove_all(store.parent_path());
}

// Both kinds of temporary must give the same modes, so the whole test runs once for each.
TEST(OutputFiles, PermissionsAreANewFilesOrTheReplacedFilesOwn) {
    for (bool named : {false, true}) {
        NamedTemporaries mode(named);
        TempDir dir;
        // With this mask a new file gets 0666 & ~027 = 0640. The mask belongs to the whole
        // process, so it is put back straight after the one write that needs it.
        const mode_t oldMask = ::umask(027);
        k58::writeFileAtomically(dir / "new", "x");
        ::umask(oldMask);
        EXPECT_EQ(modeOf(dir / "new"), 0640u) << named;
        k58::writeFileAtomically(dir / "kept", "x");
        // 0604 gives others more than the group, which a common mask such as 022 wouldn't produce
        // (that gives 0644), so finding it after the second write shows it was carried over from
        // the replaced file.
        fs::permissions(dir / "kept", fs::perms(0604));
        k58::writeFileAtomically(dir / "kept", "y");
        EXPECT_EQ(modeOf(dir / "kept"), 0604u) << named;
        EXPECT_EQ(*k58::readFile(dir / "kept"), "y");
    }
}

TEST(OutputFiles, NothingIsNamedUntilCommitted) {
    for (bool named : {false, true}) {
        NamedTemporaries mode(named);
        TempDir dir;
        k58::writeFileAtomically(dir / "photo.jpg", "old");
        {
            // Goes out of scope without a commit, after bytes were added both through the object
            // and through its path. Neither may reach the old file or leave an entry in the
            // folder.
            k58::OutputFile dropped(dir / "photo.jpg");
            dropped.write("half");
            // Writers that take a path reach the same file.
            std::FILE* f = std::fopen(dropped.writingPath().c_str(), "ab");
            ASSERT_TRUE(f) << named;
            std::fputs(" more", f);
            std::fclose(f);
        }
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"photo.jpg"}) << named;
        EXPECT_EQ(*k58::readFile(dir / "photo.jpg"), "old");

        // The first round replaces a file and the second makes a new one. Each starts with just
        // photo.jpg in the folder.
        for (const char* name : {"photo.jpg", "other.jpg"}) {
            k58::OutputFile file(dir / name);
            // Before the commit a named temporary is a second entry beside photo.jpg, while the
            // other kind has no entry in the folder at all.
            EXPECT_EQ(namesIn(dir.path()).size(), named ? 2u : 1u) << named;
            // The path is opened anew and closed before the commit, since `fputs` may hold the
            // bytes in its buffer until `fclose`.
            std::FILE* f = std::fopen(file.writingPath().c_str(), "wb");
            ASSERT_TRUE(f);
            std::fputs("whole", f);
            std::fclose(f);
            file.commit();
        }
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"other.jpg", "photo.jpg"})) << named;
        EXPECT_EQ(*k58::readFile(dir / "photo.jpg"), "whole");
    }
}

TEST(OutputFiles, StaleTemporariesOfOursAreRemovedWhenWritingThere) {
    TempDir dir;
    // Old enough to count as left behind; files made during the test are seconds old and count as
    // still in use.
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    const std::vector<std::string> stale = {".photo.jpg.k58tmp-0A1B2C3D", ".0F2C7F6C-1A2B-4C3D-8E9F-0123456789AB.jpg"};
    const std::vector<std::string> kept = {".photo.jpg.k58tmp-0A1B2C3E",  // fresh: a write going on now
                                           ".photo.jpg.tmp", ".notes.123456", ".0F2C7F6C-1A2B-4C3D-8E9F-0123456789AB.txt"};
    // Made without our writer, which would sweep the folder before they are old.
    for (const auto& name : stale) std::ofstream(dir / name) << "";
    for (const auto& name : kept) std::ofstream(dir / name) << "";
    for (const auto& name : stale) fs::last_write_time(dir / name, twoDaysAgo);
    // Starts at 1 to leave the first name fresh. The others are just as old as the stale ones, so
    // only their names can save them.
    for (std::size_t i = 1; i < kept.size(); ++i) fs::last_write_time(dir / kept[i], twoDaysAgo);
    fs::create_symlink("/dev/null", dir / ".old.jpg.k58tmp-00000000");  // named like ours, but not a file

    // An ordinary write into the folder is what sets off the sweep; nothing else here asks for it.
    k58::writeFileAtomically(dir / "photo.jpg", "new");
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::is_symlink(dir / ".old.jpg.k58tmp-00000000"));
    EXPECT_EQ(*k58::readFile(dir / "photo.jpg"), "new");
}

// Two shapes count as ours. One is a dot, a name that isn't empty, ".k58tmp-" and eight hex digits
// in either case; the other is a dot, a UUID and an extension from a limited set, where .heic and
// .probe pass but .xmp doesn't. A looser match would let the sweep delete files of the user.
TEST(OutputFiles, OurTemporaryNames) {
    const std::pair<const char*, bool> cases[] = {
        {".a.k58tmp-0123ABCD", true},
        {".photo (1).tiff.k58tmp-ffffffff", true},
        {".0F2C7F6C-1A2B-4C3D-8E9F-0123456789AB.heic", true},
        {".0F2C7F6C-1A2B-4C3D-8E9F-0123456789AB.probe", true},
        {"a.k58tmp-0123ABCD", false},    // not hidden
        {".a.k58tmp-0123ABC", false},    // short tag
        {".a.k58tmp-0123ABCG", false},   // not hex
        {".k58tmp-0123ABCD", false},     // no name
        {".0F2C7F6C-1A2B-4C3D-8E9F-0123456789AB", false},
        {".0F2C7F6C-1A2B-4C3D-8E9F-0123456789AB.xmp", false},
        {".0F2C7F6C_1A2B-4C3D-8E9F-0123456789AB.jpg", false},
    };
    for (const auto& [name, ours] : cases) EXPECT_EQ(k58::detail::isOurTemporaryName(name), ours) << name;
}

TEST(FolderCopies, MadeWholeOrNotAtAll) {
    TempDir dir;
    const fs::path from = dir / "look";
    k58::writeFileAtomically(from / "a.cube", std::string(4000, 'a'));
    k58::writeFileAtomically(from / "b.json", "{}");
    // Named like a file that would be copied, so it is the kind of entry and not the extension
    // that must rule it out.
    fs::create_directory(from / "folder.cube");
    fs::create_symlink(from / "b.json", from / "link.json");
    const std::vector<std::string> names = {"a.cube", "b.json", "missing", "folder.cube", "link.json"};
    const fs::path versions = dir / "versions";

    // A copy that fails part-way (here the disk is full after a few bytes) leaves nothing.
    {
        // a.cube has 4000 bytes, so its copy breaks off at this limit of 100. The limit ends with
        // the block, which lets the same copy succeed below.
        k58::test::FileSizeLimit full(100);
        EXPECT_FALSE(k58::copyIntoNewFolder(from, names, versions / "1.0"));
    }
    // `namesIn` throws on a folder that doesn't exist, so this also shows that the failed copy
    // leaves the parent "versions" in place.
    EXPECT_TRUE(namesIn(versions).empty());

    // Regular files and links to them are copied; anything else is passed over.
    ASSERT_TRUE(k58::copyIntoNewFolder(from, names, versions / "1.0"));
    // "missing" and "folder.cube" are passed over without making the copy fail. The link arrives
    // as a regular file with its target's bytes.
    EXPECT_EQ(namesIn(versions / "1.0"), (std::vector<std::string>{"a.cube", "b.json", "link.json"}));
    EXPECT_EQ(*k58::readFile(versions / "1.0" / "a.cube"), std::string(4000, 'a'));
    EXPECT_FALSE(fs::is_symlink(versions / "1.0" / "link.json"));
    EXPECT_EQ(namesIn(versions), std::vector<std::string>{"1.0"});

    // A folder already there is never replaced or added to, even an empty one.
    k58::writeFileAtomically(from / "a.cube", "changed");
    fs::create_directory(versions / "1.1");
    EXPECT_FALSE(k58::copyIntoNewFolder(from, names, versions / "1.0"));
    EXPECT_FALSE(k58::copyIntoNewFolder(from, names, versions / "1.1"));
    EXPECT_EQ(*k58::readFile(versions / "1.0" / "a.cube"), std::string(4000, 'a'));
    EXPECT_TRUE(fs::is_empty(versions / "1.1"));
}

// Of the work folders only the one that has both our name and the age goes. The fresh one may
// belong to a copy still running, and ".1.0.tmp" and "1.0" are old but not named like ours.
TEST(FolderCopies, StaleWorkFoldersOfOursAreRemoved) {
    TempDir dir;
    k58::writeFileAtomically(dir / "look" / "look.json", "{}");
    const fs::path versions = dir / "versions";
    const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    // What a copy killed part-way leaves, a day later and a moment ago; and folders not ours.
    for (const char* name : {".1.0.k58tmp-0A1B2C3D", ".1.0.k58tmp-0A1B2C3E", ".1.0.tmp", "1.0"}) {
        fs::create_directories(versions / name);
        k58::writeFileAtomically(versions / name / "look.json", "{");
    }
    fs::create_symlink(dir / "look", versions / ".2.0.k58tmp-00000000");
    // Done after the files are written, because adding an entry to a folder renews its
    // modification time and would make it look fresh again.
    for (const char* name : {".1.0.k58tmp-0A1B2C3D", ".1.0.tmp", "1.0"}) fs::last_write_time(versions / name, twoDaysAgo);

    EXPECT_TRUE(k58::copyIntoNewFolder(dir / "look", {"look.json"}, versions / "1.1"));
    EXPECT_EQ(namesIn(versions), (std::vector<std::string>{".1.0.k58tmp-0A1B2C3E", ".1.0.tmp",
                                                           ".2.0.k58tmp-00000000", "1.0", "1.1"}));
    EXPECT_TRUE(fs::exists(dir / "look" / "look.json"));  // the link's target is left alone
}

// A read result compares like an optional string: a missing file equals `nullopt`, and two reads
// of the same bytes are equal.
TEST(WholeFileReads, CompareByTheirBytes) {
    TempDir dir;
    k58::writeFileAtomically(dir / "a", "x");
    EXPECT_EQ(k58::readFile(dir / "missing"), std::nullopt);
    EXPECT_EQ(k58::readFile(dir / "a"), std::optional<std::string>("x"));
    EXPECT_NE(k58::readFile(dir / "a"), std::nullopt);
    EXPECT_EQ(k58::readFile(dir / "a"), k58::readFile(dir / "a"));
    EXPECT_NE(k58::readFile(dir / "a"), k58::readFile(dir / "missing"));
}

TEST(OutputFolders, AppearWholeOnlyWhenCommitted) {
    TempDir dir;
    const fs::path gallery = dir / "shoots" / "Gallery";
    {
        k58::OutputFolder out(gallery);
        // The work folder is made beside the final one, and the missing parent "shoots" is created
        // with it. Files are written under `path()`, and the gallery's own name stays free until
        // the commit.
        EXPECT_EQ(out.path().parent_path(), dir / "shoots");
        k58::writeFileAtomically(out.path() / "photos" / "1.jpg", "one");
        EXPECT_FALSE(fs::exists(gallery));
        // Not committed: nothing stays, not even the work folder.
    }
    EXPECT_TRUE(namesIn(dir / "shoots").empty());

    {
        k58::OutputFolder out(gallery);
        k58::writeFileAtomically(out.path() / "index.html", "first");
        out.commit();
    }
    // The work folder's name must be gone after the commit, leaving only the gallery.
    EXPECT_EQ(namesIn(dir / "shoots"), std::vector<std::string>{"Gallery"});
    EXPECT_EQ(*k58::readFile(gallery / "index.html"), "first");

    // In place of the folder there, which goes whole.
    k58::writeFileAtomically(gallery / "photos" / "old.jpg", "old");
    {
        k58::OutputFolder out(gallery);
        k58::writeFileAtomically(out.path() / "index.html", "second");
        out.commit();
    }
    EXPECT_EQ(namesIn(dir / "shoots"), std::vector<std::string>{"Gallery"});
    // The new folder replaces the old one and isn't merged with it: "photos" from before must not
    // survive beside the new index.html.
    EXPECT_EQ(namesIn(gallery), std::vector<std::string>{"index.html"});
    EXPECT_EQ(*k58::readFile(gallery / "index.html"), "second");

    // Never in place of a file.
    k58::writeFileAtomically(dir / "shoots" / "file", "x");
    // Opening the output over an existing file succeeds, and only the commit throws. Below a file
    // the constructor itself throws, since there is no folder to make the work folder in.
    k58::OutputFolder onFile(dir / "shoots" / "file");
    EXPECT_THROW(onFile.commit(), QuillfernError);
    EXPECT_EQ(*k58::readFile(dir / "shoots" / "file"), "x");
    // Nor under one.
    EXPECT_THROW(k58::OutputFolder(dir / "shoots" / "file" / "Gallery"), QuillfernError);
}
