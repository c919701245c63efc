#pragma once
// The windowed application: the one model of the process, the main window "K-58 Vela" and
// the Lab window around it, the launch options at the main window's first showing, and the
// termination handler that saves the pending edit and the catalogue however the
// application ends (the Quit item, SIGTERM or SIGINT, the desktop session's end).
#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "app/launch.h"
#include "ui/commands/menu_spec.h"

namespace k58 {

class ModelState;
class CommandPalette;
class LabWindow;
class MainWindow;
class MenuBarBinder;
class SystemScheme;

class QuillfernApp : public QObject, public MenuHost {
    Q_OBJECT
public:
    explicit QuillfernApp(std::vector<std::string> args, QObject* parent = nullptr);
    // With the options already read from `args`, so what they say of bad values is said once.
    QuillfernApp(std::vector<std::string> args, LaunchOptions options, QObject* parent = nullptr);
    ~QuillfernApp() override;

    ModelState& model() const { return *model_; }
    MainWindow& mainWindow() const { return *main_; }
    LabWindow& lab() const { return *lab_; }
    const LaunchOptions& options() const { return options_; }

    // Shows the main window; the launch options follow at its first showing.
    void start();
    // The termination handler: commits and stores the open photo's edit, then writes the
    // catalogue's pending changes. Safe to run again (the session's end may be cancelled).
    void terminate();
    // Applies the launch options; once per process.
    void handleLaunch();
    MenuBarBinder& menus() const { return *menus_; }

    // What the menus ask of the window.
    bool labIsKey() const override { return labKey_; }
    void presentOpenPanel() override;
    void presentCubePanel() override;
    std::vector<QUrl> choosePhotos(const std::string& message, bool several) override;
    void presentLab() override;
    void shareCurrent() override;
    void showFolder(const std::string& path) override;
    void quit() override;
    bool confirm(const std::string& message, const std::string& informative, const std::string& action) override;
    std::optional<std::string> askText(const std::string& message, const std::string& informative,
                                       const std::string& text, const std::string& action) override;

private:
    // Whether this run shows the window where the last one left it, and stores where it ends.
    bool keepsWindowFrame() const;
    void applyAppearance();
    void screenshotAndBenchmarkStep();
    // Ends a snapshot run that has nothing to show: "snapshot failed: WHY", status 1.
    [[noreturn]] void failSnapshot(const std::string& why);

    std::vector<std::string> args_;
    LaunchOptions options_;
    std::unique_ptr<ModelState> model_;
    std::unique_ptr<MainWindow> main_;
    std::unique_ptr<LabWindow> lab_;
    SystemScheme* scheme_ = nullptr;
    MenuBarBinder* menus_ = nullptr;
    CommandPalette* palette_ = nullptr;
    bool handled_ = false;
    bool stepped_ = false;  // the screenshot or benchmark step has begun
    bool labKey_ = false;
};

// Runs the windowed application on the process arguments; returns the exit status.
int runWindowedApplication(const std::vector<std::string>& args);

}  // namespace k58
