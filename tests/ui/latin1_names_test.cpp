// Files whose names are not UTF-8 (Latin-1, as an old camera card or a Windows share leaves
// them) handed from the window to other programs, as a file manager hands them.
#include "ui_fixture.h"

#include "model/export_calls.h"
#include "model_fixture.h"
#include "export/export_queue.h"
#include "ui/sheets/export_queue_view.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace k58::test {
namespace latin1_names_ui_test {
namespace {

namespace fs = std::filesystem;

TEST(Latin1NamesUi, SharedExportsGoOnTheClipboardAsAFileManagerCopiesThem) {
    ensureApplication();
    TestModel t;
    const fs::path& dir = t.dir.path();
    ExportQueueView view(t.model);
    const fs::path latin1 = dir / "d\xE9p\xF4t" / "caf\xE9.jpg", utf8 = dir / "caf\xC3\xA9 #1.jpg";
    export_calls::setExportJobs(t.model, {ExportJob{Uuid::random(), "J", 2, 2, {}, true, false, {latin1, utf8}}});
    QPushButton* share = nullptr;
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Share\u2026")) share = b;
    ASSERT_TRUE(share);
    share->click();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    const QString folder = QUrl::fromLocalFile(QString::fromStdString(dir.string())).toEncoded();
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")).toStdString(),
              (folder + "/d%E9p%F4t/caf%E9.jpg\r\n" + folder + "/caf%C3%A9%20%231.jpg\r\n").toStdString());
}

}  // namespace
}  // namespace latin1_names_ui_test
}  // namespace k58::test
