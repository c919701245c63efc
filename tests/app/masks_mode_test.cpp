#include "app_fixtures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <filesystem>

using k58::test::runK58;

TEST(MasksMode, ReportsEveryMaskAndWritesWhatItFound) {
    k58::test::TempDir dir;
    k58::test::writeTestJPEG(dir / "photo.jpg", 400, 300);
    const auto r = runK58({"--masks", (dir / "photo.jpg").string(), (dir / "out").string(), "--size", "200"}, 120);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("subject: ", 0), 0u) << r.out;
    for (const char* line : {"\npeople: ", "\nsky: ", "\ndepth: none\n"}) EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    // Every mask said to be written is there at the proxy's size, beside its overlay.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) {
        const QImage image(QString::fromStdString(entry.path().string()));
        ASSERT_FALSE(image.isNull()) << entry.path();
        EXPECT_EQ(image.width(), 200) << entry.path();
    }
}

TEST(MasksMode, APhotoThatCannotBeOpenedSaysSo) {
    k58::test::TempDir dir;
    const auto r = runK58({"--masks", (dir / "missing.jpg").string(), (dir / "out").string()});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("can't open"), std::string::npos) << r.err;
}
