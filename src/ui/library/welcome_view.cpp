/*
 * Lays out a card that invites the user to bring in photos: a symbol, two texts, command buttons,
 * recent folders and an error line. refresh() rebuilds the folder rows and the error, while
 * refreshButtons() sets which commands can be used. The constructor ties both to the model's
 * changes and runs them once at its end, when the widgets they touch exist. Commands are judged
 * against context(), which falls back to a bare one until setMenuContext supplies a function for
 * it.
 */
#include "ui/library/welcome_view.h"

#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "model/core_calls.h"
#include "model/core_calls_open_photo.h"
#include "model/catalogue_model.h"
#include "model/core_ids_photos.h"
#include "model/looks_model.h"
#include "model/model_row_type.h"
#include "model/sheets_calls.h"
#include "model/library_model_calls.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/card.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/commands/commands.h"
#include "ui/controls/icons.h"
#include "ui/controls/text_label.h"
#include "ui/controls/theme.h"
#include "ui/commands/window_menus.h"
#include "ui/controls/panel_find.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace k58 {

WelcomeView::WelcomeView(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new GlassCard(this);
    auto* column = new QVBoxLayout(card);
    column->setSpacing(18);
    column->setContentsMargins(48, 36, 48, 36 + 7);
    auto* symbol = new QLabel(card);
    symbol->setPixmap(symbolIcon("photo.stack", Theme::soft()).pixmap(QSize(40, 40), devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel("Drop photos or a folder here", card);
    title->setTextFormat(Qt::PlainText);
    title->setFont(Fonts::p(22, FontWeight::bold));
    title->setAlignment(Qt::AlignCenter);
    auto* line = new QLabel(
        "RAW, DNG, JPEG, HEIC, TIFF and video clips. Edits are saved as you go; your originals are never changed.",
        card);
    line->setTextFormat(Qt::PlainText);
    line->setFont(Fonts::p(13.5));
    setTextColour(line, Theme::soft());
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setMaximumWidth(420);
    // Keeps the wrapping label from being squeezed into a narrow column. The minimum is the text's
    // one-line width, up to 420: a text 300 wide stays on one line, one 600 wide gets 420 and
    // wraps. The font must be set before this measurement.
    line->setMinimumWidth(std::min(420, QFontMetrics(line->font()).horizontalAdvance(line->text())));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->setAlignment(Qt::AlignHCenter);
    for (const char* id : {"file.import", "file.open", "file.openFromPhotos"}) {
        // The address is kept in buttons_ and in the click handler, so the command has to outlive
        // this view.
        const Command* c = &command(id);
        // A way in that this build has not (the Photos library) is not offered as a dead button.
        if (!c->built) continue;
        // The title is fixed here, with the fallback context, since setMenuContext cannot have
        // been called yet.
        auto* b = new GlassButton(QString::fromStdString(c->buttonTitleIn(context().state())), ButtonLook::glass, card);
        b->setObjectName(QString::fromUtf8(id));
        // Only the first is prominent.
        b->setProminent(buttons_.empty());
        b->setIcon(symbolIcon(c->symbol, buttonPaint(ButtonLook::glass, buttons_.empty(), false, true, false, false).text));
        b->setMinimumWidth(QFontMetrics(Fonts::p(13, FontWeight::semibold)).horizontalAdvance(b->text()) + 56);
        // Asks again at the moment of the click, since the state may have moved on after the last
        // refreshButtons().
        connect(b, &QAbstractButton::clicked, this, [this, c] {
            const MenuContext here = context();
            if (here.offers(*c) && c->enabledIn(here.state())) c->action(here.state());
        });
        buttons->addWidget(b);
        // Comes last, because the buttons_.empty() tests above must hold for the first button
        // alone. If an earlier command is skipped as not built, the next one takes the prominent
        // look.
        buttons_.emplace_back(c, b);
    }
    // The recent folders: a block centred in the card, its rows at its leading edge.
    recentBlock_ = new QWidget(card);
    recent_ = columnLayout(recentBlock_, {0, 6, 0, 0}, 6);
    recent_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    error_ = new QLabel(card);
    error_->setTextFormat(Qt::PlainText);
    error_->setFont(Fonts::p(12));
    setTextColour(error_, QColor::fromRgbF(1.0f, 0.6f, 0.55f));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setMaximumWidth(420);
    for (QWidget* w : std::initializer_list<QWidget*>{symbol, title, line}) column->addWidget(w, 0, Qt::AlignHCenter);
    column->addLayout(buttons);
    column->addWidget(recentBlock_, 0, Qt::AlignHCenter);
    column->addWidget(error_, 0, Qt::AlignHCenter);
    auto* middle = new QHBoxLayout;
    middle->addStretch(1);
    middle->addWidget(card);
    middle->addStretch(1);
    outer->addLayout(middle);
    outer->addStretch(1);

    library_model_calls::onChanged(model_, this, [this](ModelRow p) {
        if (p == library_model_calls::catalogueRevisionRow()) refresh();
    });
    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == core::errorMessage) refresh();
        refreshButtons();
    });
    sheets_calls::onChanged(model_, this, [this](ModelRow) { refreshButtons(); });
    // The looks' sheets are the looks model's rows.
    connect(&core_calls::looksModel(model_), &LooksModel::changed, this, [this](LooksProp p) {
        if (p == LooksProp::inspectingLUT || p == LooksProp::lightroomHandoff || p == LooksProp::lookWork) refreshButtons();
    });
    refresh();
    refreshButtons();
}

MenuContext WelcomeView::context() const { return context_ ? context_() : MenuContext{model_, nullptr, {}}; }

// Another context can change which commands are on offer, so the buttons are judged again at once.
void WelcomeView::setMenuContext(std::function<MenuContext()> context) {
    context_ = std::move(context);
    refreshButtons();
}

void WelcomeView::refreshButtons() {
    const MenuContext here = context();
    // The click handler in the constructor makes the same two tests; change them together.
    for (auto& [c, b] : buttons_) b->setEnabled(here.offers(*c) && c->enabledIn(here.state()));
}

void WelcomeView::refresh() {
    // takeAt hands over the layout item without deleting it or its widget, so both are deleted
    // here; the loop ends when it returns null. The heading goes too and is made anew below.
    while (QLayoutItem* item = recent_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The first five, shown without checking that they are still there.
    std::vector<std::string> folders = core_calls::catalogueModel(model_).catalogue().read([](const LibraryData& d) {
        return std::vector<std::string>(d.recentFolders.begin(), d.recentFolders.begin() + std::min<std::ptrdiff_t>(5, std::ptrdiff_t(d.recentFolders.size())));
    });
    if (!folders.empty()) recent_->addWidget(panelText(PanelText::eyebrow, QStringLiteral("Recent folders"), recentBlock_));
    for (const auto& f : folders) {
        // The last part of the path, as a file address names it.
        const QString name = QUrl::fromLocalFile(QString::fromStdString(f)).fileName();
        auto* b = new QPushButton(menuText(name.isEmpty() ? f : name.toStdString()), recentBlock_);
        b->setFlat(true);
        b->setFont(Fonts::p(12.5));
        b->setIcon(symbolIcon("folder", Theme::soft()));
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::TabFocus);
        b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; }"));
        // recentTitles() finds the rows by this name.
        b->setObjectName("recentFolder");
        // f is captured by value, as the list of folders is gone once refresh() returns.
        connect(b, &QPushButton::clicked, this, [this, f] { core_calls::catalogueModel(model_).openSource(LibrarySource::folder(f)); });
        recent_->addWidget(b);
    }
    // A hidden widget takes no room in the layout, so the card closes up when there are no recent
    // folders.
    recentBlock_->setVisible(!folders.empty());
    error_->setText(QString::fromStdString(core_calls::errorMessage(model_).value_or("")));
    error_->setVisible(core_calls::errorMessage(model_).has_value());
}

std::vector<std::string> WelcomeView::recentTitles() const {
    std::vector<std::string> out;
    // Button text writes an ampersand as "&&", since a single one marks a shortcut letter; this
    // turns "Black && White" back into "Black & White".
    for (auto* b : findChildren<QPushButton*>("recentFolder")) out.push_back(b->text().replace("&&", "&").toStdString());
    return out;
}

}  // namespace k58
