#include "edit/photo_url.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <limits>

using namespace k58;

namespace {

const QUrl photo = QUrl::fromLocalFile(QStringLiteral("/Photos/2026/IMG_0042.CR3"));

QUrl withFragment(const QUrl& url, const char* fragment) {
    QUrl out = url;
    out.setFragment(QString::fromUtf8(fragment));
    return out;
}

}  // namespace

TEST(PhotoUrlCopies, CopyNumberOfEachFragment) {
    struct Case {
        const char* fragment;
        long long number;
    };
    const Case cases[] = {
        {"copy-12", 12},
        {"copy-012", 12},
        {"copy-+4", 4},
        {"copy--3", -3},
        {"copy-", 0},
        {"copy-a", 0},
        {"copy-3a", 0},
        {"copy- 3", 0},
        {"copy-3 ", 0},
        {"copy-+", 0},
        {"copy-9223372036854775807", 9223372036854775807LL},
        {"copy--9223372036854775808", std::numeric_limits<long long>::min()},
        {"copy-9223372036854775808", 0},
        {"copy-99999999999999999999", 0},
        {"copy-\u0663", 0},  // a digit, but not an ASCII one
        {"Copy-3", 0},
        {"version-3", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(copyNumber(withFragment(photo, c.fragment)), c.number) << c.fragment;
    EXPECT_EQ(copyNumber(photo), 0);
}

TEST(PhotoUrlCopies, FileOnlyRemovesAnyFragmentAndKeepsTheRest) {
    EXPECT_EQ(fileOnly(photo), photo);
    EXPECT_EQ(fileOnly(withFragment(photo, "copy-3")), photo);
    EXPECT_EQ(fileOnly(withFragment(photo, "notes")), photo);

    QUrl withQuery(QStringLiteral("file:///Photos/a.jpg?x=1#copy-2"));
    EXPECT_EQ(fileOnly(withQuery).toString(), QStringLiteral("file:///Photos/a.jpg?x=1"));
}

TEST(PhotoUrlCopies, WithCopyReplacesTheFragment) {
    EXPECT_EQ(withCopy(photo, 0), photo);
    QUrl third = withCopy(photo, 3);
    EXPECT_EQ(third.fragment(), QStringLiteral("copy-3"));
    EXPECT_EQ(copyNumber(third), 3);
    EXPECT_EQ(fileOnly(third), photo);

    QUrl fifth = withCopy(photo, 5);
    EXPECT_EQ(copyNumber(withCopy(fifth, 2)), 2);
    EXPECT_EQ(withCopy(fifth, 0), photo);
    EXPECT_FALSE(withCopy(fifth, 0).hasFragment());
    EXPECT_EQ(withCopy(withFragment(photo, "notes"), 4).fragment(), QStringLiteral("copy-4"));
    EXPECT_EQ(withCopy(photo, -2).fragment(), QStringLiteral("copy--2"));
    EXPECT_EQ(copyNumber(withCopy(photo, -2)), -2);
}

TEST(PhotoUrlCopies, HashInAFileNameIsNotAFragment) {
    QUrl hashed = QUrl::fromLocalFile(QStringLiteral("/Photos/IMG#copy-2.jpg"));
    EXPECT_FALSE(hashed.hasFragment());
    EXPECT_EQ(copyNumber(hashed), 0);
    EXPECT_EQ(fileOnly(hashed), hashed);
    EXPECT_EQ(fileOnly(withCopy(hashed, 7)).toLocalFile(), QStringLiteral("/Photos/IMG#copy-2.jpg"));
}
