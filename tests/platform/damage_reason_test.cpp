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
