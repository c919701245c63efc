#include "automation/automation_service.h"

#include <QCryptographicHash>

#include "colour/colour_sources.h"
#include "engine/engine.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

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

}  // namespace

AutomationService::AutomationService(AutomationHost host, QObject* parent) : QObject(parent), host_(std::move(host)) {}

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

int AutomationService::ApplyLook(const QString& look, const QStringList& files, const QDBusVariant& strength) {
    if (!callerIsUs()) return 0;
    if (look.isEmpty()) {
        sendErrorReply("org.k58vela.Automation.Error.NoLookGiven", "Say which look: ApplyLook \"Name\" [files].");
        return 0;
    }
    const std::optional<Look> found = Automation::findLook(look.toStdString(), looks());
    if (!found) {
        sendErrorReply("org.k58vela.Automation.Error.NotFound", "No look called \u201c" + look + "\u201d.");
        return 0;
    }
    std::optional<double> amount;
    const QVariant v = strength.variant();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::UInt ||
        v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::ULongLong || v.typeId() == QMetaType::Short ||
        v.typeId() == QMetaType::UShort || v.typeId() == QMetaType::UChar)
        amount = v.toDouble();
    const std::vector<fs::path> targets = paths(files);
    const int count = Automation::applyLook(*found, targets, amount);
    if (host_.reloadEdits) host_.reloadEdits(targets);
    return count;
}

QStringList AutomationService::ExportPhotos(const QStringList& files, const QString& preset, const QString& folder) {
    if (!callerIsUs()) return {};
    const std::vector<ExportPreset> presets = host_.presets ? host_.presets() : ExportPresetStore::all();
    const ExportPreset* chosen = nullptr;
    if (!preset.isEmpty()) chosen = findPreset(presets, preset.toStdString(), false);
    else if (!presets.empty()) chosen = &presets.front();
    if (!chosen) {
        sendErrorReply("org.k58vela.Automation.Error.NotFound", "No export preset called \u201c" + preset + "\u201d.");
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
    std::optional<fs::path> into;
    if (!folder.isEmpty()) into = fs::path(folder.toStdString());
    QStringList written;
    for (const fs::path& f : Automation::exportPhotos(paths(files), *chosen, into, lookById, *engine))
        written << QString::fromStdString(f.string());
    return written;
}

}  // namespace k58
