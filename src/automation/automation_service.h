#pragma once
// The scripting commands on the session bus: "ApplyLook" gives files a look, "ExportPhotos"
// exports files with a preset, with the batch's operations. With a window they use its
// looks, presets and engine and the window shows the changed edits; without one they read
// the looks and presets from disk. Only the user running the program may call them. Exports
// wait their turn on the service's export queue, bounded by cores and memory; a call is
// answered when its exports are done.
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "automation/automation.h"

namespace k58 {

class Engine;
class ExportQueue;

// The session-bus name of the instance that keeps its files in this support folder (one per
// support folder, so a test's private instance never answers for the user's): plainBusName
// for the user's own support folder, that name with ".s" and a digest of the folder for any
// other.
inline constexpr const char* plainBusName = "org.k58vela.Vela";
QString instanceBusName(const std::string& supportFolder);

// What a window lends the commands; every member may be empty (no window).
struct AutomationHost {
    std::function<std::vector<Look>()> looks;
    std::function<std::vector<ExportPreset>()> presets;
    std::function<std::shared_ptr<const Engine>()> engine;
    std::function<void()> commit;  // ends the window's edit in progress before an export
    std::function<void(const std::vector<std::filesystem::path>&)> reloadEdits;
};

class AutomationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.k58vela.Automation")
public:
    static constexpr const char* path = "/org/k58vela/Automation";
    static constexpr const char* interface = "org.k58vela.Automation";

    explicit AutomationService(AutomationHost host = {}, QObject* parent = nullptr);
    ~AutomationService() override;

    // Registers the object on the connection; false when the path is taken.
    bool registerOn(class QDBusConnection& connection);

public Q_SLOTS:
    // The count of files given the look. `strength` counts only when it holds a number, and
    // must then be finite. Files are given by absolute paths.
    Q_SCRIPTABLE int ApplyLook(const QString& look, const QStringList& files, const QDBusVariant& strength);
    // The files written. An empty preset name picks the first preset, an empty folder means
    // "Exports" beside each photo; any other must be an absolute path to a folder that
    // exists. A photo that fails makes the reply an error naming each one that failed.
    Q_SCRIPTABLE QStringList ExportPhotos(const QStringList& files, const QString& preset, const QString& folder);

public:
    // No export of a call is waiting or running.
    bool idle() const;

Q_SIGNALS:
    // The last export of the calls ended.
    void becameIdle();

private:
    // A call's answer: its reply values, or an error.
    struct JobReply {
        QVariantList values;
        QString errorName, error;
    };
    // Runs a call's work: over D-Bus on a thread of its own, replying when it is done (and
    // then `after` on this object's thread); called directly, at once, into lastReply_.
    void runJob(std::function<JobReply()> work, std::function<void()> after = {});
    bool callerIsUs();
    // Answers the call with an error: over the bus, or into lastReply_ for a direct call.
    void refuse(const QString& name, const QString& text);
    JobReply lastReply_;
    std::vector<Look> looks() const;
    std::shared_ptr<const Engine> exportEngine();
    ExportQueue& exportQueue();
    AutomationHost host_;
    std::shared_ptr<Engine> ownEngine_;
    std::unique_ptr<ExportQueue> queue_;
};

}  // namespace k58
