/*
 * Shows a card for each connected camera, with its status and the actions open to it, and reports
 * downloads, messages and other camera apps below. The free functions at the top decide buttons
 * and texts from plain values; refresh gathers those values from the camera browser and rebuilds
 * the cards from nothing. It runs on camera model changes, when an import starts or ends, and when
 * the list of other apps arrives. Button clicks go to the camera model, whose browsing starts in
 * the constructor and is told of the closing in the destructor.
 */
#include "ui/sheets/camera_sheet.h"

#include "camera/camera_apps.h"
#include "camera/camera_browser.h"
#include "model/camera_model.h"
#include "model/core_services.h"
#include "model/import_calls.h"
#include "model/model_row_type.h"
#include "platform/tasks.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/card.h"
#include "ui/controls/fonts.h"
#include "ui/controls/spinner.h"
#include "ui/controls/icons.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

// A camera with sonyRemote gets Live View and neither Reconnect nor Import. Otherwise a status
// replaces Import with Reconnect, while other apps alone show both. For example, a ready camera
// that can shoot, with no status, other apps, transfer or tethering, gets an enabled Import and
// Shoot Tethered.
CameraCardButtons cameraCardButtons(const CameraCardFacts& f) {
    CameraCardButtons b;
    b.reconnect = !f.sonyRemote && (f.hasStatus || f.otherApps);
    b.importNew = !f.sonyRemote && !f.hasStatus;
    // Import stays visible but greyed while a download or a copy runs or the camera is not ready
    // yet.
    b.importEnabled = b.importNew && !f.downloading && !f.copying && f.ready;
    b.liveView = f.sonyRemote;
    b.takePicture = f.canShoot && f.tethering;
    b.shootTethered = f.canShoot && !f.tethering;
    return b;
}

// A remote status wins even over a ready camera, and is a warning unless sonyRemote is set.
// Without one, a ready camera with 24 photos reads "24 photos on the camera".
CameraStatusLine cameraStatusLine(const std::optional<std::string>& remoteStatus, bool sonyRemote, bool ready,
                                  std::size_t photos) {
    if (remoteStatus) return {*remoteStatus, !sonyRemote};
    if (ready) return {std::to_string(photos) + " photos on the camera", false};
    return {"Reading the camera\u2026", false};
}

std::string downloadingText(std::int64_t done, std::int64_t total) {
    return "Downloading " + std::to_string(done) + " of " + std::to_string(total);
}

// A total of 0 becomes 1, because QProgressBar treats the range 0 to 0 as busy and would animate
// instead of showing an empty bar.
std::int64_t downloadBarTotal(std::int64_t total) { return total < 1 ? 1 : total; }

namespace {

const QColor orangeCameraSheet(0xFF, 0x9F, 0x0A);

QLabel* textLabel(const QString& text, double size, FontWeight weight, QWidget* parent, bool wrap = true) {
    QLabel* l = plainLabel(text, size, weight, parent);
    l->setWordWrap(wrap);
    return l;
}


}  // namespace

CameraSheet::CameraSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Camera on a cable"), 600,
                       QStringLiteral("Import from a camera connected by USB, or shoot tethered: each frame appears "
                                      "in K-58 as you take it, with your import rules applied."));
    area_ = new QWidget(this);
    // The cards have a layout of their own, so refresh can empty it without touching the labels
    // and the bar below.
    cards_ = columnLayout(area_, {0, 0, 0, 0}, 8);
    col->addWidget(area_);

    progress_ = new QProgressBar(this);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    progressText_ = textLabel({}, 11.5, FontWeight::regular, this);
    col->addWidget(progress_);
    col->addWidget(progressText_);
    message_ = textLabel({}, 11.5, FontWeight::regular, this);
    setTextColour(message_, orangeCameraSheet);
    col->addWidget(message_);
    appsWarning_ = textLabel({}, 11.5, FontWeight::regular, this);
    setTextColour(appsWarning_, orangeCameraSheet);
    col->addWidget(appsWarning_);

    footer().lead(caption(QStringLiteral("Photos go where card imports go (File \u203A Import), with the same naming "
                                         "and backup."),
                          11, this),
                  1);
    QPushButton* done = footer().done();
    footer().row()->setAlignment(done, Qt::AlignBottom);

    connect(&core_calls::cameraModel(model_), &CameraModel::changed, this, &CameraSheet::refresh);
    // The cards are made again only when an import starts or ends, not at each copied file.
    import_calls::onChanged(model_, this, [this](ModelRow) {
        // copying_ is what the last refresh saw, so the test is true only when an import has
        // appeared or gone since then.
        if (import_calls::importProgress(model_).has_value() != copying_) refresh();
    });
    core_calls::cameraModel(model_).startBrowsing();
    // The process table is read off the window's thread.
    QPointer<CameraSheet> self(this);
    // The result may arrive after the sheet has closed, hence the guarded pointer. A task that
    // yields no value leaves otherApps_ empty, and no warning shows.
    core_calls::scheduler(model_).run<std::vector<std::string>>(
        TaskPriority::utility, [] { return otherCameraApps(); },
        [self](TaskResult<std::vector<std::string>> apps) {
            if (self && apps.value) self->setOtherApps(std::move(*apps.value));
        });
    refresh();
}

// Done here rather than in a button handler, so each way of closing reaches it once the sheet is
// destroyed. The model must outlive the sheet.
CameraSheet::~CameraSheet() { core_calls::cameraModel(model_).sheetClosed(); }

// A full refresh, since the list affects the Reconnect button on the cards as well as the warning
// line.
void CameraSheet::setOtherApps(std::vector<std::string> apps) {
    otherApps_ = std::move(apps);
    refresh();
}

void CameraSheet::refresh() {
    CameraBrowser& b = core_calls::cameraModel(model_).browser();
    // Set before the cards are built, because they read it to grey out Import.
    copying_ = import_calls::importProgress(model_).has_value();
    while (QLayoutItem* item = cards_->takeAt(0)) {
        // Deferred, as a card's own button may have set off this refresh and its click handler
        // must be able to return first.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // A missing permission is reported before the list is looked at, so it is not mistaken for
    // having no camera connected.
    if (!b.authorized()) {
        auto* refusal = textLabel(QString::fromUtf8(CameraBrowser::permissionText), 12.5, FontWeight::regular, area_);
        setTextColour(refusal, orangeCameraSheet);
        cards_->addWidget(refusal);
    } else if (b.cameras().empty()) {
        auto* row = new QWidget(area_);
        auto* line = rowLayout(row, {0, 12, 0, 12}, 10);
        line->addWidget(new Spinner(Spinner::Size::small, row), 0, Qt::AlignVCenter);
        line->addWidget(textLabel(QStringLiteral("No camera connected. Plug one in by USB and turn it on (Sony: USB "
                                                 "Connection \u203A PC Remote to shoot tethered, or MTP to import)."),
                                  12.5, FontWeight::regular, row),
                        1);
        cards_->addWidget(row);
    } else {
        for (const std::shared_ptr<CameraDevice>& camera : b.cameras()) {
            // This one key finds the camera in the browser's sonyRemote, remoteStatus and ready
            // collections.
            const std::string key = CameraBrowser::key(*camera);
            const bool sony = b.sonyRemote().count(key) > 0;
            const auto status = b.remoteStatus().find(key);
            const std::optional<std::string> remote =
                status == b.remoteStatus().end() ? std::nullopt : std::optional(status->second);
            const bool ready = b.ready().count(key) > 0;
            CameraCardFacts facts;
            facts.sonyRemote = sony;
            facts.hasStatus = remote.has_value();
            facts.otherApps = !otherApps_.empty();
            facts.downloading = b.downloading().has_value();
            facts.copying = copying_;
            facts.ready = ready;
            facts.canShoot = b.canShoot(*camera);
            // Compared per camera, so while one is tethered, another that can shoot still offers
            // Shoot Tethered.
            facts.tethering = b.tethering() == camera;
            const CameraCardButtons buttons = cameraCardButtons(facts);
            const CameraStatusLine line =
                cameraStatusLine(remote, sony, ready, ready ? CameraBrowser::photos(*camera).size() : 0);

            // The secondary colour at 0.08.
            auto* card = new Card(10, ThemeColour::soft, area_);
            card->setFillOpacity(0.08);
            auto* row = rowLayout(card, {10, 10, 10, 10}, 12);
            auto* icon = new QLabel(card);
            icon->setPixmap(symbolIcon("camera", Theme::fg()).pixmap(22, 22));
            row->addWidget(icon, 0, Qt::AlignVCenter);
            auto* text = new QVBoxLayout;
            text->setSpacing(2);
            text->addWidget(textLabel(QString::fromStdString(camera->name().value_or("Camera")), 13,
                                      FontWeight::semibold, card, false));
            auto* statusLabel = textLabel(QString::fromStdString(line.text), 11, FontWeight::regular, card);
            if (line.warning) setTextColour(statusLabel, orangeCameraSheet);
            else makeSecondary(statusLabel);
            text->addWidget(statusLabel);
            row->addLayout(text, 1);
            // Weak, so that a button does not keep an unplugged camera alive; a click after the
            // device is gone does nothing.
            std::weak_ptr<CameraDevice> weak = camera;
            CameraModel& cm = core_calls::cameraModel(model_);
            // The helper captures locals by reference but is used only within this pass. The click
            // handler outlives the pass, so it copies weak and action, and holds the camera with a
            // shared pointer while the action runs.
            auto button = [&](const char* title, auto action, bool enabled = true) {
                auto* pb = new QPushButton(QString::fromUtf8(title), card);
                pb->setEnabled(enabled);
                connect(pb, &QPushButton::clicked, this, [weak, action] {
                    if (auto c = weak.lock()) action(c);
                });
                row->addWidget(pb, 0, Qt::AlignVCenter);
                return pb;
            };
            // The captured reference binds to the camera model itself, not to the local name, so
            // it stays valid after the loop.
            if (buttons.reconnect) button("Reconnect", [&cm = cm](const auto& c) { cm.reconnect(c); });
            if (buttons.importNew)
                button("Import New Photos", [&cm = cm](const auto& c) { cm.importFromCamera(c); }, buttons.importEnabled);
            if (buttons.liveView)
                button("Live View", [&cm = cm](const auto& c) { cm.openLiveView(c); })
                    ->setToolTip(QStringLiteral("The camera's live view with the current look on, in its own window"));
            if (buttons.takePicture) {
                button("Take Picture", [&cm = cm](const auto& c) { cm.takePicture(c); });
                // Takes no camera, as stopTethering ends whatever session is running.
                button("Stop", [&cm = cm](const auto&) { cm.stopTethering(); });
            }
            if (buttons.shootTethered) button("Shoot Tethered", [&cm = cm](const auto& c) { cm.startTethered(c); });
            cards_->addWidget(card);
        }
    }
    const auto& progress = b.downloading();
    progress_->setVisible(progress.has_value());
    progressText_->setVisible(progress.has_value());
    if (progress) {
        // The range comes before the value, because QProgressBar ignores a value outside its
        // current range. A done of 7 with a total of 5 is held at 5 on the bar, while the text
        // still gives both numbers as they are.
        progress_->setRange(0, int(downloadBarTotal(progress->total)));
        progress_->setValue(int(std::min(progress->done, downloadBarTotal(progress->total))));
        progressText_->setText(QString::fromStdString(downloadingText(progress->done, progress->total)));
    }
    message_->setVisible(b.message().has_value());
    if (b.message()) message_->setText(QString::fromStdString(*b.message()));
    const std::string warning = CameraBrowser::otherAppsWarning(otherApps_);
    appsWarning_->setVisible(!warning.empty());
    appsWarning_->setText(QString::fromStdString(warning));
    // The cards and the optional lines change the height needed, so the sheet is fitted again
    // after each rebuild.
    adjustSize();
}

}  // namespace k58
