#pragma once
// The desktop's light or dark preference, read from the freedesktop appearance portal
// ("org.freedesktop.appearance" "color-scheme") over D-Bus and followed while it changes.
// Without a portal (no session bus, no desktop) the preference is light.
#include <QObject>
#include <QDBusVariant>
#include <QVariant>

#include <optional>

namespace k58 {

// The portal's value: 1 prefers dark; 0 (no preference), 2 (prefers light) and anything
// else read as light.
bool portalPrefersDark(std::optional<unsigned> value);
// The portal's reply, a uint that may arrive wrapped in one or two D-Bus variants.
std::optional<unsigned> portalSchemeValue(const QVariant& reply);

class SystemScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemScheme(QObject* parent = nullptr);
    bool dark() const { return dark_; }

Q_SIGNALS:
    void changed(bool dark);

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    bool dark_ = false;
};

}  // namespace k58
