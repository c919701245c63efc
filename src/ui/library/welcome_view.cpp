#include "ui/library/welcome_view.h"

#include "library/catalogue_store.h"
#include "model/model_state.h"
#include "model/catalogue_model.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/commands/commands.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"
#include "ui/commands/window_menus.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

namespace k58 {

WelcomeView::WelcomeView(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(symbolIcon("photo.on.rectangle.angled", Theme::soft()).pixmap(56, 56));
    symbol->setAlignment(Qt::AlignCenter);
    auto* title = new QLabel("Drop photos or a folder here", this);
    title->setFont(Fonts::p(20, FontWeight::semibold));
    title->setAlignment(Qt::AlignCenter);
    auto* line = new QLabel("JPEG, HEIC, TIFF, PNG, camera raw files and clips. Edits are kept apart from your originals.", this);
    line->setFont(Fonts::p(12.5));
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setFixedWidth(460);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->setAlignment(Qt::AlignHCenter);
    for (const char* id : {"file.import", "file.open", "file.openFromPhotos"}) {
        const Command* c = &command(id);
        auto* b = new GlassButton(QString::fromStdString(c->buttonTitleIn(context().state())), ButtonLook::glass, this);
        b->setObjectName(QString::fromUtf8(id));
        // Only the first is prominent.
        b->setProminent(buttons_.empty());
        b->setIcon(symbolIcon(c->symbol, buttonPaint(ButtonLook::glass, buttons_.empty(), false, true, false, false).text));
        b->setMinimumWidth(QFontMetrics(Fonts::p(13, FontWeight::semibold)).horizontalAdvance(b->text()) + 56);
        connect(b, &QAbstractButton::clicked, this, [this, c] {
            const MenuContext here = context();
            if (here.offers(*c) && c->enabledIn(here.state())) c->action(here.state());
        });
        buttons->addWidget(b);
        buttons_.emplace_back(c, b);
    }
    recent_ = new QVBoxLayout;
    recent_->setAlignment(Qt::AlignHCenter);
    error_ = new QLabel(this);
    error_->setStyleSheet("color: #e0605a;");
    error_->setAlignment(Qt::AlignCenter);
    for (QWidget* w : std::initializer_list<QWidget*>{symbol, title, line}) column->addWidget(w, 0, Qt::AlignHCenter);
    column->addLayout(buttons);
    column->addSpacing(10);
    column->addLayout(recent_);
    column->addWidget(error_, 0, Qt::AlignHCenter);
    outer->addLayout(column);
    outer->addStretch(1);

    connect(&model_, &ModelState::libraryChanged, this, [this](ModelState::Prop p) {
        if (p == ModelState::Prop::catalogueRevision) refresh();
    });
    connect(&model_, &ModelState::photosChanged, this, [this](ModelState::Prop p) {
        if (p == ModelState::Prop::errorMessage) refresh();
        refreshButtons();
    });
    connect(&model_, &ModelState::sheetsChanged, this, [this] { refreshButtons(); });
    refresh();
    refreshButtons();
}

MenuContext WelcomeView::context() const { return context_ ? context_() : MenuContext{model_, nullptr, {}}; }

void WelcomeView::setMenuContext(std::function<MenuContext()> context) {
    context_ = std::move(context);
    refreshButtons();
}

void WelcomeView::refreshButtons() {
    const MenuContext here = context();
    for (auto& [c, b] : buttons_) b->setEnabled(here.offers(*c) && c->enabledIn(here.state()));
}

void WelcomeView::refresh() {
    while (QLayoutItem* item = recent_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The first five, shown without checking that they are still there.
    std::vector<std::string> folders = model_.catalogueModel().catalogue().read([](const LibraryData& d) {
        return std::vector<std::string>(d.recentFolders.begin(), d.recentFolders.begin() + std::min<std::ptrdiff_t>(5, std::ptrdiff_t(d.recentFolders.size())));
    });
    if (!folders.empty()) {
        auto* caption = new QLabel("Recent folders", this);
        caption->setFont(Fonts::p(11, FontWeight::semibold));
        caption->setAlignment(Qt::AlignCenter);
        recent_->addWidget(caption, 0, Qt::AlignHCenter);
    }
    for (const auto& f : folders) {
        std::string name = std::filesystem::path(f).filename().string();
        auto* b = new QPushButton(menuText(name.empty() ? f : name), this);
        b->setFlat(true);
        b->setToolTip(QString::fromStdString(f));
        b->setObjectName("recentFolder");
        connect(b, &QPushButton::clicked, this, [this, f] { model_.catalogueModel().openSource(LibrarySource::folder(f)); });
        recent_->addWidget(b, 0, Qt::AlignHCenter);
    }
    error_->setText(QString::fromStdString(model_.errorMessage().value_or("")));
    error_->setVisible(model_.errorMessage().has_value());
}

std::vector<std::string> WelcomeView::recentTitles() const {
    std::vector<std::string> out;
    for (auto* b : findChildren<QPushButton*>("recentFolder")) out.push_back(b->text().replace("&&", "&").toStdString());
    return out;
}

}  // namespace k58
