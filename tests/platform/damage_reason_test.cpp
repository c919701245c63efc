#include "platform/damage_reason.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using k58::test::TempDir;

namespace damage_reason_test {

// A file no decoder took, named as a photo, a raw file or a clip: the reason names its kind.
TEST(UnreadableReason, NamesTheKindOfFile) {
    TempDir dir;
    struct Case { const char* name; const char* reason; };
    const Case cases[] = {
        {"notes.heic", "It isn't a photo K-58 can read: the file may be damaged or of another kind."},
        {"IMG_1.CR3", "It isn't a raw file K-58 can read: the file may be damaged or from an unknown camera."},
        {"clip.mp4", "It isn't a clip K-58 can read: the file may be damaged, cut short or of another kind."},
        {"CLIP.MOV", "It isn't a clip K-58 can read: the file may be damaged, cut short or of another kind."},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / c.name, std::ios::binary) << "these bytes hold no picture";
        EXPECT_EQ(k58::unreadableReason(dir / c.name), c.reason) << c.name;
        EXPECT_EQ(k58::whyRefused(dir / c.name, std::string("K-58 can't read a frame of \u201C") + c.name + "\u201D."), c.reason);
    }
}

}  // namespace damage_reason_test

namespace damage_reason_test {

// A name written in Latin-1 arrives with U+FFFD for its letters: the file is there, and its
// tile says why it can't be opened. A name nothing matches is still missing.
TEST(UnreadableReason, ANameInAnotherCharacterSetIsNotMissing) {
    TempDir dir;
    std::ofstream(dir / "caf\xE9 cr\xE8me.jpg", std::ios::binary) << "\xFF\xD8\xFF";
    std::ofstream(dir / "caf\xC3\xA9.jpg", std::ios::binary) << "\xFF\xD8\xFF";
    const std::string renamed = "Its name isn't UTF-8 text: rename the file "
                                "(convmv renames a folder's Latin-1 names to UTF-8).";
    EXPECT_EQ(k58::unreadableReason(dir / "caf\xEF\xBF\xBD cr\xEF\xBF\xBDme.jpg"), renamed);
    EXPECT_EQ(k58::unreadableReason(dir / "caf\xEF\xBF\xBD.jpg"), "The file is missing.");
    EXPECT_EQ(k58::unreadableReason(dir / "tea\xEF\xBF\xBD.jpg"), "The file is missing.");
    EXPECT_EQ(k58::unreadableReason(dir / "gone.jpg"), "The file is missing.");
}

}  // namespace damage_reason_test
