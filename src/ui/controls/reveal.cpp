#include "ui/controls/reveal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QUrl>

#include "platform/desktop_open.h"
#include "platform/file_url.h"
#include "platform/files.h"

namespace k58 {

void revealInFileManager(const std::vector<std::filesystem::path>& files) {
    // A private run (QUILLFERN_SUPPORT: tests, scripted and demonstration runs) opens nothing
    // outside itself.
    if (files.empty() || isSupportRun()) return;
    const std::filesystem::path folder = files.front().parent_path();
    QStringList uris;
    for (const auto& f : files) uris << urlOfPath(f).toString(QUrl::FullyEncoded);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openWithDesktop(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    // Asked without waiting: a file manager started by the bus may take a moment to answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher* w) {
        if (w->isError()) openWithDesktop(folder);
        w->deleteLater();
    });
}

}  // namespace k58
