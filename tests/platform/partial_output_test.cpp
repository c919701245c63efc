/*
 * Exercises partial outputs, the hidden files or folders a writer fills before the result takes
 * its final name. A LockedPartial holds its path while it lives, and sweepStalePartials clears
 * matching leftovers that nobody holds. An owner ends by removing the partial, by going out of
 * scope, or by renaming it and then calling release.
 */
#include "platform/partial_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace k58 {
namespace partial_output_test {
namespace {

// Searching backwards from position 0 can match only at the start, so this is a prefix test.
bool partialName(std::string_view name) { return name.rfind(".clip.k58tmp-", 0) == 0; }
std::string nameFor(std::string_view tag) { return ".clip.k58tmp-" + std::string(tag); }

TEST(PartialOutput, WhatNobodyHoldsIsSweptAndWhatIsHeldStays) {
    for (auto kind : {LockedPartial::Kind::file, LockedPartial::Kind::folder}) {
        test::TempDir dir;
        // What a killed run left, named as ours; and what is not ours.
        if (kind == LockedPartial::Kind::file) writeFileAtomically(dir / ".clip.k58tmp-0000dead", "half a movie");
        else writeFileAtomically(dir / ".clip.k58tmp-0000dead" / "half.txt", "half a pack");
        writeFileAtomically(dir / "clip.mov", "the old clip");
        writeFileAtomically(dir / "elsewhere", "a file a link points to");
        // The link's name matches the prefix too, so only its being a link spares it from the
        // sweep.
        fs::create_symlink("elsewhere", dir / ".clip.k58tmp-0000link");

        LockedPartial working(dir.path(), kind, nameFor);
        EXPECT_TRUE(partialName(working.path().filename().string()));
        EXPECT_EQ(kind == LockedPartial::Kind::file, fs::is_regular_file(working.path()));
        // The partial in use passes partialName as well; being held is what keeps it.
        sweepStalePartials(dir.path(), kind, partialName);
        EXPECT_FALSE(fs::exists(dir / ".clip.k58tmp-0000dead")) << "left by a killed run";
        EXPECT_TRUE(fs::exists(working.path())) << "held while it is written";
        EXPECT_TRUE(fs::is_symlink(dir / ".clip.k58tmp-0000link")) << "a link is never ours";
        EXPECT_EQ(*readFile(dir / "clip.mov"), "the old clip");

        const fs::path gone = working.path();
        {
            // Never removed by hand: the listing below shows that leaving the block deletes it.
            LockedPartial failed(dir.path(), kind, nameFor);
            EXPECT_NE(failed.path(), gone);
        }
        working.remove();
        EXPECT_FALSE(fs::exists(gone));
        std::vector<std::string> left = test::folderNames(dir.path());
        EXPECT_EQ(left, (std::vector<std::string>{".clip.k58tmp-0000link", "clip.mov", "elsewhere"}));
    }
}

TEST(PartialOutput, APartialPutInPlaceIsKept) {
    test::TempDir dir;
    fs::path moved;
    {
        LockedPartial movie(dir.path(), LockedPartial::Kind::file, nameFor);
        writeFileAtomically(movie.path(), "whole");
        moved = dir / "clip.mov";
        fs::rename(movie.path(), moved);
        // Comes after the rename, so that the end of the scope leaves the finished movie alone.
        movie.release();
    }
    EXPECT_EQ(*readFile(moved), "whole");
}

}  // namespace
}  // namespace partial_output_test
}  // namespace k58
