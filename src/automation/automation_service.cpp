#include "automation/automation_service.h"

#include <QCryptographicHash>

#include "colour/colour_sources.h"
#include "engine/engine.h"
#include "export/batch_runner.h"
#include "export/export_queue.h"
#include "platform/tasks.h"
#include "platform/file_url.h"
#include "platform/files.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace k58 {

namespace fs = std::filesystem;

QString instanceBusName(const std::string& supportFolder) {
    // The user's own folder has the plain name (the one the activation file names); any other,
    // a test's or a second profile's, a name of its own.
    const auto same = [](const fs::path& a, const fs::path& b) {
        std::error_code ec;
        return fs::weakly_canonical(a, ec).lexically_normal() == fs::weakly_canonical(b, ec).lexically_normal();
    };
    if (same(supportFolder, defaultSupportDirectory())) return QString::fromLatin1(plainBusName);
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(supportFolder), QCryptographicHash::Sha256);
    return QString::fromLatin1(plainBusName) + ".s" + QString::fromLatin1(hash.toHex().left(16));
}

namespace {

// A file argument: its path, or its file URL when its bytes are no UTF-8 text (which the bus
// cannot carry), as a launch hands such a file to the running window.
fs::path pathOfArgument(const QString& file) { return pathOfStoredText(file.toStdString()); }

std::vector<fs::path> paths(const QStringList& files) {
    std::vector<fs::path> out;
    for (const QString& f : files) out.push_back(pathOfArgument(f));
    return out;
}

const char* const kInvalid = "org.freedesktop.DBus.Error.InvalidArgs";

// Why a file argument cannot be taken: only absolute paths, as the service's own working
// folder means nothing to the caller. Empty when all can.
QString relativeAmong(const QStringList& files) {
    for (const QString& f : files)
        if (!pathOfArgument(f).is_absolute())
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
    // A call runs on a worker of the bounded pool and replies when done, so the service keeps
    // answering other calls meanwhile and a burst of calls waits its turn.
    setDelayedReply(true);
    QDBusMessage call = message();
    QDBusConnection bus = connection();
    QPointer<AutomationService> self(this);
    Scheduler& scheduler = Scheduler::application();
    scheduler.detach(TaskPriority::userInitiated, [&scheduler, call, bus, self, work = std::move(work), after = std::move(after)]() mutable {
        JobReply reply = work();
        bus.send(reply.error.isEmpty() ? call.createReply(reply.values) : call.createErrorReply(reply.errorName, reply.error));
        if (after)
            scheduler.post([self, after] {
                if (self) after();
            });
    });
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
        into = pathOfArgument(folder);
        if (!into->is_absolute()) {
            refuse(kInvalid, "\u201c" + folder + "\u201d is not an absolute path; give the folder by its whole path.");
            return {};
        }
        // Only a folder a person would name for exports: never the program's own files or the system's.
        if (const std::string why = Automation::forbiddenExportFolder(*into); !why.empty()) {
            refuse("org.freedesktop.DBus.Error.AccessDenied",
                   "K-58 won't export into \u201c" + folder + "\u201d: " + QString::fromStdString(why) + ".");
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
    if (into) {
        // A folder that is not there yet is made, as the command line's --out makes it.
        std::error_code ec;
        fs::create_directories(*into, ec);
        if (!fs::is_directory(*into, ec)) {
            refuse(kInvalid, "There is no folder \u201c" + folder + "\u201d, and it couldn't be made.");
            return {};
        }
    }
    if (host_.commit) host_.commit();

    const std::vector<fs::path> targets = paths(files);
    ExportQueue& queue = exportQueue();
    Automation::ExportPlan plan = Automation::planExports(targets, *chosen, into, Automation::libraryLookById(), {},
                                                          queue.reserved(), Automation::forbiddenExportFolder);
    std::vector<fs::path> order;
    for (const ExportTask& t : plan.tasks) order.push_back(t.dest);
    // The call's answer from what the queue did: the files written in the order of the photos
    // and outputs, or an error naming each photo that failed.
    auto answer = [order, failed = plan.failed, count = targets.size()](const ExportJob* job) {
        std::vector<Automation::PhotoFailure> failures = failed;
        QStringList written;
        if (job) {
            for (const fs::path& dest : order)
                if (std::find(job->outputs.begin(), job->outputs.end(), dest) != job->outputs.end())
                    written << QString::fromStdString(storedPathText(dest));
            for (std::size_t i = 0; i < job->failedSources.size(); ++i)
                failures.push_back({job->failedSources[i], i < job->reasons.size() ? job->reasons[i] : std::string()});
            if (job->cancelled) return JobReply{{}, "org.k58vela.Automation.Error.Failed", "The export was stopped."};
        }
        if (!failures.empty())
            return JobReply{{}, "org.k58vela.Automation.Error.Failed", failureText("export", failures, count)};
        return JobReply{{QVariant(written)}, {}, {}};
    };
    if (plan.tasks.empty()) {
        const JobReply reply = answer(nullptr);
        if (!reply.error.isEmpty()) {
            refuse(reply.errorName, reply.error);
            return {};
        }
        return {};
    }
    if (!calledFromDBus()) {
        // Called in the program itself: the exports are made before the call returns.
        const std::shared_ptr<const Engine> engine = exportEngine();
        ExportJob job;
        for (const ExportTask& t : plan.tasks) {
            try {
                const Watermark* watermark = t.output.watermark.enabled ? &t.output.watermark : nullptr;
                std::error_code ec;
                fs::create_directories(t.dest.parent_path(), ec);
                if (engine->exportPhoto(t.source, t.settings, t.look ? &*t.look : nullptr, t.output.options, t.dest,
                                        std::nullopt, 0, watermark, t.metadata ? &*t.metadata : nullptr))
                    job.outputs.push_back(t.dest);
            } catch (const std::exception& e) {
                job.failedSources.push_back(pathOfUrl(t.source));
                job.reasons.push_back(e.what());
            }
        }
        lastReply_ = answer(&job);
        return lastReply_.values.isEmpty() ? QStringList() : lastReply_.values.front().toStringList();
    }
    // Over the bus the call waits its turn on the export queue, whose memory bound holds
    // however many calls arrive at once.
    setDelayedReply(true);
    QDBusMessage call = message();
    QDBusConnection bus = connection();
    queue.enqueue("Scripted export", std::move(plan.tasks), [call, bus, answer](const ExportJob& job) mutable {
        const JobReply reply = answer(&job);
        bus.send(reply.error.isEmpty() ? call.createReply(reply.values) : call.createErrorReply(reply.errorName, reply.error));
    });
    return {};
}

std::shared_ptr<const Engine> AutomationService::exportEngine() {
    if (std::shared_ptr<const Engine> engine = host_.engine ? host_.engine() : nullptr) return engine;
    if (!ownEngine_) {
        ColourSources sources;
        sources.look = Automation::libraryLookById();
        ownEngine_ = std::make_shared<Engine>(std::move(sources));
    }
    return ownEngine_;
}

ExportQueue& AutomationService::exportQueue() {
    if (!queue_) {
        // Its own queue, so a script's exports neither show in the window's list nor open a
        // file manager when they end; bounded by cores and memory as the window's is.
        queue_ = std::make_unique<ExportQueue>(Scheduler::application(), ExportQueue::engineRender(exportEngine()),
                                               BatchRunner::defaultWidth());
        queue_->onFinished = [this](const ExportJob&) {
            if (idle()) Q_EMIT becameIdle();
        };
    }
    return *queue_;
}

bool AutomationService::idle() const { return !queue_ || (!queue_->running() && queue_->pending() == 0); }

}  // namespace k58
