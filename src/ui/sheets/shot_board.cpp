/*
 * Turns a list of shots into tool buttons laid out in a grid by hand, without a Qt layout. The
 * constructor builds the buttons once, taking colour, symbol and weight from the shot's state at
 * that moment, so a changed shot needs a new board. place() works out the grid again on resize,
 * and heightForWidth() predicts the height that grid will take so a parent layout can reserve it.
 * Clicks and menu choices go straight to the model and leave the buttons as they are.
 */
#include "ui/sheets/shot_board.h"

#include "model/photos_model.h"
#include "model/projects_model.h"
#include "platform/file_url.h"
#include "projects/shot_views.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"

#include <QMenu>
#include <QResizeEvent>
#include <QToolButton>

namespace k58 {

namespace {

constexpr int kChipHeight = 26;
constexpr int kGapShotBoard = 6;

QColor stateColour(ChipState state) {
    switch (state) {
    case ChipState::current: return QColor(10, 132, 255);
    case ChipState::reshoot: return QColor(255, 149, 0);
    case ChipState::done: return QColor(52, 199, 89);
    case ChipState::noFrames: break;
    }
    // A shot without frames leaves the switch and gets the theme's dim colour.
    return Theme::dim();
}

}  // namespace

QString chipText(const Shot& shot) {
    QString text = QString::fromStdString(chipName(shot));
    if (auto n = chipCount(shot)) text += QStringLiteral(" ") + QString::number(*n);
    return text;
}

ShotBoard::ShotBoard(ModelState& model, std::vector<Shot> shots, std::optional<Uuid> current, QWidget* parent)
    : QWidget(parent), model_(model), shots_(std::move(shots)) {
    for (const Shot& shot : shots_) {
        auto* chip = new QToolButton(this);
        const ChipState state = chipState(shot, current);
        const QColor colour = stateColour(state);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(symbolIcon(chipSymbol(state), colour));
        chip->setText(chipText(shot));
        chip->setToolTip(QString::fromStdString(shot.label()));
        chip->setFont(Fonts::p(11.5, state == ChipState::current ? FontWeight::semibold : FontWeight::regular));
        chip->setFixedHeight(kChipHeight);
        QColor fill = colour;
        fill.setAlphaF(float(chipOpacity(state)));
        // HexArgb keeps the alpha in the colour text; the default format would drop it and paint
        // the chip solid.
        chip->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; padding: 0 6px; "
                                           "text-align: left; }")
                                .arg(fill.name(QColor::HexArgb)));
        chip->setContextMenuPolicy(Qt::CustomContextMenu);
        const Uuid id = shot.id;
        const Shot copy = shot;
        connect(chip, &QToolButton::clicked, this, [this, id] { core_calls::projectsModel(model_).setCurrentShot(id); });
        connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, copy](const QPoint& at) {
            QMenu menu(chip);
            const auto items = chipMenu(copy);
            // The position in the menu decides the action: the first item flips the reshoot mark,
            // and later ones open the shot's last file. back() needs a shot with at least one
            // file, so chipMenu() may offer a second item only then.
            for (std::size_t i = 0; i < items.size(); ++i) {
                QAction* a = menu.addAction(QString::fromStdString(items[i]));
                if (i == 0) {
                    const bool mark = !copy.reshoot;
                    connect(a, &QAction::triggered, this, [this, copy, mark] { core_calls::projectsModel(model_).markReshoot(copy.id, mark); });
                } else {
                    connect(a, &QAction::triggered, this, [this, copy] {
                        core_calls::photosModel(model_).open({urlOfPath(pathOfStoredText(copy.files.back()))});
                    });
                }
            }
            // exec() runs its own event loop until the menu closes, so the chosen action can
            // change the model while this handler is still on the stack and chip is still in use.
            menu.exec(chip->mapToGlobal(at));
        });
        chips_.push_back(chip);
    }
    // Gives the chips a first position from the current width, before a resize event arrives.
    place();
}

QSize ShotBoard::sizeHint() const { return {400, heightForWidth(400)}; }

int ShotBoard::heightForWidth(int width) const {
    const int cols = chipColumns(width);
    // Division rounded up: 5 chips in 2 columns give (5 + 1) / 2 = 3 rows, so the height is 3 * 26
    // + 2 * 6 = 90. No chips give no rows and height 0, which avoids counting a gap of -1.
    const int rows = int((chips_.size() + std::size_t(cols) - 1) / std::size_t(cols));
    return rows == 0 ? 0 : rows * kChipHeight + (rows - 1) * kGapShotBoard;
}

void ShotBoard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void ShotBoard::place() {
    columns_ = chipColumns(width());
    // With 3 columns in 400 points a chip is (400 - 12) / 3 = 129 wide, and the point lost to
    // integer division stays empty at the right edge.
    const int w = (width() - (columns_ - 1) * kGapShotBoard) / columns_;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const int col = int(i) % columns_, row = int(i) / columns_;
        chips_[i]->setGeometry(col * (w + kGapShotBoard), row * (kChipHeight + kGapShotBoard), w, kChipHeight);
    }
}

}  // namespace k58
