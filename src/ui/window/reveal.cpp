/*
 * Asks the desktop's file manager over the session bus to show the given files, and opens the
 * first file's folder when that request gets no reply.
 */
#include "ui/window/reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace k58 {

void revealInFileManager(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    QStringList uris;
    for (const auto& f : files) uris << QUrl::fromLocalFile(QString::fromStdString(f.string())).toString(QUrl::FullyEncoded);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << uris << QString();
        // Waits briefly for the answer: a bus without a file manager answers with an error at once.
        QDBusMessage answer = bus.call(call, QDBus::Block, 3000);
        if (answer.type() == QDBusMessage::ReplyMessage) return;
    }
    // Reached with no bus, an error or a timeout; files in other folders are not shown then.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(files.front().parent_path().string())));
}

}  // namespace k58
