#include "app/quillfern_app.h"

#include "looks/look_builder.h"

#include "app/automation_host.h"

#include "app/bench_drag.h"
#include "app/cli.h"
#include "app/demo_options.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "app/snapshot.h"
#include "ui/window/panel_sheet.h"
#include "library/date.h"
#include "platform/damage_notice.h"
#include "platform/c_numbers.h"
#include "platform/desktop_open.h"
#include "platform/tasks.h"
#include "library/library_backup.h"
#include "looks/look_library.h"
#include "model/model_state.h"
#include "model/catalogue_model.h"
#include "model/lab_model.h"
#include "model/photos_model.h"
#include "model/projects_calls.h"
#include "model/render_model.h"
#include "model/search_model.h"
#include "model/sheets_calls.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "selftest/self_test.h"
#include "ui/commands/command_palette.h"
#include "ui/lab/lab_window.h"
#include "ui/window/main_window.h"
#include "ui/window/sheet_presenter.h"
#include "ui/commands/menu_bar.h"
#include "ui/window/open_files.h"
#include "ui/library/open_panel.h"
#include "ui/commands/palette_items.h"
#include "ui/photo/photo_area.h"
#include "ui/window/share.h"
#include "ui/controls/system_scheme.h"
#include "ui/controls/theme.h"
#include "ui/window/window_reactions.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QPushButton>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>

namespace k58 {

QuillfernApp::QuillfernApp(std::vector<std::string> args, QObject* parent)
    : QuillfernApp(args, parseLaunchOptions(args), parent) {}

QuillfernApp::QuillfernApp(std::vector<std::string> args, LaunchOptions options, QObject* parent)
    : QObject(parent), args_(std::move(args)), options_(std::move(options)) {
    model_ = ModelState::make();
    scheme_ = new SystemScheme(this);
    main_ = std::make_unique<MainWindow>(*model_);
    // The command palette is this object's to show and to close.
    main_->sheets()->answeredElsewhere(sheets_calls::paletteRow());
    lab_ = std::make_unique<LabWindow>(*model_);
    menus_ = new MenuBarBinder(*model_, *this, main_->menuBar(), this);
    main_->setMenuHost(this);
    followTabColumns(*model_, this);
    // Damage a store found (now, or before the window was up) is shown once, in a toast.
    QPointer<ModelState> model(model_.get());
    auto shown = std::make_shared<std::set<std::string>>();
    setDamageListener([model, shown](const std::string& sentence) {
        QMetaObject::invokeMethod(qApp, [model, shown, sentence] {
            if (model && shown->insert(sentence).second) model->showToast(sentence);
        });
    });
    main_->reactions()->setOpenLab([this] { lab_->present(); });
    model_->labModel().setBuilderQuestion([this](const std::string& message, const std::string& informative) {
        QMessageBox ask(lab_->isVisible() ? static_cast<QWidget*>(lab_.get()) : main_.get());
        ask.setText(QString::fromStdString(message));
        ask.setInformativeText(QString::fromStdString(informative));
        ask.setTextFormat(Qt::PlainText);
        QPushButton* save = ask.addButton("Save to My Looks", QMessageBox::AcceptRole);
        QPushButton* discard = ask.addButton("Don't Save", QMessageBox::DestructiveRole);
        ask.addButton("Cancel", QMessageBox::RejectRole);
        ask.setDefaultButton(save);
        ask.exec();
        return ask.clickedButton() == save ? 0 : ask.clickedButton() == discard ? 1 : 2;
    });
    // The Lab's key watchers write whether a window holding a shown Lab has the keyboard;
    // Undo, Redo and the one-key commands follow it.
    connect(&model_->labModel().builder(), &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c != LookBuilder::Change::view || labKey_ == model_->labModel().builder().isKey()) return;
        labKey_ = model_->labModel().builder().isKey();
        menus_->refresh();
    });
    connect(main_.get(), &MainWindow::firstShown, this, [this] {
        applyAppearance();
        handleLaunch();
    });
    connect(model_.get(), &ModelState::windowChanged, this, [this](ModelState::Prop p) {
        if (p == core::appearance) applyAppearance();
    });
    // The command palette is shown while its flag is set; closing it clears the flag.
    sheets_calls::onChanged(*model_, this, [this](ModelRow p) {
        if (p != sheets_calls::paletteRow() || !sheets_calls::showingPalette(*model_) || palette_) return;
        palette_ = new CommandPalette([this] { return paletteItems(*model_, this); }, main_.get());
        palette_->setAttribute(Qt::WA_DeleteOnClose);
        connect(palette_, &QDialog::finished, this, [this] {
            palette_ = nullptr;
            sheets_calls::setShowingPalette(*model_, false);
        });
        palette_->open();
    });
    connect(scheme_, &SystemScheme::changed, this, [this] {
        if (model_->appearance() == Appearance::system) applyAppearance();
    });
}

QuillfernApp::~QuillfernApp() { setDamageListener({}); }

bool QuillfernApp::keepsWindowFrame() const {
    // Pictures, benchmarks and self-tests want the window at its default size, and leave
    // the stored frame alone.
    const LaunchOptions& o = options_;
    return !(o.snapshot || o.panelSheet || o.benchDrag || o.scripted() || o.selftest);
}

void QuillfernApp::start() {
    if (keepsWindowFrame()) main_->showAsLastTime();
    else main_->show();
}

void QuillfernApp::presentOpenPanel() {
    std::vector<QUrl> urls = chooseToOpen(main_.get());
    if (!urls.empty()) model_->photosModel().open(urls);
}

void QuillfernApp::presentCubePanel() {
    QList<QUrl> urls = QFileDialog::getOpenFileUrls(main_.get(), "Import .cube LUTs", QUrl(), "Colour tables (*.cube *.CUBE)");
    if (!urls.isEmpty()) importCubes(*model_, std::vector<QUrl>(urls.begin(), urls.end()));
}

std::vector<QUrl> QuillfernApp::choosePhotos(const std::string& message, bool several) {
    QString title = QString::fromStdString(message);
    QString filter = photoFileFilter();
    // First time: beside the photo being edited, where its references usually are.
    const auto current = model_->currentURL();
    const QString near = current && current->isLocalFile() ? QFileInfo(current->toLocalFile()).absolutePath() : QString();
    const QUrl start = QUrl::fromLocalFile(photoPanelFolder(model_->defaults(), near));
    if (several) {
        QList<QUrl> urls = QFileDialog::getOpenFileUrls(main_.get(), title, start, filter);
        if (!urls.isEmpty()) rememberPhotoPanelChoice(model_->defaults(), urls.front());
        return {urls.begin(), urls.end()};
    }
    QUrl url = QFileDialog::getOpenFileUrl(main_.get(), title, start, filter);
    if (url.isEmpty()) return {};
    rememberPhotoPanelChoice(model_->defaults(), url);
    return {url};
}

std::optional<std::string> QuillfernApp::askText(const std::string& message, const std::string& informative,
                                                 const std::string& text, const std::string& action) {
    QDialog dialog(main_.get());
    dialog.setWindowTitle(QString::fromStdString(message));
    auto* layout = new QVBoxLayout(&dialog);
    auto* title = new QLabel(QString::fromStdString(message), &dialog);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* info = new QLabel(QString::fromStdString(informative), &dialog);
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    auto* field = new QLineEdit(QString::fromStdString(text), &dialog);
    field->setMinimumWidth(320);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QString::fromStdString(action), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(title);
    layout->addWidget(info);
    layout->addWidget(field);
    layout->addWidget(buttons);
    field->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return field->text().toStdString();
}

void QuillfernApp::presentLab() { lab_->present(); }

void QuillfernApp::shareCurrent() {
    // No sharing picker on Linux: the desktop opens the file with the user's application.
    k58::shareCurrent(*model_, openWithDesktop);
}

void QuillfernApp::showFolder(const std::string& path) { openWithDesktop(path); }

void QuillfernApp::quit() { QCoreApplication::quit(); }

bool QuillfernApp::confirm(const std::string& message, const std::string& informative, const std::string& action) {
    QMessageBox box(main_.get());
    box.setIcon(QMessageBox::Warning);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    QPushButton* yes = box.addButton(QString::fromStdString(action), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

void QuillfernApp::applyAppearance() { k58::applyAppearance(model_->appearance(), scheme_->dark()); }

void QuillfernApp::terminate() {
    if (keepsWindowFrame() && main_->isVisible()) main_->saveFrame();
    model_->photosModel().saveCurrent();
    // The catalogue's changes may still wait inside their short save delay.
    model_->catalogueModel().flush();
    model_->searchModel().saveSearchIndexIfChanged();
}

void QuillfernApp::handleLaunch() {
    if (handled_) return;
    handled_ = true;
    // Focus-stealing prevention may refuse this; the offscreen platform cannot raise at all.
    if (QGuiApplication::platformName() != "offscreen") {
        main_->raise();
        main_->activateWindow();
    }
    ModelState& m = *model_;
    const LaunchOptions& o = options_;
    if (o.tab) m.setTab(*o.tab);
    if (o.sections) m.setEditSections(*o.sections);
    if (o.panelWidth) m.setPanelWidth(*o.panelWidth);
    if (o.layout) m.setLayout(*o.layout);
    if (o.appearance) m.setAppearance(*o.appearance);
    if (o.noLookColumn) m.setShowLookColumn(false);
    if (o.lookColumn) m.setShowLookColumn(true);
    if (o.dialBank) m.setDialBank(*o.dialBank);

    if (o.open) {
        QUrl url = cli::typedFileURL(*o.open, true);
        // A shared project opens as from the window; its photos come when it has opened, so a
        // picture is taken after the wait asked for.
        if (!o.selftest && isProjectURL(url)) {
            openURL(m, url);
            applyDemonstration(m, args_);
            screenshotAndBenchmarkStep();
            return;
        }
        if (o.selftest) {
            m.photosModel().open({url});
            SelfTest::start(m, args_);
            return;
        }
        // The next steps wait for the first finished preview, and for it to be on screen.
        PhotoArea* area = main_->photoArea();
        auto failed = std::make_shared<QMetaObject::Connection>();
        m.renderModel().setOnRendered([this, area, failed] {
            disconnect(*failed);
            applyDemonstration(*model_, args_);
            // The Lab is shown for its screenshot, with the base look and the named scene.
            if (options_.demoBuilder) {
                lab_->present();
                buildLabDemonstration(*model_);
                if (const LabScene* scene = labSceneFor(args_); scene && scene->stage) scene->stage(*model_);
            }
            afterDemonstration(*model_, args_, [this, area] {
                if (!area->picture().isNull()) {
                    screenshotAndBenchmarkStep();
                    return;
                }
                auto fired = std::make_shared<bool>(false);
                connect(area, &PhotoArea::pictureChanged, this, [this, area, fired] {
                    if (*fired || area->picture().isNull()) return;
                    *fired = true;
                    screenshotAndBenchmarkStep();
                });
            });
        });
        // A photo that can't be read never renders: the snapshot shows what it says instead.
        *failed = connect(&m, &ModelState::photosChanged, this, [this, failed](ModelState::Prop p) {
            if (p != core::errorMessage || !model_->errorMessage() || model_->isLoading()) return;
            disconnect(*failed);
            model_->renderModel().setOnRendered(nullptr);
            screenshotAndBenchmarkStep();
        });
        m.photosModel().open({url});
        // Nothing there to show (a colour table, a text file, an empty folder, a device): a
        // snapshot run ends at once instead of waiting for a photo that never comes.
        if (o.snapshot && m.photos().empty()) failSnapshot("no photo to show in " + *o.open);
        if (o.snapshot) {
            // Whatever else keeps the photo from being drawn, the run still ends.
            const int limit = int(o.wait * 1000 + 0.5) + 180'000;
            QTimer::singleShot(limit, this, [this] {
                if (!stepped_) failSnapshot("the photo was not drawn within three minutes");
            });
        }
        return;
    }
    if (!o.noRestore) {
        m.catalogueModel().restoreSession();
        projects_calls::reopenLastProject(m);
    }
    bool backup = supportRunSet() ? o.backup : true;
    if (backup) std::thread([] { LibraryBackup::launchBackup(Date::now()); }).detach();
    screenshotAndBenchmarkStep();
}

void QuillfernApp::failSnapshot(const std::string& why) {
    std::printf("snapshot failed: %s\n", why.c_str());
    terminate();
    std::fflush(nullptr);
    std::_Exit(1);
}

void QuillfernApp::screenshotAndBenchmarkStep() {
    stepped_ = true;
    int wait = int(options_.wait * 1000 + 0.5);
    if (options_.benchDrag) {
        QTimer::singleShot(wait, this, [this] {
            benchDrag(*model_, *options_.benchDrag, options_.benchKey, options_.quit, options_.previewEdge,
                      options_.exportBehind);
        });
        return;
    }
    if (options_.panelSheet) {
        // Every section open, then one picture per tab once the photo has been drawn.
        model_->setEditSections(PanelSheet::allSections());
        QTimer::singleShot(wait, this, [this] {
            int failed = PanelSheet::write(*model_, *options_.panelSheet);
            if (!options_.quit && !failed) return;
            terminate();
            // Thumbnail workers may still be running: no static teardown under them.
            std::fflush(nullptr);
            std::_Exit(failed ? 1 : 0);
        });
        return;
    }
    if (!options_.snapshot) return;
    QTimer::singleShot(wait, this, [this] {
        bool ok = writeSnapshot(*options_.snapshot, options_.demoBuilder, std::getenv("QUILLFERN_DEBUG") != nullptr);
        if (!ok) {
            terminate();
            std::fflush(nullptr);
            std::_Exit(1);
        }
        if (!options_.quit) return;
        QTimer::singleShot(500, [] { std::_Exit(0); });
        QCoreApplication::quit();
    });
}

namespace {

// QApplication keeps references to argc and argv for its whole life.
struct ProcessArgs {
    int argc = 0;
    std::vector<std::string> storage;
    std::vector<char*> argv;
    explicit ProcessArgs(const std::vector<std::string>& args) : storage(args) {
        for (auto& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        argc = int(storage.size());
    }
};

}  // namespace

int runWindowedApplication(const std::vector<std::string>& args) {
    LaunchOptions options = parseLaunchOptions(args);
    if (options.scripted() && !supportRunSet()) {
        std::fprintf(stderr,
                     "error: benchmark and demonstration runs need QUILLFERN_SUPPORT set to a support folder of "
                     "their own, so that they never change your photos' edits or your catalogue.\n");
        return 1;
    }
    if (options.selftest && options.open && !supportRunSet()) {
        std::fprintf(stderr, "error: the self-test runs only with QUILLFERN_SUPPORT set to a support folder of its "
                             "own, since it changes the edits, looks and catalogue it finds there.\n");
        return 1;
    }
    auto unset = [](const char* name) { const char* v = std::getenv(name); return !v || !*v; };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "error: there is no display to open the window on (DISPLAY and WAYLAND_DISPLAY are "
                             "unset); the command-line modes such as --render work without one.\n");
        return 1;
    }
    static ProcessArgs process(args);
    QApplication app(process.argc, process.argv.data());
    keepNumbersInC();
    QApplication::setApplicationName("K-58 Vela");
    QApplication::setApplicationDisplayName("K-58 Vela");
    QGuiApplication::setDesktopFileName("k58");
    QApplication::setQuitOnLastWindowClosed(false);

    // A plain launch (the desktop's, with or without files) joins a running instance.
    std::vector<std::string> files = fileArguments(args);
    SingleInstance instance(LookLibrary::supportDirectory().string());
    bool plain = !options.open && !options.snapshot && !options.benchDrag && !options.scripted();
    if (plain) {
        QStringList paths;
        for (const auto& f : files) paths << handedPath(f);
        if (!instance.claim()) {
            if (instance.forward(paths)) return 0;
            std::fprintf(stderr, "warning: another K-58 Vela is starting; opening a window of its own.\n");
        }
    }

    QuillfernApp quillfern(args, options);
    QObject::connect(&instance, &SingleInstance::openRequested, &quillfern, [&quillfern](const QStringList& paths) {
        for (const QString& p : paths) openURL(quillfern.model(), handedUrl(p));
        quillfern.mainWindow().show();
        quillfern.mainWindow().raise();
        quillfern.mainWindow().activateWindow();
    });
    QuitSignals signals;
    QObject::connect(&signals, &QuitSignals::quitRequested, &app, [] { QCoreApplication::quit(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &quillfern, [&quillfern] { quillfern.terminate(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &quillfern, [&quillfern](QSessionManager&) {
        quillfern.terminate();
    });
    // The main window's close ends the application, as on the desktop's other editors.
    QObject::connect(&quillfern.mainWindow(), &MainWindow::closed, &app, [] { QCoreApplication::quit(); });

    quillfern.start();
    // The scripting commands, on the instance's name (a window that did not claim it has none).
    AutomationService automation(automationHost(quillfern.model()));
    if (plain) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected() && bus.interface()->isServiceRegistered(instanceServiceName(LookLibrary::supportDirectory().string())))
            automation.registerOn(bus);
    }
    if (plain)
        for (const auto& f : files)
            openURL(quillfern.model(), cli::typedFileURL(f));
    const int status = app.exec();
    // Workers may still be rendering for the model; it must outlive them. Everything is
    // saved by now, so when one will not finish the process ends without tearing down.
    if (!Scheduler::settleApplication(std::chrono::seconds(10))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace k58
