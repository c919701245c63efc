/*
 * Looks up a display's profile with three blocking calls on the system bus, each built on the
 * answer before it: the output's name gives a device, the device its list of profiles, the first
 * of these a file name. The file's bytes are then read and returned. A step that fails or finds
 * nothing ends the lookup with an empty vector.
 */
#include "platform/display_profile.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>

#include "platform/files.h"

namespace k58 {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ColorManager");

// The wait is for one call, so a lookup that makes all three can hold its thread for 1.5 s at the
// default 500.
QDBusMessage ask(QDBusConnection& bus, QDBusMessage call, int waitMs) {
    return bus.call(call, QDBus::Block, waitMs);
}

// One property of a colord object, as the variant the reply carries.
QVariant property(QDBusConnection& bus, const QString& path, const QString& interface, const QString& name,
                  int waitMs) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = ask(bus, call, waitMs);
    // Errors and timeouts arrive as another message type. The invalid QVariant given for them
    // fails canConvert and reads as an empty string, which ends the lookup in colordProfile.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
}

}  // namespace

std::vector<std::uint8_t> colordProfile(const std::string& output, int waitMs) {
    std::vector<std::uint8_t> out;
    if (output.empty()) return out;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return out;
    // The desktops' colour settings name a display's device by its connector.
    QDBusMessage find = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/ColorManager"),
                                                       kService, QStringLiteral("FindDeviceByProperty"));
    find << QStringLiteral("XRANDR_name") << QString::fromStdString(output);
    const QDBusMessage found = ask(bus, find, waitMs);
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().isEmpty()) return out;
    const QString device = qvariant_cast<QDBusObjectPath>(found.arguments().first()).path();
    if (device.isEmpty()) return out;

    // The device's first profile is its default.
    const QVariant profiles =
        property(bus, device, QStringLiteral("org.freedesktop.ColorManager.Device"), QStringLiteral("Profiles"), waitMs);
    // An array of object paths arrives still marshalled, as a QDBusArgument, and is streamed into
    // the typed list.
    if (!profiles.canConvert<QDBusArgument>()) return out;
    QList<QDBusObjectPath> paths;
    qvariant_cast<QDBusArgument>(profiles) >> paths;
    if (paths.isEmpty()) return out;
    const QString file = property(bus, paths.first().path(), QStringLiteral("org.freedesktop.ColorManager.Profile"),
                                  QStringLiteral("Filename"), waitMs)
                             .toString();
    if (file.isEmpty()) return out;

    // A display profile is a few kilobytes; a header's worth at the least.
    const FileRead bytes = readFile(file.toStdString(), readLimit::record);
    // makeTransform asks for the same 132 bytes before it opens a profile.
    if (bytes && bytes->size() >= 132) out.assign(bytes->begin(), bytes->end());
    return out;
}

}  // namespace k58
