#include "automation/automation_service.h"

#include <QCryptographicHash>

#include "colour/colour_sources.h"
#include "engine/engine.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QCoreApplication>
#include <QPointer>

#include <cmath>
#include <thread>

#include <unistd.h>

namespace k58 {

QString instanceBusName(const std::string& supportFolder) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(supportFolder), QCryptographicHash::Sha256);
    return "org.k58vela.Vela.s" + QString::fromLatin1(hash.toHex().left(16));
}

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> paths(const QStringList& files) {
    std::vector<fs::path> out;
    for (const QString& f : files) out.emplace_back(f.toStdString());
    return out;
}

const char* const kInvalid = "org.freedesktop.DBus.Error.InvalidArgs";

// Why a file argument cannot be taken: only absolute paths, as the service's own working
// folder means nothing to the caller. Empty when all can.
QString relativeAmong(const QStringList& files) {
    for (const QString& f : files)
        if (!fs::path(f.toStdString()).is_absolute())
            return "\u201c" + f + "\u201d is not an absolute path; give files by their whole path.";
    return {};
}

QString failureText(const char* what, const std::vector<Automation::PhotoFailure>& failed, std::size_t of) {
    QString text = QString("Couldn't %1 %2 of %3 photos:").arg(what).arg(failed.size()).arg(of);
    for (const auto& f : failed)
        text += " " + QString::fromStdString(f.file.string()) + " (" + QString::fromStdString(f.reason) + ");";
    text.chop(1);
    return text + ".";
}

}  // namespace

AutomationService::AutomationService(AutomationHost host, QObject* parent) : QObject(parent), host_(std::move(host)) {
    // The variant argument of ApplyLook must be a known D-Bus type for the slot to be
    // exported and introspected.
    qDBusRegisterMetaType<QDBusVariant>();
}

AutomationService::~AutomationService() = default;

bool AutomationService::registerOn(QDBusConnection& connection) {
    return connection.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
}

bool AutomationService::callerIsUs() {
    if (!calledFromDBus()) return true;
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::getuid()) return true;
    sendErrorReply(QDBusError::AccessDenied, "Only the user running K-58 can send it commands.");
    return false;
}

std::vector<Look> AutomationService::looks() const {
    if (host_.looks) return host_.looks();
    return Automation::libraryLooks();
}

void AutomationService::refuse(const QString& name, const QString& text) {
    // Outside a bus call there is no message to answer: the refusal is the call's reply.
    if (!calledFromDBus()) {
        lastReply_ = JobReply{{}, name, text};
        return;
    }
    sendErrorReply(name, text);
}

void AutomationService::runJob(std::function<JobReply()> work, std::function<void()> after) {
    if (!calledFromDBus()) {
        lastReply_ = work();
        if (after) after();
        return;
    }
    // A long call runs on a thread of its own and replies when done, so the service keeps
    // answering other calls meanwhile.
    setDelayedReply(true);
    QDBusMessage call = message();
    QDBusConnection bus = connection();
    QPointer<AutomationService> self(this);
    std::thread([call, bus, self, work = std::move(work), after = std::move(after)]() mutable {
        JobReply reply = work();
        bus.send(reply.error.isEmpty() ? call.createReply(reply.values) : call.createErrorReply(reply.errorName, reply.error));
        if (after)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [self, after] {
                if (self) after();
            });
    }).detach();
}

int AutomationService::ApplyLook(const QString& look, const QStringList& files, const QDBusVariant& strength) {
    if (!callerIsUs()) return 0;
    if (look.isEmpty()) {
        refuse("org.k58vela.Automation.Error.NoLookGiven", "Say which look: ApplyLook \"Name\" [files].");
        return 0;
    }
    if (const QString why = relativeAmong(files); !why.isEmpty()) {
        refuse(kInvalid, why);
        return 0;
    }
    std::optional<double> amount;
    const QVariant v = strength.variant();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt ||
        v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Short ||
        v.typeId() == QMetaType::UShort || v.typeId() == QMetaType::UChar)
        amount = v.toDouble();
    if (amount && !std::isfinite(*amount)) {
        refuse(kInvalid, "The strength must be a number from 0 to 150.");
        return 0;
    }
    const std::optional<Look> found = Automation::findLook(look.toStdString(), looks());
    if (!found) {
        refuse("org.k58vela.Automation.Error.NotFound", "No look called \u201c" + look + "\u201d.");
        return 0;
    }
    const std::vector<fs::path> targets = paths(files);
    auto count = std::make_shared<int>(0);
    runJob(
        [found = *found, targets, amount, count] {
            *count = Automation::applyLook(found, targets, amount);
            return JobReply{{QVariant(*count)}, {}, {}};
        },
        [this, targets] {
            if (host_.reloadEdits) host_.reloadEdits(targets);
        });
    return *count;
}

QStringList AutomationService::ExportPhotos(const QStringList& files, const QString& preset, const QString& folder) {
    if (!callerIsUs()) return {};
    if (const QString why = relativeAmong(files); !why.isEmpty()) {
        refuse(kInvalid, why);
        return {};
    }
    std::optional<fs::path> into;
    if (!folder.isEmpty()) {
        into = fs::path(folder.toStdString());
        std::error_code ec;
        if (!into->is_absolute()) {
            refuse(kInvalid, "\u201c" + folder + "\u201d is not an absolute path; give the folder by its whole path.");
            return {};
        }
        if (!fs::is_directory(*into, ec)) {
            refuse(kInvalid, "There is no folder \u201c" + folder + "\u201d.");
            return {};
        }
    }
    const std::vector<ExportPreset> presets = host_.presets ? host_.presets() : ExportPresetStore::all();
    const ExportPreset* chosen = nullptr;
    if (!preset.isEmpty()) chosen = findPreset(presets, preset.toStdString(), false);
    else if (!presets.empty()) chosen = &presets.front();
    if (!chosen) {
        refuse("org.k58vela.Automation.Error.NotFound", "No export preset called \u201c" + preset + "\u201d.");
        return {};
    }
    if (host_.commit) host_.commit();
    std::shared_ptr<const Engine> engine = host_.engine ? host_.engine() : nullptr;
    const Automation::LookById lookById = Automation::libraryLookById();
    if (!engine) {
        if (!ownEngine_) {
            ColourSources sources;
            sources.look = lookById;
            ownEngine_ = std::make_shared<Engine>(std::move(sources));
        }
        engine = ownEngine_;
    }
    auto written = std::make_shared<QStringList>();
    runJob([targets = paths(files), chosen = *chosen, into, lookById, engine, written] {
        const Automation::ExportOutcome outcome = Automation::exportPhotos(targets, chosen, into, lookById, *engine);
        for (const fs::path& f : outcome.written) *written << QString::fromStdString(f.string());
        if (!outcome.failed.empty())
            return JobReply{{}, "org.k58vela.Automation.Error.Failed", failureText("export", outcome.failed, targets.size())};
        return JobReply{{QVariant(*written)}, {}, {}};
    });
    return *written;
}

}  // namespace k58
