/*
 * Lets the user arrange photos on paper, previews the first page and passes the finished layout to
 * the print model. PrintSheet edits its own PrintLayout: each control writes one member and calls
 * refresh(), which rereads the model and updates the labels, the enabled states and the preview.
 * PagePreviewView turns the layout into boxes scaled to the widget and paints them through the
 * same PrintDocument class that takes the layout's real items. Changes in the watched model rows
 * and in the printer profiles lead to refresh() as well, so the controls must all exist before the
 * first call.
 */
#include "ui/sheets/print_sheet.h"

#include "model/core_calls_photo_list.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "model/photos_model.h"
#include "model/print_model.h"
#include "model/studio_calls.h"
#include "print/printing.h"
#include "print/printer_profiles.h"
#include "ui/controls/fonts.h"
#include "ui/controls/window_rules.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace k58 {

// The callback runs on press, before the base class handles the event; with no callback set this
// is a plain QLabel.
void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (clicked) clicked();
    QLabel::mousePressEvent(event);
}

// Without a profile name the brackets hold the request to choose one, so the title explains why
// the box is disabled.
std::string proofColourTitle(const std::optional<std::string>& rgbProfile) {
    return "Colour from your soft-proof profile (" +
           (rgbProfile ? *rgbProfile : std::string("choose an RGB paper profile in Soft Proof")) + ")";
}

// The order of the tests matters: no path, then a path whose check has not arrived, then a usable
// profile, then a reported problem. What remains, such as a four-channel profile with no problem
// text, gets the same request to choose an RGB profile as no path at all.
std::string proofColourTitle(const std::optional<std::string>& path, const SoftProof::ProfileCheck* read) {
    if (!path) return proofColourTitle(std::nullopt);
    if (!read)
        return "Colour from your soft-proof profile (reading \u201c" + std::filesystem::path(*path).filename().string() +
               "\u201d\u2026)";
    if (canColourWith(read)) return proofColourTitle(read->profile->name);
    if (!read->problem.empty()) return "Colour from your soft-proof profile (" + read->problem + "; choose another in Soft Proof)";
    return proofColourTitle(std::nullopt);
}

// False for a null check, a check without a profile and any channel count other than 3. The title
// and the enabled state both use this test, so they cannot disagree.
bool canColourWith(const SoftProof::ProfileCheck* read) { return read && read->profile && read->profile->channels == 3; }

// Cuts the fraction off, so 12.9 reads "12 mm". A value that is not finite becomes 0 first,
// because casting it to an integer would be undefined.
std::string millimetreLabel(double mm) {
    const double whole = std::isfinite(mm) ? std::trunc(mm) : 0;
    return std::to_string(static_cast<long long>(whole)) + " mm";
}

PagePreviewView::PagePreviewView(QWidget* parent) : QWidget(parent) { setFixedSize(170, 220); }

// Keeps the inputs as well as the computed preview, so that a resize can compute the boxes again
// without asking the sheet.
void PagePreviewView::showLayout(const PrintLayout& layout, Size paper, int count, Rect printable,
                                 std::vector<Photo> photos) {
    layout_ = layout;
    paper_ = paper;
    count_ = count;
    printable_ = printable;
    photos_ = std::move(photos);
    preview_ = k58::pagePreview(layout_, paper_, count_, {double(width()), double(height())}, printable_);
    update();
}

// photos_ is moved into the by-value parameter and moved back inside showLayout(), so the pictures
// survive the round trip.
void PagePreviewView::resizeEvent(QResizeEvent*) { showLayout(layout_, paper_, count_, printable_, std::move(photos_)); }

void PagePreviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Rect& r = preview_.paper;
    const QRectF paper(r.origin.x, r.origin.y, r.size.width, r.size.height);
    // A soft shadow of radius 3 all round, then the white sheet.
    for (int i = 3; i > 0; --i) {
        // Drawn from the widest outline inwards with a translucent black, so the layers add up:
        // the outermost pixel ring gets one layer, the innermost three. The white sheet then
        // covers the middle.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(paper.adjusted(-i, -i, i, i), i, i);
    }
    p.fillRect(paper, Qt::white);
    // Written as a negated comparison so that NaN is refused along with zero and negative scales;
    // the scale is a divisor further down.
    if (!(preview_.scale > 0)) return;
    // The page is drawn as printing draws it, in points on the printable area; a photo still
    // on its way is a clear picture over a grey box.
    QColor grey(142, 142, 147);
    grey.setAlphaF(0.55f);
    QImage clear(1, 1, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    std::vector<PrintItem> items;
    for (std::size_t i = 0; i < preview_.boxes.size(); ++i) {
        // There may be more boxes than photos, so the index is checked before the picture is.
        const bool shown = i < photos_.size() && !photos_[i].picture.isNull();
        if (!shown) {
            const Rect& b = preview_.boxes[i];
            p.fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height), grey);
        }
        // An item is added for every box, even an empty one, so that item i keeps landing in box
        // i.
        items.push_back({shown ? photos_[i].picture : clear, i < photos_.size() ? photos_[i].caption : std::string()});
    }
    const Rect& area = preview_.area;
    p.save();
    // The clip is set before the transform, while coordinates are still widget pixels. Translating
    // before scaling keeps the area's origin in pixels too.
    p.setClipRect(paper);
    p.translate(area.origin.x, area.origin.y);
    p.scale(preview_.scale, preview_.scale);
    // Dividing by the scale turns the area's pixels back into page units: at a scale of 0.25 an
    // area 140 pixels wide becomes a 560 point page, which the painter shrinks to 140 again. Only
    // page 0 is drawn.
    PrintDocument(std::move(items), layout_, {area.size.width / preview_.scale, area.size.height / preview_.scale})
        .drawPage(p, 0);
    p.restore();
}

PrintSheet::PrintSheet(ModelState& model, QWidget* parent)
    : Sheet(parent), model_(model), layout_(PrintLayout::load(core_calls::defaults(model))) {
    auto* col = column(QStringLiteral("Print"), 600);
    col->setSpacing(12);
    // Relies on column() placing the title label as its first item; refresh() rewrites its text
    // with the number of photos.
    title_ = qobject_cast<QLabel*>(col->itemAt(0)->widget());

    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    preview_ = new PagePreviewView(this);
    row->addWidget(preview_, 0, Qt::AlignTop);
    auto* options = new QVBoxLayout;
    options->setSpacing(10);
    const QFont font = Fonts::p(12);

    auto* gridRow = new QHBoxLayout;
    auto* gridLabel = new QLabel(QStringLiteral("Layout"), this);
    gridLabel->setFont(font);
    grid_ = new QComboBox(this);
    grid_->setFont(font);
    // The entries follow PrintLayout::grids, and the handler below looks the chosen index up
    // there. The initial selection uses the enum's value as the index, so the enumerators must be
    // numbered in that same order.
    for (PrintLayout::Grid g : PrintLayout::grids) grid_->addItem(QString::fromUtf8(PrintLayout::title(g).data(), int(PrintLayout::title(g).size())));
    gridRow->addWidget(gridLabel);
    gridRow->addWidget(grid_, 1);
    options->addLayout(gridRow);
    connect(grid_, &QComboBox::activated, this, [this](int i) {
        if (i >= 0 && i < int(std::size(PrintLayout::grids))) layout_.grid = PrintLayout::grids[i];
        refresh();
    });

    // Fills the slider and label members through references and ties the slider to one layout
    // member. The handler captures only the member pointer, by value, since the other locals are
    // gone once the constructor returns.
    auto sliderRow = [&](const QString& name, int top, QSlider*& slider, QLabel*& value, double PrintLayout::*field) {
        auto* r = new QHBoxLayout;
        auto* label = new QLabel(name, this);
        label->setFont(font);
        label->setFixedWidth(60);
        slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(0, top);
        value = new QLabel(this);
        value->setFont(Fonts::mono(11));
        value->setFixedWidth(46);
        r->addWidget(label);
        r->addWidget(slider, 1);
        r->addWidget(value);
        options->addLayout(r);
        connect(slider, &QSlider::valueChanged, this, [this, field](int v) {
            layout_.*field = v;
            refresh();
        });
    };
    sliderRow(QStringLiteral("Margin"), 40, margin_, marginValue_, &PrintLayout::margin);
    sliderRow(QStringLiteral("Gap"), 25, gap_, gapValue_, &PrintLayout::gap);

    auto checkbox = [&](const QString& text, bool PrintLayout::*field) {
        auto* box = new QCheckBox(text, this);
        box->setFont(font);
        options->addWidget(box);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            layout_.*field = on;
            refresh();
        });
        return box;
    };
    fill_ = checkbox(QStringLiteral("Fill each space (crops to fit)"), &PrintLayout::fill);
    captions_ = checkbox(QStringLiteral("Captions (file name and look)"), &PrintLayout::captions);
    // The colour choice's title is long: a wrapping label beside its box, which a click on it ticks.
    auto* proofRow = new QHBoxLayout;
    proofRow->setSpacing(4);
    proof_ = new QCheckBox(this);
    proofLabel_ = new ClickLabel(this);
    proofLabel_->setFont(font);
    proofLabel_->setWordWrap(true);
    proofLabel_->setTextFormat(Qt::PlainText);
    // toggle() works on a disabled box too, so the enabled state has to be tested here.
    proofLabel_->clicked = [this] {
        if (proof_->isEnabled()) proof_->toggle();
    };
    const QString help = QStringLiteral("Converts the photos with the profile you proofed with. Then turn off colour "
                                        "management in the printer's settings, as the paper's instructions say.");
    proof_->setToolTip(help);
    proofLabel_->setToolTip(help);
    proofRow->addWidget(proof_, 0, Qt::AlignTop);
    proofRow->addWidget(proofLabel_, 1);
    options->addLayout(proofRow);
    connect(proof_, &QCheckBox::toggled, this, [this](bool on) {
        layout_.useProofProfile = on;
        refresh();
    });
    auto* paper = new QPushButton(QStringLiteral("Paper Size and Orientation\u2026"), this);
    paper->setFont(Fonts::p(11));
    // refresh() afterwards picks up the new paper size and printable area, which decide the boxes
    // and how many photos fit the page.
    connect(paper, &QPushButton::clicked, this, [this] {
        core_calls::printModel(model_).pageSetup();
        refresh();
    });
    options->addWidget(paper, 0, Qt::AlignLeft);
    options->addStretch(1);
    row->addLayout(options, 1);
    col->addLayout(row);

    progressRow_ = new QWidget(this);
    auto* progressColumn = new QVBoxLayout(progressRow_);
    progressColumn->setContentsMargins(0, 0, 0, 0);
    auto* preparing = new QLabel(QStringLiteral("Preparing the pages\u2026"), progressRow_);
    preparing->setFont(Fonts::p(11.5));
    auto* bar = new QHBoxLayout;
    progress_ = new QProgressBar(progressRow_);
    // The model reports a fraction from 0 to 1, which refresh() multiplies by 1000: 0.25 sets the
    // bar to 250.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    auto* stop = new QPushButton(QStringLiteral("Stop"), progressRow_);
    stop->setToolTip(QStringLiteral("Stops preparing the pages; nothing is printed"));
    connect(stop, &QPushButton::clicked, this, [this] { core_calls::printModel(model_).cancelPrint(); });
    bar->addWidget(progress_, 1);
    bar->addWidget(stop);
    progressColumn->addWidget(preparing);
    progressColumn->addLayout(bar);
    col->addWidget(progressRow_);

    footer().lead(caption(QStringLiteral("The print dialog has the printer's own settings, and Print to File (PDF)."), 11, this),
                  1, Qt::AlignVCenter);
    footer().row()->addSpacing(12);
    footer().cancel();
    printButton_ = footer().primary(QStringLiteral("Print\u2026"));
    connect(printButton_, &QPushButton::clicked, this, &PrintSheet::print);

    // The sheet's own copy of the layout shows in its controls; changes stay here until Print.
    grid_->setCurrentIndex(int(layout_.grid));
    // Signals are blocked so the slider's rounded and range-limited value is not written back to
    // the layout. A saved margin of 12.4 shows as 12 on the slider but prints as 12.4 until the
    // slider is moved.
    for (auto [slider, value] : {std::pair{margin_, layout_.margin}, std::pair{gap_, layout_.gap}}) {
        QSignalBlocker block(slider);
        slider->setValue(std::isfinite(value) ? int(std::lround(value)) : 0);
    }
    // Blocked for the same reason: setting the boxes would otherwise run refresh() before the
    // sheet is complete.
    for (auto [box, on] : {std::pair{fill_, layout_.fill}, std::pair{captions_, layout_.captions},
                           std::pair{proof_, layout_.useProofProfile}}) {
        QSignalBlocker block(box);
        box->setChecked(on);
    }
    namespace P = core;
    watchModel(model_, this, {P::selection, P::photos, P::currentIndex, studio_calls::printingRow(), studio_calls::proofRow(), P::stripThumbs},
               [this] { refresh(); });
    // The chosen profile is read afresh for each sheet, on a worker; the title says so meanwhile.
    core_calls::printModel(model_).recheckChosenProfile();
    // Connected after the recheck was started; the refresh() that follows reads the current state,
    // so a change signalled in between still shows.
    connect(&core_calls::printModel(model_), &PrintModel::profilesChanged, this, [this] { refresh(); });
    refresh();
}

void PrintSheet::refresh() {
    PrintModel& print = core_calls::printModel(model_);
    const std::vector<QUrl> targets = print.printTargets();
    const int count = int(targets.size());
    // The first page's photos as the strip shows them, asked for when the strip has none yet.
    const Rect printable = print.printableArea();
    std::vector<PagePreviewView::Photo> photos;
    // Only the photos that fit page one are looked up: with 20 targets and 4 cells that is 4, and
    // with no targets 0.
    const std::size_t first = std::min(targets.size(), std::size_t(cellsPerPage(layout_, printable.size)));
    for (std::size_t i = 0; i < first; ++i) {
        const QUrl& url = targets[i];
        const auto thumb = core_calls::stripThumbs(model_).find(url);
        // A thumbnail asked for here shows up through the watch on stripThumbs, which calls
        // refresh() again.
        if (thumb == core_calls::stripThumbs(model_).end()) core_calls::photosModel(model_).wantThumb(url);
        // Captions are looked up once per URL and kept, because refresh() runs at each step of a
        // slider drag.
        auto caption = captionOf_.find(url);
        if (caption == captionOf_.end()) caption = captionOf_.emplace(url, print.printCaptionOf(url)).first;
        // A null QImage tells the preview to draw its grey box.
        photos.push_back({thumb != core_calls::stripThumbs(model_).end() ? thumb->second : QImage(), caption->second});
    }
    title_->setText(QString::fromStdString(printSheetTitle(count)));
    marginValue_->setText(QString::fromStdString(millimetreLabel(layout_.margin)));
    gapValue_->setText(QString::fromStdString(millimetreLabel(layout_.gap)));
    const SoftProof::ProfileCheck* read = core_calls::printModel(model_).chosenProfile();
    const QString proofTitle = QString::fromStdString(proofColourTitle(studio_calls::proof(model_).profilePath, read));
    proof_->setAccessibleName(proofTitle);
    proofLabel_->setText(proofTitle);
    proof_->setEnabled(canColourWith(read));
    proofLabel_->setEnabled(canColourWith(read));
    preview_->showLayout(layout_, print.paperSize(), count, printable, std::move(photos));
    progressRow_->setVisible(studio_calls::printing(model_).has_value());
    if (studio_calls::printing(model_)) progress_->setValue(int(std::clamp(*studio_calls::printing(model_), 0.0, 1.0) * 1000));
    // Needs at least one target and an idle print model; print() takes its permission from this
    // state.
    printButton_->setEnabled(count > 0 && !core_calls::printModel(model_).printBusy());
}

void PrintSheet::print() {
    if (!printButton_->isEnabled()) return;
    // The layout is copied and the model held through a handle before accept(), because closing
    // the sheet may lead to its deletion or the model's. After accept() no member of the sheet is
    // used, and nothing is printed if the handle has become empty.
    const PrintLayout layout = layout_;
    ModelHandle m(model_);
    accept();
    if (m) core_calls::printModel(*m).printPhotos(layout);
}

}  // namespace k58
