/*
 * Keeps one running application per support folder by owning a name on the session bus. A launch
 * turns its arguments into absolute paths or encoded URLs, and either claims the name or forwards
 * the texts to the owner's Open slot, which emits them as a signal. The name, object path and
 * interface must be the same on both sides, or a forwarded call finds no receiver.
 */
#include "app/single_instance.h"

#include "app/cli.h"
#include "app/cli_options.h"
#include "app/launch.h"
#include "automation/automation_service.h"
#include "platform/log.h"
#include "platform/name_text.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>

#include <unistd.h>

#include <algorithm>

namespace k58 {

namespace {
// claim registers the object at this path and forward calls it there. The interface name below
// must match the class's D-Bus Interface class info.
const char* const kPath = "/org/k58vela/Application";
const char* const kInterface = "org.k58vela.Application";
}  // namespace

QString instanceServiceName(const std::string& supportFolder) { return instanceBusName(supportFolder); }

// Skips the program's own name, then each option along with the value cli::takesValue says it has.
// The word after a value-taking option is skipped even if it looks like a file.
std::vector<std::string> fileArguments(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].rfind("-", 0) == 0) {
            if (cli::takesValue(args[i])) ++i;
            // Its optional folder is the simulated camera's card, not photos to open.
            else if (args[i] == "--simulated-camera" && i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) ++i;
            continue;
        }
        out.push_back(args[i]);
    }
    return out;
}

// The path is made absolute against this launch's working folder, because the running instance may
// have been started in another one.
QString handedPath(const std::string& typed) {
    if (isValidUtf8(typed)) return QDir::current().absoluteFilePath(QString::fromStdString(typed));
    return QString::fromLatin1(cli::typedFileURL(typed).toEncoded());
}

QUrl handedUrl(const QString& handed) {
    // Handed paths are absolute: only a URL starts so.
    if (handed.startsWith(QLatin1String("file://"))) return QUrl::fromEncoded(handed.toUtf8());
    return QUrl::fromLocalFile(handed);
}

SingleInstance::SingleInstance(const std::string& supportFolder, QObject* parent)
    : QObject(parent), service_(instanceServiceName(supportFolder)) {}

// Without a session bus every launch counts as the owner and runs on its own.
bool SingleInstance::claim() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return true;
    // The scripting service the bus started without a window gives the name over; another
    // window does not.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claimed = bus.interface()->registerService(
        service_, QDBusConnectionInterface::ReplaceExistingService, QDBusConnectionInterface::DontAllowReplacement);
    // Any answer but a full registration, being queued included, means another instance holds the
    // name.
    if (!claimed.isValid() || claimed.value() != QDBusConnectionInterface::ServiceRegistered) return false;
    // Exports only the slots marked scriptable, which here is Open.
    bus.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots);
    debugLine("running as " + service_.toStdString() + " on the session bus");
    return true;
}

// Blocks for up to five seconds. An error reply, a refusal or a timeout all give false, so the
// caller learns that the files were not taken.
bool SingleInstance::forward(const QStringList& paths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(service_)) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service_, kPath, kInterface, "Open");
    call << paths;
    QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Open(const QStringList& paths) {
    // A session bus can be reachable by other users (a shared or misconfigured bus address).
    if (calledFromDBus()) {
        // The bus itself is asked for the sender's user id, so the answer does not rest on
        // anything the caller says. A lookup that fails is refused as well. A direct call inside
        // the process has no sender and skips the check.
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (!uid.isValid() || uid.value() != ::getuid()) {
            sendErrorReply(QDBusError::AccessDenied, "Only the user running K-58 can hand it files.");
            return;
        }
    }
    debugLine("opening " + std::to_string(paths.size()) + " file(s) handed over by another launch: " +
              paths.join(", ").toStdString());
    Q_EMIT openRequested(paths);
}

}  // namespace k58
