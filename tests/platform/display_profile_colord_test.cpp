// A display's profile from colord, as a Wayland desktop's colour settings keep it: asked of a
// colord of the test's own on a private bus standing in for the system bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include <map>
#include <memory>

#include "platform/display_profile.h"
#include "platform/files.h"
#include "platform/icc.h"
#include "support/temp_dir.h"

namespace k58 {
namespace {

// What colord answers, as much as the lookup asks of it.
class FakeColord : public QDBusVirtualObject {
public:
    std::map<QString, QString> devices;                    // connector name → device path
    std::map<QString, QList<QDBusObjectPath>> profiles;    // device path → its profiles
    std::map<QString, QString> files;                      // profile path → file

    QString introspect(const QString&) const override { return {}; }

    // The reply starts as an error and is replaced only when the method, its arguments and the map
    // entry all match. An unknown output or path therefore gets an immediate error instead of
    // leaving the caller to wait for a timeout. Returning true tells Qt the message is dealt with,
    // so it sends no answer of its own.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        QDBusConnection bus(connection);
        const QList<QVariant> a = m.arguments();
        QDBusMessage reply = m.createErrorReply(QStringLiteral("org.freedesktop.ColorManager.NotFound"),
                                                QStringLiteral("nothing here"));
        if (m.member() == QLatin1String("FindDeviceByProperty") && a.size() == 2 &&
            a[0].toString() == QLatin1String("XRANDR_name")) {
            if (auto it = devices.find(a[1].toString()); it != devices.end())
                reply = m.createReply(QVariant::fromValue(QDBusObjectPath(it->second)));
        } else if (m.member() == QLatin1String("Get") && a.size() == 2) {
            // A standard property read passes the interface first and the property's name second;
            // only the name is looked at here. The answer has to travel inside a variant, hence
            // the QDBusVariant around both kinds of result.
            if (a[1].toString() == QLatin1String("Profiles")) {
                if (auto it = profiles.find(m.path()); it != profiles.end())
                    reply = m.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(it->second))));
            } else if (a[1].toString() == QLatin1String("Filename")) {
                if (auto it = files.find(m.path()); it != files.end())
                    reply = m.createReply(QVariant::fromValue(QDBusVariant(it->second)));
            }
        }
        bus.send(reply);
        return true;
    }
};

// A private bus, the lookup's system bus for this process, with the fake colord on it in a
// thread of its own (the lookup blocks the calling thread while it waits).
class ColordBus : public testing::Test {
protected:
    void SetUp() override {
        // Only one application object may exist in a process, so one that is already there is used
        // and left alone.
        if (!QCoreApplication::instance()) app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        // Without forking, the daemon stays this process's child and TearDown can kill it; its
        // address is printed on standard output, where readLine picks it up.
        daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(daemon_.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // The address is taken from this variable when the system bus is connected to, so it has
        // to be set before the first lookup.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        thread_.start();
        colord_ = new FakeColord;
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-colord"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ColorManager"), colord_,
                                              QDBusConnection::SubPath));
        // Calls are handled in the thread the object belongs to. Left in the test's thread, which
        // is blocked during a lookup, they would go unanswered. Only the owning thread may move an
        // object away, so it is done here.
        colord_->moveToThread(&thread_);
        // The name is claimed last, so whoever finds the service also finds its objects.
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.ColorManager")));
    }
    // Runs after a skipped or failed SetUp as well, so each step has to cope with a bus, thread or
    // object that was never made. The connection goes first, to stop new calls, and the object
    // only after its thread has ended.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-colord"));
        thread_.quit();
        thread_.wait();
        delete colord_;
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }

    FakeColord* colord_ = nullptr;
    test::TempDir dir_;

private:
    // QCoreApplication keeps references to these, so they are members declared before app_ and
    // outlive it.
    int argc_ = 1;
    char arg0_[4] = "k58";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
    QProcess daemon_;
    QThread thread_;
};

// Follows the whole chain for eDP-1: connector name to the laptop device, to its profiles a and b,
// to a's file name, to the bytes of laptop.icc. The other outputs each break that chain at a
// different link, and each break must give an empty profile.
TEST_F(ColordBus, TheOutputsDefaultProfileIsReadFromItsFile) {
    const std::vector<std::uint8_t>& p3 = iccProfile(ColourSpace::displayP3);
    const std::vector<std::uint8_t>& adobe = iccProfile(ColourSpace::adobeRGB);
    writeFileAtomically(dir_ / "laptop.icc", std::string(p3.begin(), p3.end()));
    writeFileAtomically(dir_ / "other.icc", std::string(adobe.begin(), adobe.end()));
    writeFileAtomically(dir_ / "short.icc", "not a profile");
    const QString laptop = QStringLiteral("/org/freedesktop/ColorManager/devices/xrandr_laptop");
    const QString bare = QStringLiteral("/org/freedesktop/ColorManager/devices/xrandr_bare");
    const QString broken = QStringLiteral("/org/freedesktop/ColorManager/devices/xrandr_broken");
    colord_->devices = {{"eDP-1", laptop}, {"DP-2", bare}, {"HDMI-1", broken}};
    // Profiles a and b lead to files with different contents, so picking the wrong one would show.
    colord_->profiles = {{laptop,
                          {QDBusObjectPath("/org/freedesktop/ColorManager/profiles/a"),
                           QDBusObjectPath("/org/freedesktop/ColorManager/profiles/b")}},
                         {bare, {}},
                         {broken, {QDBusObjectPath("/org/freedesktop/ColorManager/profiles/c")}}};
    colord_->files = {{"/org/freedesktop/ColorManager/profiles/a", QString::fromStdString((dir_ / "laptop.icc").string())},
                      {"/org/freedesktop/ColorManager/profiles/b", QString::fromStdString((dir_ / "other.icc").string())},
                      {"/org/freedesktop/ColorManager/profiles/c", QString::fromStdString((dir_ / "short.icc").string())}};

    EXPECT_EQ(colordProfile("eDP-1"), p3) << "the first of the device's profiles is its default";
    EXPECT_TRUE(colordProfile("DP-2").empty()) << "a device without a profile";
    EXPECT_TRUE(colordProfile("HDMI-1").empty()) << "a file too short to be a profile";
    EXPECT_TRUE(colordProfile("VGA-1").empty()) << "an output colord does not know";
    EXPECT_TRUE(colordProfile("").empty());
    // The same lookup succeeded above, so an answer remembered from then would be caught here.
    std::filesystem::remove(dir_ / "laptop.icc");
    EXPECT_TRUE(colordProfile("eDP-1").empty()) << "a profile whose file went away";
    // Puts the file back, so that the next empty answer can only be due to the missing service.
    writeFileAtomically(dir_ / "laptop.icc", std::string(p3.begin(), p3.end()));
    // Gives up the name alone: the connection stays open and the object registered, as when colord
    // is not running on a working bus.
    ASSERT_TRUE(QDBusConnection(QStringLiteral("fake-colord")).unregisterService(QStringLiteral("org.freedesktop.ColorManager")));
    EXPECT_TRUE(colordProfile("eDP-1").empty()) << "no colord on the bus";
}

}  // namespace
}  // namespace k58
