/*
 * Asks the desktop portal once, at construction, whether dark is preferred, then listens for its
 * change signal. Both answers pass through portalSchemeValue, which unwraps the number, and
 * portalPrefersDark, which reduces it to the flag in dark_.
 */
#include "ui/controls/system_scheme.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace k58 {

namespace {
const char* const kService = "org.freedesktop.portal.Desktop";
const char* const kPath = "/org/freedesktop/portal/desktop";
const char* const kInterface = "org.freedesktop.portal.Settings";
const char* const kGroup = "org.freedesktop.appearance";
const char* const kKey = "color-scheme";
}  // namespace

bool portalPrefersDark(std::optional<unsigned> value) { return value && *value == 1; }

std::optional<unsigned> portalSchemeValue(const QVariant& reply) {
    QVariant v = reply;
    // Each pass removes one wrapper, three at most; a bare number leaves the loop on the first
    // pass.
    for (int depth = 0; depth < 3; ++depth) {
        if (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
            continue;
        }
        if (v.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            v.value<QDBusArgument>() >> inner;
            v = inner.variant();
            continue;
        }
        break;
    }
    bool ok = false;
    unsigned u = v.toUInt(&ok);
    // A reply that isn't a number becomes nullopt, which portalPrefersDark reads as light.
    if (!ok) return std::nullopt;
    return u;
}

SystemScheme::SystemScheme(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface settings(kService, kPath, kInterface, bus);
    // The Read call blocks the constructor, so its wait for an answer is limited to half a second.
    settings.setTimeout(500);
    if (settings.isValid()) {
        QDBusMessage reply = settings.call("Read", QString(kGroup), QString(kKey));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            dark_ = portalPrefersDark(portalSchemeValue(reply.arguments().first()));
    }
    // Subscribes even when the read failed, so a later change is still noticed. The slot is
    // matched by this text at run time, so it must follow settingChanged's parameter types.
    bus.connect(kService, kPath, kInterface, "SettingChanged", this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
}

void SystemScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != kGroup || key != kKey) return;
    bool dark = portalPrefersDark(portalSchemeValue(value.variant()));
    // A move from 0 to 2 is light both times and emits nothing.
    if (dark == dark_) return;
    dark_ = dark;
    Q_EMIT changed(dark_);
}

}  // namespace k58
