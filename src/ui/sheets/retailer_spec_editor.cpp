/*
 * Edits one retailer preset, held in spec_, through a form of fields, boxes and pickers. The
 * constructor fills the text fields, slider and placement from spec_ and connects the signals only
 * afterwards, so filling them writes nothing back. Each handler stores its control's value in
 * spec_; the size, fill, transparency and white handlers then call refresh, which sets the boxes,
 * the format and colour pickers, the fill label and the Save button from spec_. The callbacks
 * receive spec_, not the widgets' contents.
 */
#include "ui/sheets/retailer_spec_editor.h"

#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace k58 {

namespace {

// The fill slider runs 0.40 … 0.98 in steps fine enough to feel continuous.
constexpr double fillLow = 0.4, fillHigh = 0.98;
// 5800 steps over a range of 0.58 make one step 0.0001 of fill.
constexpr int fillSteps = 5800;

// Clamps the fill to the slider's range, then scales and rounds it: 0.69 gives t = 0.5 and
// position 2900, and 1.2 gives 5800. The slider's handler in the constructor does the reverse, so
// the two must change together.
int sliderOf(double fill) {
    // std::clamp lets NaN through and lround has no defined result for it, so a fill that is not
    // finite, infinity included, goes to the low end.
    if (!std::isfinite(fill)) return 0;
    const double t = (std::clamp(fill, fillLow, fillHigh) - fillLow) / (fillHigh - fillLow);
    return int(std::lround(t * fillSteps));
}

// The order here is the picker's order: an item's index is its index in this table. The handlers
// and refresh use the lengths 4 and 3 as literals, so a new entry in either table needs those
// changed too.
constexpr ExportFormat formats[] = {ExportFormat::jpeg, ExportFormat::heic, ExportFormat::tiff, ExportFormat::png};
constexpr ExportColorSpace spaces[] = {ExportColorSpace::sRGB, ExportColorSpace::displayP3, ExportColorSpace::adobeRGB};

}  // namespace

// Reads the text by the user's locale first, so "1,200" is 1200 where the comma groups digits,
// then as plain digits. Empty text, "12.5px" or a number too big for int gives none. The range is
// not checked here: "-5" comes back as -5.
std::optional<int> specSizeFromText(const QString& text) {
    bool ok = false;
    const int value = QLocale().toInt(text.trimmed(), &ok);
    if (ok) return value;
    const int plain = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(plain) : std::nullopt;
}

// Takes its own copy of the preset, so the caller's stays as it was until a callback runs. Either
// callback may be empty.
RetailerSpecEditor::RetailerSpecEditor(RetailerSpec spec, std::function<void(const RetailerSpec&)> onSave,
                                       std::function<void(const RetailerSpec&)> onDelete, QWidget* parent)
    : Sheet(parent), spec_(std::move(spec)), onSave_(std::move(onSave)), onDelete_(std::move(onDelete)) {
    setWindowTitle(QStringLiteral("Retailer preset"));
    setFixedWidth(460);
    auto* col = columnLayout(this, {20, 20, 20, 20}, 10);
    auto* title = new QLabel(QStringLiteral("Retailer preset"), this);
    title->setFont(Fonts::p(15, FontWeight::bold));
    col->addWidget(title);

    auto* form = new QFormLayout;
    name_ = new QLineEdit(QString::fromStdString(spec_.name), this);
    form->addRow(QStringLiteral("Name"), name_);

    auto* size = new QHBoxLayout;
    QLocale plain;
    // Without this a width of 2000 could appear as "2,000" in the field.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    width_ = new QLineEdit(plain.toString(spec_.width), this);
    height_ = new QLineEdit(plain.toString(spec_.height), this);
    for (QLineEdit* f : {width_, height_}) f->setFixedWidth(90);
    size->addWidget(width_);
    size->addWidget(new QLabel(QStringLiteral("\u00D7"), this));
    size->addWidget(new QLabel(QStringLiteral("Height"), this));
    size->addWidget(height_);
    size->addWidget(new QLabel(QStringLiteral("px"), this));
    size->addStretch(1);
    form->addRow(QStringLiteral("Width"), size);

    auto* fillRow = new QHBoxLayout;
    fill_ = new QSlider(Qt::Horizontal, this);
    fill_->setRange(0, fillSteps);
    // Set before valueChanged is connected, so a preset whose fill lies outside the slider's range
    // keeps its exact value until the slider is moved.
    fill_->setValue(sliderOf(spec_.fill));
    fillText_ = new QLabel(this);
    fillText_->setFixedWidth(40);
    fillRow->addWidget(fill_, 1);
    fillRow->addWidget(fillText_);
    form->addRow(QStringLiteral("Product fills"), fillRow);

    anchor_ = new QComboBox(this);
    // Center must stay at index 0 and bottom at index 1: the line that sets the current index and
    // the activated handler both count on it.
    anchor_->addItem(placementTitle(RetailAnchor::center));
    anchor_->addItem(placementTitle(RetailAnchor::bottom));
    anchor_->setCurrentIndex(spec_.anchor == RetailAnchor::bottom ? 1 : 0);
    form->addRow(QStringLiteral("Placement"), anchor_);

    transparent_ = new QCheckBox(QStringLiteral("Transparent background (cutout, PNG)"), this);
    white_ = new QCheckBox(QStringLiteral("Pure white background"), this);
    shadow_ = new QCheckBox(QStringLiteral("Keep the shadow"), this);
    brighten_ = new QCheckBox(QStringLiteral("Brighten so the paper is white"), this);
    for (QCheckBox* box : {transparent_, white_, shadow_, brighten_}) form->addRow(QString(), box);

    format_ = new QComboBox(this);
    for (ExportFormat f : formats) format_->addItem(formatTitle(f));
    form->addRow(QStringLiteral("Format"), format_);
    colour_ = new QComboBox(this);
    for (ExportColorSpace c : spaces) colour_->addItem(colourSpaceTitle(c));
    form->addRow(QStringLiteral("Colour"), colour_);
    naming_ = new QLineEdit(QString::fromStdString(spec_.naming), this);
    naming_->setToolTip(QString::fromUtf8(namingTokensHelp));
    form->addRow(QStringLiteral("File name"), naming_);
    col->addLayout(form);

    delete_ = footer().leadButton(QStringLiteral("Delete"));
    footer().cancel();
    save_ = footer().primary(QStringLiteral("Save"));

    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { spec_.name = t.toStdString(); });
    connect(naming_, &QLineEdit::textEdited, this, [this](const QString& t) { spec_.naming = t.toStdString(); });
    // textChanged also fires when code sets the text, so a width put in by setText reaches spec_
    // as a typed one does. Text that gives no number leaves the last number in place.
    connect(width_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (auto v = specSizeFromText(t)) spec_.width = *v;
        refresh();
    });
    connect(height_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (auto v = specSizeFromText(t)) spec_.height = *v;
        refresh();
    });
    connect(fill_, &QSlider::valueChanged, this, [this](int v) {
        // Position 2900 gives 0.4 + 0.58 * 0.5 = 0.69.
        spec_.fill = fillLow + (fillHigh - fillLow) * double(v) / fillSteps;
        refresh();
    });
    connect(anchor_, &QComboBox::activated, this,
            [this](int i) { spec_.anchor = i == 1 ? RetailAnchor::bottom : RetailAnchor::center; });
    // The boxes use clicked and the pickers activated, which setChecked and setCurrentIndex do not
    // emit, so refresh can set these controls without calling the handlers again.
    connect(transparent_, &QCheckBox::clicked, this, [this](bool on) {
        // The whole preset is replaced by what withTransparent returns, so other settings may
        // differ too and refresh must show them.
        spec_ = withTransparent(spec_, on);
        refresh();
    });
    connect(white_, &QCheckBox::clicked, this, [this](bool on) {
        spec_.white = on;
        refresh();
    });
    connect(shadow_, &QCheckBox::clicked, this, [this](bool on) { spec_.keepShadow = on; });
    connect(brighten_, &QCheckBox::clicked, this, [this](bool on) { spec_.brighten = on; });
    connect(format_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < 4) spec_.format = formats[i];
    });
    connect(colour_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < 3) spec_.colorSpace = spaces[i];
    });
    connect(save_, &QPushButton::clicked, this, [this] {
        // Tested again at the click because the name, file name, format and colour handlers change
        // spec_ without updating the button.
        if (!canSaveSpec(spec_)) return;
        // Calling an empty std::function throws, hence the test. The callback runs before the
        // sheet closes.
        if (onSave_) onSave_(spec_);
        accept();
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (onDelete_) onDelete_(spec_);
        accept();
    });
    refresh();
}

// Brings the dependent controls in line with spec_ and never writes to spec_. It leaves the text
// fields and the slider alone, since it runs from their own change signals and rewriting them
// would disturb the user's typing or dragging.
void RetailerSpecEditor::refresh() {
    fillText_->setText(QString::fromStdString(fillPercent(spec_.fill)) + QStringLiteral("%"));
    transparent_->setChecked(spec_.isTransparent());
    white_->setChecked(spec_.white);
    white_->setEnabled(whiteChoiceEnabled(spec_));
    shadow_->setChecked(spec_.keepShadow);
    shadow_->setEnabled(shadowChoiceEnabled(spec_));
    brighten_->setChecked(spec_.brighten);
    for (int i = 0; i < 4; ++i)
        if (formats[i] == spec_.format) format_->setCurrentIndex(i);
    for (int i = 0; i < 3; ++i)
        if (spaces[i] == spec_.colorSpace) colour_->setCurrentIndex(i);
    // A problem both disables Save and becomes its tooltip; with none the old tooltip is cleared.
    const auto problem = specProblem(spec_);
    save_->setEnabled(!problem);
    save_->setToolTip(problem ? QString::fromStdString(*problem) : QString());
}

}  // namespace k58
