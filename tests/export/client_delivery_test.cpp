#include "export/client_delivery.h"
#include "platform/zip_folder.h"

#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include <zip.h>

namespace k58 {
namespace client_delivery_test {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

QUrl photo(const std::string& p) { return QUrl::fromLocalFile(QString::fromStdString(p)); }

TEST(ClientPicks, MatchesNamesStemsAndDecoratedLines) {
    QUrl copy = photo("/a/IMG_1.jpg");
    copy.setFragment("copy-1");
    const std::vector<QUrl> photos{photo("/a/IMG_1.jpg"), photo("/a/IMG_1.CR3"), photo("/b/IMG_2.jpg"),
                                   photo("/c/IMG_2.jpg"), photo("/a/IMG_8.jpg"), copy};
    const std::string text =
        "IMG_1.CR3\r\n- IMG_8.jpg\n\"img_2\"; \u2022 \"IMG_8.jpg\"; 'IMG_9.jpg', IMG_1.tif\tnope\nnope\n\n";
    const PickMatch m = matchPicks(text, photos);
    // A whole name; a decorated one; a quoted stem (the first photo of it); another extension
    // of a stem. A bullet, a space and a quote keep the quote: each trim runs once.
    EXPECT_EQ(m.found, (std::vector<QUrl>{photo("/a/IMG_1.CR3"), photo("/a/IMG_8.jpg"), photo("/b/IMG_2.jpg"),
                                          photo("/a/IMG_1.jpg")}));
    EXPECT_EQ(m.missing, (std::vector<std::string>{"\"IMG_8.jpg", "IMG_9.jpg", "nope", "nope"}));
    EXPECT_EQ(matchPicks("IMG_8.jpg\nimg_8", photos).found, std::vector<QUrl>{photo("/a/IMG_8.jpg")}) << "found once";
    EXPECT_EQ(matchPicks("IMG_2.jpg", photos).found, std::vector<QUrl>{photo("/c/IMG_2.jpg")}) << "the last of a name";

    EXPECT_EQ(picksToast(2, {"a", "b", "c", "d", "e", "f"}), "Flagged 2 client picks; not found: a, b, c, d\u2026");
    EXPECT_EQ(picksToast(1, {}), "Flagged 1 client pick");
    EXPECT_TRUE(matchPicks(std::string(maxPickText + 10, 'x'), photos).missing.size() == 1) << "cut at the cap";
}

TEST(ClientDelivery, FolderNamesNotesAndToasts) {
    const QDate day(2025, 12, 14);
    EXPECT_EQ(deliveryFolderName("Harbour / Hill: Studio", day, QLocale(QLocale::English, QLocale::UnitedStates)),
              "Harbour - Hill- Studio \u2013 12-14-2025");
    EXPECT_EQ(deliveryFolderName("", day, QLocale(QLocale::German, QLocale::Germany)), "Delivery \u2013 14.12.2025");
    EXPECT_EQ(deliveryFolderName("  Ada ", QDate(2025, 3, 4), QLocale(QLocale::German, QLocale::Germany)),
              "Ada  \u2013 04.03.2025");
    EXPECT_EQ(std::string(defaultDeliveryNote).size(), 173u);
    EXPECT_EQ(filled("{count} of {count}", "{count}", "6"), "6 of 6");
    EXPECT_EQ(deliveryToast(12, true), "Delivered 12 photos. The note is on the clipboard.");
    EXPECT_EQ(deliveryToast(1, false), "Delivered 1 photo.");
    EXPECT_EQ(deliveryToast(0, true), "Nothing was delivered: every export failed.");
}

TEST(ClientDelivery, TheZipHoldsTheFolderAndAFailedZipKeepsThePreviousOne) {
    TempDir dir;
    const fs::path folder = dir / "Ada \u2013 12-14-2025";
    writeFileAtomically(folder / "a.jpg", "jpeg bytes");
    writeFileAtomically(folder / "Web/b.jpg", "more");
    writeFileAtomically(folder / "Delivery note.txt", "Hi Ada");
    const fs::path zipped = zipFolder(folder);
    EXPECT_EQ(zipped, dir / "Ada \u2013 12-14-2025.zip");
    int error = 0;
    zip_t* z = zip_open(zipped.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) names.push_back(zip_get_name(z, zip_uint64_t(i), 0));
    zip_close(z);
    const std::string top = folder.filename().string();
    for (const auto& n : names) EXPECT_EQ(n.rfind(top + "/", 0), 0u) << "one top entry, relative names: " << n;
    EXPECT_NE(std::find(names.begin(), names.end(), top + "/Web/b.jpg"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), top + "/Delivery note.txt"), names.end());

    const std::string before = *readFile(zipped);
    EXPECT_THROW(zipFolder(dir / "gone"), QuillfernError);
    fs::create_directories(dir / "gone");
    writeFileAtomically(dir / "gone.zip", "previous");
    EXPECT_NO_THROW(zipFolder(dir / "gone"));
    EXPECT_EQ(*readFile(zipped), before);
}

}  // namespace
}  // namespace client_delivery_test
}  // namespace k58
