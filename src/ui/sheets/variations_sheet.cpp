/*
 * Lets the user move through look settings one choice at a time. centre_ holds the middle and
 * takes_ the variations around it; start, choose, goBack and setStep change one of the inputs and
 * then call regenerate, which makes new takes, drops the old pictures and starts a chain of
 * preview renders. A finished render is stored under its take's name and the grid is rebuilt from
 * the stored state, so the tiles hold nothing that must survive. The chosen settings reach the
 * model in useThis; until then they live in this sheet.
 */
#include "ui/sheets/variations_sheet.h"
#include "model/core_calls.h"
#include "model/edit_model.h"
#include "model/looks_model.h"
#include "model/core_calls_edit_settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/spinner.h"
#include "ui/controls/segmented.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

constexpr double tileEdge = 420;

// A take's picture in a 1.3 : 1 box, or a spinner while there is none; the middle outlined.
class VariationTile : public QWidget {
public:
    // The picture is copied here, so the pointer has to stay valid just for the construction. A
    // null pointer leaves image_ null and the tile gets a spinner; when the picture arrives,
    // rebuildGrid makes a new tile instead of changing this one.
    VariationTile(const LookVariation& item, const QImage* image, bool centre, std::function<void()> click,
                  QWidget* parent)
        : QWidget(parent), image_(image ? *image : QImage()), centre_(centre), click_(std::move(click)) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMinimumWidth(10);
        setObjectName(QString::fromStdString(item.name));
        if (image_.isNull()) {
            spinner_ = new Spinner(Spinner::Size::small, this);
        }
    }
    bool hasHeightForWidth() const override { return true; }
    // The cast drops the fraction: a tile 200 wide gives 200 / 1.3 = 153.8, so it is 153 high.
    int heightForWidth(int w) const override { return int(w / 1.3); }
    QSize sizeHint() const override { return {200, int(200 / 1.3)}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (spinner_) spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The outline's pen is 3 wide and straddles its path, so an inset of half that, 1.5, keeps
        // the whole stroke inside the widget.
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        paintPictureBox(p, box, image_, false);
        if (centre_) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 3));
            p.drawRoundedRect(box, 8, 8);
        }
    }
    void mousePressEvent(QMouseEvent*) override {
        if (click_) click_();
    }

private:
    QImage image_;
    bool centre_;
    std::function<void()> click_;
    Spinner* spinner_ = nullptr;
};

}  // namespace

VariationsSheet::VariationsSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setWindowModality(Qt::WindowModal);
    auto* col = column(QStringLiteral("Variations"), 720);
    col->setSpacing(12);
    // The title shares its row with the step control.
    QWidget* title = col->itemAt(0)->widget();
    // removeWidget takes the title out of the column without deleting it, which leaves it free to
    // go into the header row.
    col->removeWidget(title);
    auto* header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch(1);
    steps_ = new Segmented(this);
    std::vector<std::string> labels;
    for (const auto& s : variationSteps) labels.emplace_back(s.label);
    steps_->setItems(labels);
    // Index 1 has to be the entry of variationSteps whose step equals the initial step_, 1.0, or
    // the control would show another step than the first takes are made with.
    steps_->setSelected(1);
    steps_->setFixedWidth(220);
    header->addWidget(steps_);
    col->addLayout(header);
    col->addWidget(caption(QStringLiteral("The middle is where you are. Click the one you like best and it becomes the "
                                          "middle, with new takes around it."),
                           12, this));
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(10);
    col->addLayout(grid_);
    back_ = footer().leadButton(QStringLiteral("Back"));
    footer().cancel();
    QPushButton* use = footer().primary(QStringLiteral("Use This"));
    connect(steps_, &Segmented::chosen, this, [this](int i) {
        if (i >= 0 && i < int(variationSteps.size())) setStep(variationSteps[std::size_t(i)].step);
    });
    connect(back_, &QPushButton::clicked, this, &VariationsSheet::goBack);
    connect(use, &QPushButton::clicked, this, &VariationsSheet::useThis);
    // Comes last because rebuildGrid uses both grid_ and back_.
    rebuildGrid();
}

void VariationsSheet::showEvent(QShowEvent* e) {
    Sheet::showEvent(e);
    // A show event can come again, for instance after the window was minimised; opened_ keeps that
    // from throwing away the chosen middle.
    if (!opened_) start();
}

void VariationsSheet::start() {
    opened_ = true;
    core_calls::editModel(model_).commit();
    centre_ = core_calls::settings(model_);
    regenerate(false);
}

void VariationsSheet::regenerate(bool keepCentreImage) {
    // There is no middle before the first show, so a setStep call made that early just records
    // step_, and start uses it later.
    if (!centre_) return;
    takes_ = Variations::around(*centre_, step_);
    // Pictures are keyed by take name alone, so one left from the last round would appear on a new
    // take of the same name.
    images_.clear();
    rebuildGrid();
    renderPass(keepCentreImage, *centre_, core_calls::look(model_, centre_->lookID), 0);
}

// One render at a time: the middle first (unless kept), then each take in order. A result
// is kept only while the middle it was made around is still the middle.
void VariationsSheet::renderPass(bool keep, EditSettings centre, std::optional<Look> look, std::size_t next) {
    QPointer<VariationsSheet> self(this);
    // next is 0 for the middle and n for take n - 1. With eight takes, 1 to 8 render takes 0 to 7,
    // and 9 gives index 8, which ends the chain. When the middle is kept, 0 falls through to take
    // 0 and the chain goes on at 2.
    if (next == 0 && !(keep && centreImage_)) {
        core_calls::looksModel(model_).previewRender(centre, look, tileEdge, [self, keep, centre, look](std::optional<QImage> image) {
            if (!self) return;
            if (self->centre_ && *self->centre_ == centre) {
                self->centreImage_ = std::move(image);
                self->rebuildGrid();
            }
            self->renderPass(keep, centre, look, 1);
        });
        return;
    }
    const std::size_t index = next == 0 ? 0 : next - 1;
    if (index >= takes_.size()) return;
    // Copied, since takes_ may be replaced before the render returns.
    const LookVariation take = takes_[index];
    core_calls::looksModel(model_).previewRender(take.settings, look, tileEdge, [self, keep, centre, look, take, index](std::optional<QImage> image) {
        if (!self) return;
        if (self->centre_ && *self->centre_ == centre) {
            if (image) self->images_[take.name] = std::move(*image);
            else self->images_.erase(take.name);
            self->rebuildGrid();
        }
        self->renderPass(keep, centre, look, index + 2);
    });
}

void VariationsSheet::choose(const LookVariation& item) {
    if (item.name == Variations::centreName) return;
    if (centre_) history_.push_back(*centre_);
    // Looked up before regenerate empties images_. A take already rendered brings its picture
    // along and the middle is not rendered again; one still waiting gives nullopt, so renderPass
    // starts with the middle after all.
    auto it = images_.find(item.name);
    centreImage_ = it == images_.end() ? std::nullopt : std::optional(it->second);
    centre_ = item.settings;
    regenerate(true);
}

void VariationsSheet::goBack() {
    if (history_.empty()) return;
    centre_ = history_.back();
    history_.pop_back();
    regenerate(false);
}

void VariationsSheet::setStep(double step) {
    if (step == step_) return;
    step_ = step;
    // Moves the control too when the step is set from code. The exact comparison holds for values
    // taken from the variationSteps table itself.
    for (std::size_t i = 0; i < variationSteps.size(); ++i)
        if (variationSteps[i].step == step) steps_->setSelected(int(i));
    regenerate(false);
}

void VariationsSheet::useThis() {
    if (centre_) {
        core_calls::editModel(model_).commit();
        core_calls::setSettings(model_, *centre_);
        core_calls::editModel(model_).commit();
    }
    accept();
}

void VariationsSheet::rebuildGrid() {
    // takeAt hands over the layout item but leaves the widget alive, so both are deleted; the cell
    // takes its tile and label with it.
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const EditSettings middle = centre_ ? *centre_ : core_calls::settings(model_);
    int i = 0;
    for (const LookVariation& item : Variations::gridItems(takes_, middle)) {
        const bool isCentre = item.name == Variations::centreName;
        const QImage* image = nullptr;
        if (isCentre) image = centreImage_ ? &*centreImage_ : nullptr;
        else if (auto it = images_.find(item.name); it != images_.end()) image = &it->second;
        auto* cell = new QWidget(this);
        auto* stack = columnLayout(cell, {0, 0, 0, 0}, 4);
        QPointer<VariationsSheet> self(this);
        // Choosing rebuilds the grid, the clicked tile included: after its click has returned.
        stack->addWidget(new VariationTile(item, image, isCentre, [self, item] {
            QMetaObject::invokeMethod(self, [self, item] {
                if (self) self->choose(item);
            }, Qt::QueuedConnection);
        }, cell));
        auto* name = new QLabel(QString::fromStdString(item.name), cell);
        name->setFont(Fonts::p(11.5, isCentre ? FontWeight::bold : FontWeight::medium));
        name->setAlignment(Qt::AlignHCenter);
        stack->addWidget(name);
        // Filled row by row: item 4 lands in row 1, column 1, the middle of nine.
        grid_->addWidget(cell, i / 3, i % 3);
        ++i;
    }
    for (int c = 0; c < 3; ++c) grid_->setColumnStretch(c, 1);
    back_->setEnabled(!history_.empty());
}

}  // namespace k58
