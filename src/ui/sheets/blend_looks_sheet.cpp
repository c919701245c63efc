/*
 * Lets the user mix two looks, see the mix on the open photo and save it. The state is two look
 * ids, a_ and b_, and the mix t_ from 0 to 1. The pickers go through setLooks(), which updates the
 * controls before the preview; the slider sets t_ and updates the preview alone. refresh() blends
 * the looks, asks the model for a render and takes the picture in a callback, while save() blends
 * again from the same state.
 */
#include "ui/sheets/blend_looks_sheet.h"
#include "model/looks_model.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

#include "edit/look_recipe.h"
#include "model/core_calls_edit_settings.h"
#include "ui/controls/fonts.h"
#include "ui/controls/spinner.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

constexpr double previewEdge = 700;
// Joins the names in a suggested title and also marks a title as suggested, see
// blendDefaultName().
const char* const times = " \u00d7 ";

// The preview, scaled to fit a 3 : 2 box on the faint fill.
class BlendPreview : public QLabel {
public:
    explicit BlendPreview(QWidget* parent) : QLabel(parent), spinner_(new Spinner(Spinner::Size::small, this)) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Three to two: a width of 516 gives 344, the same as the size hint.
    int heightForWidth(int w) const override { return int(w / 1.5); }
    QSize sizeHint() const override { return {516, 344}; }
    // No image, or a null one, clears the old picture and shows the spinner.
    void setPicture(const std::optional<QImage>& image) {
        image_ = image ? *image : QImage();
        spinner_->setVisible(image_.isNull());
        update();
    }

protected:
    // The spinner is in no layout, so it is centred by hand whenever the box changes size.
    void resizeEvent(QResizeEvent*) override {
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintPictureBox(p, QRectF(rect()), image_, false);
    }

private:
    QImage image_;
    Spinner* spinner_;
};

}  // namespace

EditSettings blendPreviewEdit(const EditSettings& photo, const Look& blended) {
    EditSettings edit = photo;
    // The order matters. A default recipe and the default film settings are applied over the
    // photo's edit first, so the blend doesn't build on what they replace; the blend's own film
    // goes on last. A blend without film keeps the defaults.
    LookRecipe().apply(edit);
    FilmPreset::of(EditSettings()).apply(edit);
    if (blended.film) blended.film->apply(edit);
    edit.lookID = blended.id;
    return edit;
}

std::string blendDefaultName(const std::string& typed, const Look& a, const Look& b) {
    // A name holding the joining sign counts as suggested and follows the pickers: "A × B" becomes
    // "A × C" when the second look changes. "Beach" is kept as typed.
    if (typed.empty() || typed.find(times) != std::string::npos) return a.name + times + b.name;
    return typed;
}

BlendLooksSheet::BlendLooksSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setWindowModality(Qt::WindowModal);
    auto* col = column(QStringLiteral("Blend two looks"), 560);
    col->setSpacing(12);
    auto* pickers = new QHBoxLayout;
    pickA_ = new QComboBox(this);
    pickB_ = new QComboBox(this);
    auto* cross = new QLabel(QString::fromUtf8("\u00d7"), this);
    cross->setFont(Fonts::p(15, FontWeight::bold));
    pickers->addWidget(pickA_, 1);
    pickers->addWidget(cross);
    pickers->addWidget(pickB_, 1);
    col->addLayout(pickers);
    auto* mix = new QHBoxLayout;
    nameA_ = new QLabel(this);
    nameB_ = new QLabel(this);
    for (QLabel* l : {nameA_, nameB_}) {
        l->setTextFormat(Qt::PlainText);
        l->setFont(Fonts::p(11));
        l->setFixedWidth(110);
    }
    nameB_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, 1000);
    // Set before valueChanged is connected, so it starts no render while the sheet is half built.
    slider_->setValue(500);
    mix->addWidget(nameA_);
    mix->addWidget(slider_, 1);
    mix->addWidget(nameB_);
    col->addLayout(mix);
    auto* preview = new BlendPreview(this);
    picture_ = preview;
    col->addWidget(preview);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(QStringLiteral("Name"));
    col->addWidget(name_);
    footer().cancel();
    save_ = footer().primary(QStringLiteral("Save to My Looks"));

    for (const Look& l : core_calls::looksModel(model_).looks()) {
        // The id travels with the item, so looks that share a name are still told apart.
        pickA_->addItem(QString::fromStdString(l.name), QString::fromStdString(l.id));
        pickB_->addItem(QString::fromStdString(l.name), QString::fromStdString(l.id));
    }
    connect(save_, &QPushButton::clicked, this, &BlendLooksSheet::save);
    // activated is sent for the user's choices only, so setting the index in code doesn't come
    // back here.
    connect(pickA_, &QComboBox::activated, this, [this](int i) { setLooks(pickA_->itemData(i).toString().toStdString(), b_); });
    connect(pickB_, &QComboBox::activated, this, [this](int i) { setLooks(a_, pickB_->itemData(i).toString().toStdString()); });
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        t_ = v / 1000.0;
        refresh();
    });

    // The photo's look first, else the first look; the first other look beside it.
    const auto& looks = core_calls::looksModel(model_).looks();
    std::string first;
    // The photo's look counts only if it is still in the model's list.
    if (auto id = core_calls::settings(model_).lookID; id && find(*id)) first = *id;
    else if (!looks.empty()) first = looks.front().id;
    // Stays empty when there is no other look; refreshControls() then disables Save and refresh()
    // asks for no preview.
    std::string second;
    for (const Look& l : looks)
        if (l.id != first) {
            second = l.id;
            break;
        }
    a_ = first;
    b_ = second;
    refreshControls();
    refresh();
}

std::optional<Look> BlendLooksSheet::find(const std::string& id) const {
    for (const Look& l : core_calls::looksModel(model_).looks())
        if (l.id == id) return l;
    return std::nullopt;
}

std::string BlendLooksSheet::name() const { return name_->text().toStdString(); }

void BlendLooksSheet::setLooks(const std::string& a, const std::string& b) {
    a_ = a;
    b_ = b;
    refreshControls();
    refresh();
}

// Works through the slider, whose signal sets t_ and refreshes: 0.25 becomes 250, and 1.7 is held
// at 1000. A value the slider already has sends no signal.
void BlendLooksSheet::setT(double t) { slider_->setValue(int(std::lround(std::clamp(t, 0.0, 1.0) * 1000))); }

void BlendLooksSheet::setName(const std::string& name) { name_->setText(QString::fromStdString(name)); }

void BlendLooksSheet::refreshControls() {
    QSignalBlocker ba(pickA_), bb(pickB_);
    // An id that isn't in the list gives index -1, which leaves the picker blank.
    pickA_->setCurrentIndex(pickA_->findData(QString::fromStdString(a_)));
    pickB_->setCurrentIndex(pickB_->findData(QString::fromStdString(b_)));
    const auto A = find(a_), B = find(b_);
    nameA_->setText(A ? QString::fromStdString(A->name) : QString());
    nameB_->setText(B ? QString::fromStdString(B->name) : QString());
    // A look can't be blended with itself, so Save needs two different looks that both exist.
    save_->setEnabled(A && B && a_ != b_);
}

void BlendLooksSheet::refresh() {
    const auto A = find(a_), B = find(b_);
    if (!A || !B) return;
    // The name field is settled first, since the blend below takes its name from it.
    setName(blendDefaultName(name(), *A, *B));
    const Look blended = LooksModel::blendedLook(*A, *B, t_, name());
    const double asked = t_;
    QPointer<BlendLooksSheet> self(this);
    core_calls::looksModel(model_).previewRender(blendPreviewEdit(core_calls::settings(model_), blended), blended, previewEdge,
                         [self, asked](std::optional<QImage> image) {
                             // The answer may come after the sheet is gone or the slider has moved
                             // on. A picture asked for at 0.4 is dropped if t_ is 0.6 by then.
                             if (!self || self->t_ != asked) return;
                             self->preview_ = std::move(image);
                             // The cast holds because the constructor puts a BlendPreview in
                             // picture_ and nothing else here sets it.
                             static_cast<BlendPreview*>(self->picture_)->setPicture(self->preview_);
                         });
}

void BlendLooksSheet::save() {
    const auto A = find(a_), B = find(b_);
    if (A && B && a_ != b_) {
        // The user may have emptied the field since the last refresh, so the joined name is made
        // again here.
        const std::string chosen = name().empty() ? A->name + times + B->name : name();
        core_calls::looksModel(model_).saveBlend(*A, *B, t_, chosen);
    }
    // The sheet closes even when there was nothing valid to save.
    accept();
}

}  // namespace k58
