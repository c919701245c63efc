/*
 * Builds the Shoot panel as one page of cards and swaps the whole page on a rebuild instead of
 * updating widgets in place. Camera model changes, the watched model rows and a showing after a
 * change missed while hidden lead to rebuild(). It reads the current state, lets
 * shootPanelLayout() sort the features into cards of their own and entries of the fold, and runs
 * one fill lambda per feature. The controls write straight to the model. The strength slider is
 * special: a flag keeps its own writes from replacing the page it sits on.
 */
#include "ui/studio/shoot_panel.h"

#include "camera/camera_browser.h"
#include "camera/live_check.h"
#include "camera/shoot_overlay.h"
#include "camera/shoot_panel_rules.h"
#include "camera/studio_set.h"
#include "model/camera_model.h"
#include "model/core_calls_has_photo.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "ui/commands/commands.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/card.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/window_rules.h"
#include "ui/controls/wrap_layouts.h"
#include "ui/controls/icons.h"
#include "ui/photo/overlays/shoot_overlay_view.h"
#include "ui/controls/theme.h"
#include "ui/commands/window_menus.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace k58 {

namespace {

const QColor greenShootPanel(52, 199, 89);
const QColor orangeShootPanel(0xFF, 0x9F, 0x0A);
// The stored fold state outlives the page, since the page is thrown away at each rebuild. A
// missing value counts as closed.
constexpr const char* setupOpenKey = "shootSetupOpen";

// Plain text is forced because some strings come from outside, such as camera and set names, and
// QLabel would otherwise render anything that looks like markup. Wrapping is on by default; labels
// that share a row with others turn it off again.
QLabel* textShootPanel(const QString& s, double size, FontWeight weight, QWidget* parent, bool secondary = false) {
    auto* l = new QLabel(s, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(Fonts::p(size, weight));
    l->setWordWrap(true);
    if (secondary) l->setForegroundRole(QPalette::PlaceholderText);
    return l;
}

// Changes the WindowText role of the label's own palette. A label made with `secondary` draws with
// PlaceholderText, so this tint would not show on it.
void tintShootPanel(QLabel* l, const QColor& c) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
}

// A card on the pill colour, its title named after it and wrapping.
TitledCard* card(const QString& title, const char* symbol, QWidget* parent,
                 TitledCard::Kind kind = TitledCard::Kind::card) {
    auto* out = new TitledCard(title, symbol, parent, kind);
    // cardTitles() reads the titles back from these object names.
    out->setObjectName(title);
    out->title()->setWordWrap(true);
    return out;
}

// A caption over its value. The verdict only picks the value's colour: green when `ok`, orange
// otherwise.
QWidget* stat(const QString& label, const QString& value, bool ok, QWidget* parent) {
    auto* w = new QWidget(parent);
    auto* col = columnLayout(w, {0, 0, 0, 0}, 1);
    col->addWidget(textShootPanel(label, 10, FontWeight::regular, w, true));
    auto* v = textShootPanel(value, 12.5, FontWeight::semibold, w);
    tintShootPanel(v, ok ? greenShootPanel : orangeShootPanel);
    col->addWidget(v);
    return w;
}

}  // namespace

// The context comes as a function, not a value, so that commands are judged by the state at the
// moment of asking. The closing rebuild() makes a first page even though the panel is not on
// screen yet.
ShootPanel::ShootPanel(ModelState& model, std::function<MenuContext()> context, QWidget* parent)
    : QScrollArea(parent), model_(model), context_(std::move(context)) {
    setObjectName("shootPanel");
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Changes signalled during the slider's own write are skipped here; see the strength slider in
    // rebuild().
    connect(&core_calls::cameraModel(model_), &CameraModel::changed, this, [this] {
        if (!writingStrength_) rebuild();
    });
    namespace P = core;
    watchModel(model_, this, {import_calls::watchedFolderRow(), import_calls::watchApplyEditRow(), import_calls::watchFollowRow(), P::hasPhoto, P::photos},
               [this] { rebuild(); });
    rebuild();
}

// The model is called before the stale test: if either call signals a change at once, that rebuild
// already clears stale_ and the page is not built twice.
void ShootPanel::showEvent(QShowEvent* e) {
    QScrollArea::showEvent(e);
    core_calls::cameraModel(model_).startBrowsing();
    core_calls::cameraModel(model_).refreshLiveCheck();
    if (stale_) rebuild();
}

// Searches the whole page, fold included, for an exact title, so an ellipsis must be the single
// character used in the titles. With equal titles, such as "Live View" on two cameras, the first
// one found is returned. The pointer is good only until the next rebuild.
GlassButton* ShootPanel::button(const QString& title) const {
    if (!page_) return nullptr;
    for (GlassButton* b : page_->findChildren<GlassButton*>())
        if (b->text() == title) return b;
    return nullptr;
}

QStringList ShootPanel::cardTitles() const {
    QStringList out;
    if (!column_) return out;
    // The stretch at the end of the column is an item without a widget and is passed over. Cards
    // inside the fold sit in its own body, so they are not listed; "Set up" itself is.
    for (int i = 0; i < column_->count(); ++i)
        if (QWidget* w = column_->itemAt(i)->widget()) out << w->objectName();
    return out;
}

void ShootPanel::rebuild() {
    // Hidden (any workspace but Shoot), it is built again when it comes on screen.
    stale_ = !isVisible() && page_;
    // Without a page the build goes ahead even while hidden, which is what lets the constructor's
    // call through. Later hidden changes only leave the mark that showEvent() acts on, however
    // many there were.
    if (stale_) return;
    CameraModel& cm = core_calls::cameraModel(model_);
    CameraBrowser& browser = cm.browser();
    // A tethered camera or a watched folder is enough to count as live.
    const bool live = browser.tethering() || import_calls::watchedFolder(model_);
    const auto& check = cm.liveCheck();
    const ShootOverlay& overlay = cm.overlay();
    const ShootPanelLayout layout = shootPanelLayout(live, check.has_value(), false, overlay.kind);

    // Kept until the event loop comes back, so a click that set this off returns into it.
    if (QWidget* old = takeWidget()) old->deleteLater();
    // The members point to the new page from here on, while the old one may still be waiting for
    // its deferred deletion.
    page_ = new QWidget(this);
    column_ = columnLayout(page_, {14, 14, 14, 14}, 12);

    auto glass = [](const QString& title, QWidget* parent) {
        auto* b = new GlassButton(title, ButtonLook::glass, parent);
        b->setCompact(true);
        return b;
    };
    // The enabled state is a snapshot from the build, so the click asks for a fresh context and
    // tests again before it runs the action with that state. A command without an action stays
    // disabled. The handler keeps a pointer to the command, which therefore has to outlive the
    // button.
    auto commandButton = [this, glass](const QString& title, const char* id, QWidget* parent) {
        auto* b = glass(title, parent);
        const Command* c = &command(id);
        const MenuContext here = context_();
        b->setEnabled(here.offers(*c) && c->action);
        connect(b, &QAbstractButton::clicked, this, [this, c] {
            const MenuContext now = context_();
            if (now.offers(*c) && c->action) c->action(now.state());
        });
        return b;
    };
    // Gives back the holder and its wrapping layout: buttons go into the layout, and the caller
    // must add the holder to the card.
    auto flow = [](QWidget* parent) {
        auto* holder = new QWidget(parent);
        auto* f = new FlowLayout(6, holder);
        return std::pair(holder, f);
    };

    // The fill lambdas capture rebuild()'s locals by reference, so they may run only before it
    // returns. Handlers connected inside them live on with the page and must not do the same: they
    // take `this`, copies, or the camera model itself through `&cm = cm`.
    auto fillCheck = [&](TitledCard* card) {
        if (check) {
            // Each of the three figures has its own verdict, so one can be orange while the others
            // are green.
            const LiveCheckVerdicts ok = verdicts(*check);
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            row->addWidget(stat(QStringLiteral("Exposure"), QString::fromStdString(exposureText(check->exposure)), ok.exposure, card));
            row->addWidget(stat(QStringLiteral("Background"), QString::fromStdString(differenceText(check->background)),
                                ok.background, card));
            row->addWidget(stat(QStringLiteral("Product"), QString::fromStdString(differenceText(check->product)), ok.product, card));
            row->addStretch(1);
            card->body->addLayout(row);
            card->body->addWidget(textShootPanel(QStringLiteral("Against \u201C") + QString::fromStdString(check->reference) +
                                           QStringLiteral("\u201D"),
                                       10.5, FontWeight::regular, card, true));
        } else {
            card->body->addWidget(textShootPanel(QStringLiteral("Each new frame is compared with the set's reference: exposure, the "
                                                      "background's cast and the product's colour."),
                                       11, FontWeight::regular, card, true));
        }
        // The buttons follow in both cases, so a reference can be picked before there is any
        // result to show.
        auto [holder, f] = flow(card);
        auto* use = glass(QStringLiteral("Use as Reference"), holder);
        use->setToolTip(QStringLiteral("Compare each new frame with this photo"));
        use->setEnabled(core_calls::hasPhoto(model_));
        connect(use, &QAbstractButton::clicked, this, [&cm = cm] { cm.useAsSetReference(); });
        f->addWidget(use);
        f->addWidget(commandButton(QStringLiteral("Check the Set\u2026"), "studio.consistency", holder));
        card->body->addWidget(holder);
    };

    // One block per camera (name, status if there is one, buttons), then a last row for the
    // watched folder and the camera window, which is there with no camera too.
    auto fillCamera = [&](TitledCard* card) {
        if (browser.cameras().empty())
            card->body->addWidget(textShootPanel(QStringLiteral("No camera connected. Plug one in, or watch your tethering app's folder."),
                                       11, FontWeight::regular, card, true));
        for (const std::shared_ptr<CameraDevice>& camera : browser.cameras()) {
            const std::string key = CameraBrowser::key(*camera);
            auto* head = new QHBoxLayout;
            auto* name = textShootPanel(QString::fromStdString(shootCameraName(camera->name())), 12.5, FontWeight::semibold, card);
            name->setWordWrap(false);
            head->addWidget(name, 1);
            head->addStretch(1);
            // Compares the pointers, so only the very device being tethered gets the label and the
            // "Take Picture" and "Stop" pair. With nothing tethered the pointer is null and
            // matches no camera.
            const bool tethering = browser.tethering() == camera;
            if (tethering) {
                auto* t = textShootPanel(QStringLiteral("Tethered"), 10.5, FontWeight::bold, card);
                t->setWordWrap(false);
                tintShootPanel(t, greenShootPanel);
                head->addWidget(t);
            }
            card->body->addLayout(head);
            if (auto s = browser.remoteStatus().find(key); s != browser.remoteStatus().end())
                card->body->addWidget(textShootPanel(QString::fromStdString(s->second), 10.5, FontWeight::regular, card, true));
            auto [holder, f] = flow(card);
            // The handlers hold the camera weakly, so a button left on the page does not keep a
            // removed device alive. If it is gone at the click, lock() gives null and nothing
            // happens; otherwise the lock holds it for the length of the action.
            std::weak_ptr<CameraDevice> weak = camera;
            auto act = [weak](auto action) {
                return [weak, action] {
                    if (auto c = weak.lock()) action(c);
                };
            };
            if (browser.canShoot(*camera)) {
                if (tethering) {
                    auto* take = glass(QStringLiteral("Take Picture"), holder);
                    connect(take, &QAbstractButton::clicked, this, act([&cm = cm](const auto& c) { cm.takePicture(c); }));
                    auto* stop = glass(QStringLiteral("Stop"), holder);
                    // Stopping needs no camera, so it goes without the weak pointer wrapper.
                    connect(stop, &QAbstractButton::clicked, this, [&cm = cm] { cm.stopTethering(); });
                    f->addWidget(take);
                    f->addWidget(stop);
                } else {
                    auto* shoot = glass(QStringLiteral("Shoot Tethered"), holder);
                    connect(shoot, &QAbstractButton::clicked, this, act([&cm = cm](const auto& c) { cm.startTethered(c); }));
                    f->addWidget(shoot);
                }
            }
            // Tested apart from canShoot(), so a camera can have live view without the shooting
            // buttons, or the other way round.
            if (browser.sonyRemote().count(key)) {
                auto* liveView = glass(QStringLiteral("Live View"), holder);
                liveView->setToolTip(QStringLiteral("The camera's live view with the current look on, in its own window"));
                connect(liveView, &QAbstractButton::clicked, this, act([&cm = cm](const auto& c) { cm.openLiveView(c); }));
                f->addWidget(liveView);
            }
            card->body->addWidget(holder);
        }
        auto [holder, f] = flow(card);
        if (!import_calls::watchedFolder(model_)) {
            f->addWidget(commandButton(QStringLiteral("Watch a Folder\u2026"), "file.watch", holder));
        } else {
            // QUrl::fileName() is empty for a path that ends in a slash. With the slash stripped,
            // "/Photos/Shoots/" gives "Shoots".
            const QString name = import_calls::watchedFolder(model_)->adjusted(QUrl::StripTrailingSlash).fileName();
            auto* stop = glass(QStringLiteral("Stop Watching \u201C") + name + QStringLiteral("\u201D"), holder);
            // An empty folder is how watching is ended.
            connect(stop, &QAbstractButton::clicked, this, [this] { import_calls::startWatching(model_, std::nullopt); });
            f->addWidget(stop);
        }
        f->addWidget(commandButton(QStringLiteral("Camera Window\u2026"), "file.camera", holder));
        card->body->addWidget(holder);
    };

    auto fillShotList = [&](TitledCard* card) {
        card->body->addWidget(textShootPanel(QStringLiteral("Import a CSV of SKUs and angles: frames are renamed and filed as you shoot."),
                                   11, FontWeight::regular, card, true));
        auto [holder, f] = flow(card);
        f->addWidget(commandButton(QStringLiteral("Shot List\u2026"), "studio.shotList", holder));
        card->body->addWidget(holder);
    };

    auto fillOverlay = [&](TitledCard* card) {
        auto* row = new QHBoxLayout;
        auto* menuButton = glass(QStringLiteral("Overlay"), card);
        menuButton->setIcon(symbolIcon("square.dashed", Theme::fg()));
        // The menu belongs to its button and goes with the page. It is refilled at each opening,
        // so it needs no rebuild to be current.
        auto* menu = new QMenu(menuButton);
        connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
            menu->clear();
            fillOverlayMenu(menu, model_);
        });
        connect(menuButton, &QAbstractButton::clicked, menuButton,
                [menuButton, menu] { menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height()))); });
        row->addWidget(menuButton);
        row->addStretch(1);
        auto* kind = textShootPanel(QString::fromStdString(std::string(title(overlay.kind))), 11, FontWeight::regular, card, true);
        kind->setWordWrap(false);
        row->addWidget(kind);
        card->body->addLayout(row);
        // With no overlay chosen there is nothing to set the strength of, so the slider is left
        // out.
        if (overlay.kind != OverlayKind::none) {
            auto* slider = new ValueSlider(QStringLiteral("Strength"), ValueRange{10, 90}, 45,
                                           [](double v) { return strengthSliderText(v); }, false, card);
            // Guards the setter, which writes to a member: once the panel is destroyed the pointer
            // is null and the write is dropped.
            QPointer<ShootPanel> self(this);
            // The slider works in percent and the overlay stores a fraction: 60 on the slider is
            // stored as 0.6 and read back as 60.
            slider->setSource({[&cm = cm] { return cm.overlay().opacity * 100; },
                               [self, &cm = cm](double v) {
                                   if (!self) return;
                                   // Starts from the overlay as it is now, not as it was at the
                                   // build, so that only the opacity changes.
                                   ShootOverlay o = cm.overlay();
                                   o.opacity = v / 100;
                                   // The flag covers just the call: a change signalled inside
                                   // setOverlay() would otherwise rebuild the page and take the
                                   // slider away in the middle of a drag.
                                   self->writingStrength_ = true;
                                   cm.setOverlay(o);
                                   self->writingStrength_ = false;
                               },
                               holdOf(model_)});
            slider->showValue(overlay.opacity * 100);
            card->body->addWidget(slider);
        }
    };

    auto fillSets = [&](TitledCard* card) {
        const auto& sets = cm.sets();
        auto [holder, f] = flow(card);
        if (!sets.empty()) {
            auto* use = glass(QStringLiteral("Use a Set"), holder);
            auto* menu = new QMenu(use);
            // This menu is filled once per build, unlike the overlay's, so it shows the sets as
            // they were at the last rebuild.
            for (const StudioSet& s : sets) {
                // The handler needs its own copy, because the model's list may have changed by the
                // time an entry is picked.
                const StudioSet copy = s;
                connect(menu->addAction(QString::fromStdString(s.name)), &QAction::triggered, this,
                        [&cm = cm, copy] { cm.useSet(copy); });
            }
            connect(use, &QAbstractButton::clicked, use, [use, menu] { menu->popup(use->mapToGlobal(QPoint(0, use->height()))); });
            use->setEnabled(core_calls::hasPhoto(model_));
            f->addWidget(use);
        } else {
            card->body->addWidget(textShootPanel(QStringLiteral("Save a setup (light notes, camera settings and the edit) to bring "
                                                      "back for a returning client."),
                                       11, FontWeight::regular, card, true));
        }
        f->addWidget(commandButton(QStringLiteral("Sets\u2026"), "studio.sets", holder));
        card->body->addWidget(holder);
    };

    auto fillNewPhotos = [&](TitledCard* card) {
        auto* apply = new QCheckBox(QStringLiteral("Give new photos this edit"), card);
        apply->setFont(Fonts::p(12));
        // The state is set before the signal is connected, so that building the page does not
        // write the setting back. The box below keeps the same order.
        apply->setChecked(import_calls::watchApplyEdit(model_));
        connect(apply, &QCheckBox::toggled, this, [this](bool on) { import_calls::setWatchApplyEdit(model_, on); });
        auto* follow = new QCheckBox(QStringLiteral("Show each new photo as it arrives"), card);
        follow->setFont(Fonts::p(12));
        follow->setChecked(import_calls::watchFollow(model_));
        connect(follow, &QCheckBox::toggled, this, [this](bool on) { import_calls::setWatchFollow(model_, on); });
        card->body->addWidget(apply);
        card->body->addWidget(follow);
        auto [holder, f] = flow(card);
        f->addWidget(commandButton(QStringLiteral("Import Rules\u2026"), "file.importRules", holder));
        card->body->addWidget(holder);
    };

    // What a card needs whether it stands alone or sits in the fold, so both loops below share one
    // table.
    struct Feature {
        const char* title;
        const char* symbol;
        std::function<void(TitledCard*)> fill;
    };
    auto feature = [&](ShootCard c) -> Feature {
        switch (c) {
            case ShootCard::liveCheck: return {"This frame and the set", "checkmark.rectangle.stack", fillCheck};
            case ShootCard::camera: return {"Camera", "camera", fillCamera};
            case ShootCard::shotList: return {"Shot list", "list.bullet.rectangle", fillShotList};
            case ShootCard::overlay: return {"Overlay", "square.dashed", fillOverlay};
            case ShootCard::sets: return {"Sets", "lightbulb", fillSets};
            case ShootCard::newPhotos: return {"New photos", "photo.badge.plus", fillNewPhotos};
        }
        // Reached only by a value without a case above. Its fill is empty, and calling an empty
        // std::function throws, so a new ShootCard needs its own case.
        return {"", "", {}};
    };
    for (ShootCard c : layout.cards) {
        const Feature f = feature(c);
        // The namespace is spelled out because the new variable already hides the card() helper
        // inside its own initialiser.
        auto* card = k58::card(QString::fromUtf8(f.title), f.symbol, page_);
        f.fill(card);
        column_->addWidget(card);
    }

    // The fold of the idle features.
    const bool open = core_calls::defaults(model_).boolean(setupOpenKey).value_or(false);
    auto* setup = card(QStringLiteral("Set up"), "slider.horizontal.below.rectangle", page_);
    // The summary and the chevron join the title in the header, so the first item of the card's
    // body has to be that row, laid out by a QHBoxLayout.
    auto* head = qobject_cast<QHBoxLayout*>(setup->body->itemAt(0)->layout());
    auto* summary = textShootPanel(QString::fromStdString(layout.summary), 11, FontWeight::regular, setup, true);
    summary->setWordWrap(false);
    head->addWidget(summary);
    auto* chevron = new QLabel(setup);
    // The size is in logical pixels. Passing the screen's ratio keeps the symbol sharp: at a ratio
    // of 2 the pixmap asked for is 22 by 22.
    chevron->setPixmap(symbolIcon(open ? "chevron.down" : "chevron.right", Theme::soft()).pixmap(QSize(11, 11), devicePixelRatioF()));
    head->addWidget(chevron);
    // An invisible button spread over the header makes the whole row clickable, not just the
    // chevron. It is in no layout, so its place is set by hand at the end.
    auto* toggle = new QPushButton(setup);
    toggle->setFlat(true);
    toggle->setObjectName("setupToggle");
    toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    toggle->setCursor(Qt::PointingHandCursor);
    // Flips the stored value, so a first click on a missing one stores true and opens the fold.
    // The key is not among the watched rows, hence the explicit rebuild; the zero timer lets the
    // click finish first, and is dropped if the panel goes away.
    connect(toggle, &QPushButton::clicked, this, [this] {
        core_calls::defaults(model_).set(setupOpenKey, !core_calls::defaults(model_).boolean(setupOpenKey).value_or(false));
        QTimer::singleShot(0, this, [this] { rebuild(); });
    });
    // A closed fold builds none of its cards, so button() cannot find theirs until it is opened.
    if (open)
        for (ShootCard c : layout.setup) {
            const Feature f = feature(c);
            auto* group = card(QString::fromUtf8(f.title), f.symbol, setup, TitledCard::Kind::group);
            f.fill(group);
            setup->body->addWidget(group);
        }
    // The fold comes last and is added even if the layout puts nothing in it. The stretch keeps
    // the cards at the top of a tall panel.
    column_->addWidget(setup);
    column_->addStretch(1);
    setWidget(page_);
    // The header's click area lies over the header row.
    toggle->setGeometry(0, 0, 2000, 38);
    // The fold's cards were created after the button and so lie above it; raising it makes sure
    // the header's clicks reach it.
    toggle->raise();
}

}  // namespace k58
