/*
 * Recolours the garment of the open photo to a saved list of colourways, previews the results and
 * writes one file for each usable colour. prepare renders a small base once, finds the garment's
 * mask and measures its source colour; renderPreviews then reuses these three whenever the list or
 * a slider changes. make renders the photo again for the files but keeps the source colour and
 * slider values of the previews. The tasks work on copies or shared constant images, and their
 * callbacks store the result in the sheet and call refresh, which brings the widgets in line with
 * it.
 */
#include "ui/sheets/colourway_sheet.h"

#include "edit/photo_url.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_current_url.h"
#include "model/retail_model.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/tasks.h"
#include "retail/finished_image.h"
#include "retail/product_mask.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/sheets/retail_pictures.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// baseEdge is the size asked for the preview's base render; the two sides are widget sizes. steps
// is the resolution of the sliders, which hold whole numbers only.
constexpr int baseEdge = 700, boxSide = 320, thumbSide = 64, steps = 1000;

// The garment of a rendition: the retail subject mask, refined; throws when nothing is found.
Image garmentMask(const Image& image) {
    // Both callers run this inside a task, so the throw ends that task without a value and its
    // callback takes the error branch.
    auto mask = retailSubjectMask(image);
    if (!mask) throw QuillfernError("K-58 couldn't find the garment.");
    return std::move(*mask);
}

QString swatchStyle(const Colourway& c) {
    QColor colour(128, 128, 128);
    // Text that gives no colour, such as a half-typed hex value, leaves the swatch at the middle
    // grey set above.
    if (auto rgb = c.srgb()) colour = QColor::fromRgbF(float((*rgb)[0]), float((*rgb)[1]), float((*rgb)[2]));
    return QStringLiteral("background: %1; border-radius: 4px;").arg(colour.name());
}

// What one preview task hands back. Pictures are keyed by colourway id, and a colourway without a
// usable colour or picture has no entry.
struct Previews {
    std::map<Uuid, QImage> pictures;
    QImage selection;
};

}  // namespace

ColourwaySheet::ColourwaySheet(ModelState& model, QWidget* parent)
    : Sheet(parent), model_(model), colourways_(ColourwayStore::load()) {
    auto* col = column(QStringLiteral("Colourway variants"), 780,
                       QStringLiteral("The garment recoloured to other colourways from their swatch values. Each file is "
                                      "named and captioned as a recolour, so it's never mistaken for a photo of that "
                                      "colourway."), 12);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    const PictureBox box = pictureBox(boxSide, this, this);
    box_ = box.box;
    boxText_ = box.text;
    left->addWidget(box_);
    auto* selection = new QCheckBox(QStringLiteral("Show what's recoloured"), this);
    left->addWidget(selection);
    // Maps slider positions 0 to 1000 linearly onto low to high: for Range, position 500 gives
    // 0.02 + 0.28 * 500 / 1000 = 0.16.
    auto sliderRow = [this, left](const QString& title, double low, double high, double value, auto set) {
        auto* line = new QHBoxLayout;
        auto* label = new QLabel(title, this);
        label->setFont(Fonts::p(11, FontWeight::regular));
        label->setFixedWidth(60);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(0, steps);
        // The starting value is set before the signal is connected, so building the row doesn't
        // call the setter.
        slider->setValue(int(std::lround((value - low) / (high - low) * steps)));
        slider->setAccessibleName(title);
        connect(slider, &QSlider::valueChanged, this, [this, low, high, set](int v) { (this->*set)(low + (high - low) * v / steps); });
        line->addWidget(label);
        line->addWidget(slider, 1);
        left->addLayout(line);
    };
    sliderRow(QStringLiteral("Range"), 0.02, 0.3, tolerance_, &ColourwaySheet::setTolerance);
    sliderRow(QStringLiteral("Variation"), 0.0, 1.2, variation_, &ColourwaySheet::setVariation);
    auto* original = new QLineEdit(this);
    original->setPlaceholderText(QStringLiteral("This photo's colourway (for the file names)"));
    left->addWidget(original);
    left->addStretch(1);
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(300);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    rows_ = columnLayout(list, {0, 0, 0, 0}, 6);
    scroll->setWidget(list);
    right->addWidget(scroll);
    auto* add = new QPushButton(QStringLiteral("Add a Colourway"), this);
    right->addWidget(add, 0, Qt::AlignLeft);
    right->addStretch(1);
    columns->addLayout(right, 1);
    col->addLayout(columns);

    auto* note = caption(QStringLiteral("Works best between colours of similar depth; black to white is approximate."), 11, this);
    note->setWordWrap(false);
    footer().lead(note);
    footer().cancel();
    make_ = footer().primary();

    connect(selection, &QCheckBox::toggled, this, &ColourwaySheet::setShowSelection);
    // The name is used only when the files are made, so typing it redraws nothing.
    connect(original, &QLineEdit::textEdited, this, [this](const QString& t) { originalName_ = t.toStdString(); });
    connect(add, &QPushButton::clicked, this, &ColourwaySheet::addColourway);
    connect(make_, &QPushButton::clicked, this, &ColourwaySheet::make);
    // rebuildRows ends in refresh, which uses the make button and the picture box, so both calls
    // have to wait until the widgets exist.
    rebuildRows();
    prepare();
}

ColourwaySheet::~ColourwaySheet() {
    // Asks a running render to stop. The task shares ownership of the stop source, so it can go on
    // checking it after the sheet is gone.
    if (stop_) stop_->request_stop();
}

// The one way the list changes after loading: it is stored, saved and previewed again together.
// Rows are rebuilt only when the count differs, so typing in a name or hex field keeps that field
// and its cursor. A list of the same length must therefore keep its ids and their order, because
// the existing rows refer to them.
void ColourwaySheet::setColourways(std::vector<Colourway> list) {
    const bool rows = list.size() != colourways_.size();
    colourways_ = std::move(list);
    ColourwayStore::save(colourways_);
    if (rows) rebuildRows();
    renderPreviews();
    refresh();
}

void ColourwaySheet::addColourway() {
    auto list = colourways_;
    Colourway c;
    c.name = "New";
    c.hex = "#808080";
    list.push_back(c);
    setColourways(std::move(list));
}

void ColourwaySheet::setTolerance(double t) {
    tolerance_ = t;
    renderPreviews();
}

void ColourwaySheet::setVariation(double v) {
    variation_ = v;
    renderPreviews();
}

// The selection picture is made along with the previews, so switching needs a repaint but no new
// render.
void ColourwaySheet::setShowSelection(bool on) {
    showSelection_ = on;
    refresh();
}

void ColourwaySheet::rebuildRows() {
    // takeAt hands over the layout item but not its widget, so each is deleted on its own. The
    // widget goes through deleteLater because the click that led here may come from the remove
    // button inside that very row. The stretch at the end has no widget.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    QWidget* list = rows_->parentWidget();
    for (const Colourway& c : colourways_) {
        auto* row = new QWidget(list);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* thumb = new QLabel(row);
        // refresh finds the thumbnails by this object name and matches them to their pictures
        // through the "colourway" property below.
        thumb->setObjectName(QStringLiteral("thumb"));
        thumb->setFixedSize(thumbSide, thumbSide);
        thumb->setAlignment(Qt::AlignCenter);
        thumb->setProperty("colourway", QString::fromStdString(c.id.text()));
        thumb->setStyleSheet(QStringLiteral("background: rgba(128, 128, 128, 38); border-radius: 4px;"));
        auto* swatch = new QLabel(row);
        swatch->setFixedSize(22, 22);
        swatch->setStyleSheet(swatchStyle(c));
        auto* name = new QLineEdit(QString::fromStdString(c.name), row);
        name->setPlaceholderText(QStringLiteral("Name"));
        name->setFixedWidth(110);
        auto* hex = new QLineEdit(QString::fromStdString(c.hex), row);
        hex->setPlaceholderText(QStringLiteral("#RRGGBB"));
        hex->setFixedWidth(84);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(12);
        hex->setFont(mono);
        auto* remove = new QPushButton(row);
        remove->setFlat(true);
        const QIcon minus = symbolIcon("minus.circle", palette().color(QPalette::WindowText));
        if (minus.isNull())
            remove->setText(QStringLiteral("\u2212"));
        else
            remove->setIcon(minus);
        remove->setToolTip(QStringLiteral("Remove"));
        // The handlers keep the id rather than the reference c, since setColourways replaces the
        // list that c points into.
        const Uuid id = c.id;
        // textEdited fires for the user's typing only, not for text set by the program. The
        // handler edits a copy and passes it to setColourways, which saves and previews it.
        connect(name, &QLineEdit::textEdited, this, [this, id](const QString& t) {
            auto list = colourways_;
            for (Colourway& x : list)
                if (x.id == id) x.name = t.toStdString();
            setColourways(std::move(list));
        });
        connect(hex, &QLineEdit::textEdited, this, [this, id, swatch](const QString& t) {
            auto list = colourways_;
            for (Colourway& x : list)
                if (x.id == id) {
                    x.hex = t.toStdString();
                    // The row isn't rebuilt when only its text changes, so the swatch has to be
                    // recoloured here.
                    swatch->setStyleSheet(swatchStyle(x));
                }
            setColourways(std::move(list));
        });
        connect(remove, &QPushButton::clicked, this, [this, id] {
            auto list = colourways_;
            std::erase_if(list, [&](const Colourway& x) { return x.id == id; });
            setColourways(std::move(list));
        });
        line->addWidget(thumb);
        line->addWidget(swatch);
        line->addWidget(name);
        line->addWidget(hex);
        line->addWidget(remove);
        line->addStretch(1);
        rows_->addWidget(row);
    }
    // The stretch keeps a short list at the top; the loop above removes it again at the next
    // rebuild.
    rows_->addStretch(1);
    refresh();
}

void ColourwaySheet::prepare() {
    photo_ = core_calls::currentURL(model_);
    // Without a photo base_ stays empty, which keeps the make button disabled.
    if (!photo_) return;
    // Edits are committed before the job is read, so that the job is built from the committed
    // state.
    core_calls::editModel(model_).commit();
    const SetPhoto job = retailModel(model_).photoJob(*photo_);
    const PhotoRender render = retailModel(model_).photoRender();
    working_ = true;
    refresh();
    // Each task gets its own stop source, held by both the sheet and the task. The local copy is
    // there because the lambda can't capture a member by itself.
    stop_ = std::make_shared<std::stop_source>();
    auto stop = stop_;
    QPointer<ColourwaySheet> self(this);
    struct Ready {
        std::shared_ptr<const Image> base, mask;
        OkLab source;
    };
    core_calls::scheduler(model_).run<Ready>(
        TaskPriority::userInitiated,
        [job, render, stop] {
            auto image = render(job.url, job.settings, job.look ? &*job.look : nullptr, baseEdge, stop->get_token());
            if (!image) throw QuillfernError("Stopped.");
            // The mask is made from this same render, and the source colour is measured from the
            // two. They are shared as constant images, so later preview tasks can read them
            // without copying the pixels.
            auto base = std::make_shared<const Image>(std::move(*image));
            auto mask = std::make_shared<const Image>(garmentMask(*base));
            return Ready{base, mask, Recolour::sourceColour(*base, *mask)};
        },
        [self](TaskResult<Ready> done) {
            if (!self) return;
            // Cleared on success and failure alike; otherwise the box would go on saying it is
            // working and make would refuse to run.
            self->working_ = false;
            if (!done.value) {
                self->error_ = done.error;
            } else {
                self->base_ = done.value->base;
                self->mask_ = done.value->mask;
                self->source_ = done.value->source;
                self->renderPreviews();
            }
            self->refresh();
        },
        "Couldn't prepare this photo.");
}

// Does nothing until prepare has delivered, so sliders and list edits before that only store their
// values; the callback of prepare then draws the first set from them.
void ColourwaySheet::renderPreviews() {
    if (!base_ || !mask_) return;
    // One set of previews at a time; a change meanwhile is drawn next, with the latest values.
    if (previewRunning_) {
        previewPending_ = true;
        return;
    }
    previewRunning_ = true;
    previewPending_ = false;
    // The values are copied here, so edits made during the task don't reach it; they set
    // previewPending_ instead.
    const auto base = base_, mask = mask_;
    const OkLab source = source_;
    const double tolerance = tolerance_, variation = variation_;
    const auto list = colourways_;
    // Pictures are made in device pixels: at a ratio of 2 the 320 wide box asks for 640.
    const int edge = int(boxSide * devicePixelRatioF());
    QPointer<ColourwaySheet> self(this);
    core_calls::scheduler(model_).run<Previews>(
        TaskPriority::userInitiated,
        [base, mask, source, tolerance, variation, list, edge] {
            Previews out;
            for (const Colourway& c : list) {
                const auto target = c.oklab();
                // A colourway whose text gives no colour is passed over; the others are still
                // drawn.
                if (!target) continue;
                QImage picture = retailPicture(Recolour::apply(*base, *mask, source, *target, tolerance, variation), edge);
                if (!picture.isNull()) out.pictures[c.id] = std::move(picture);
            }
            out.selection = retailPicture(Recolour::selection(*base, *mask, source, tolerance), edge);
            return out;
        },
        [self](TaskResult<Previews> done) {
            if (!self) return;
            self->previewRunning_ = false;
            // When a run fails, the previous pictures stay. When it succeeds the whole map is
            // replaced, which also drops the pictures of removed colourways.
            if (done.value) {
                self->previews_ = std::move(done.value->pictures);
                self->selectionImage_ = std::move(done.value->selection);
            }
            self->refresh();
            // previewRunning_ must be false by now, or this call would only mark itself pending
            // again. Ten slider moves during one run lead to a single further run with the last
            // values.
            if (self->previewPending_) self->renderPreviews();
        });
}

void ColourwaySheet::make() {
    // base_ shows that prepare succeeded and source_ holds a measured colour; working_ keeps a
    // second run from starting alongside the first.
    if (!photo_ || !base_ || working_ || colourways_.empty()) return;
    core_calls::editModel(model_).commit();
    const SetPhoto job = retailModel(model_).photoJob(*photo_);
    const PhotoRender render = retailModel(model_).photoRender();
    std::vector<Colourway> making;
    for (const Colourway& c : colourways_)
        if (c.oklab()) making.push_back(c);
    const fs::path photo = pathOfUrl(fileOnly(*photo_));
    const std::string original = originalName_;
    const OkLab source = source_;
    const double tolerance = tolerance_, variation = variation_;
    working_ = true;
    error_.clear();
    refresh();
    stop_ = std::make_shared<std::stop_source>();
    auto stop = stop_;
    QPointer<ColourwaySheet> self(this);
    const QUrl from = *photo_;
    using Written = std::vector<fs::path>;
    core_calls::scheduler(model_).run<Written>(
        TaskPriority::userInitiated,
        [job, render, stop, making, photo, original, source, tolerance, variation]() -> Written {
            Written written;
            // With no usable colour in the list, the photo isn't rendered or masked for nothing.
            if (making.empty()) return written;
            // Passes 0 where the preview passes baseEdge. The mask is made anew from this image,
            // as mask_ belongs to the preview's base, while source stays the colour measured there
            // so that the files follow the previews.
            auto image = render(job.url, job.settings, job.look ? &*job.look : nullptr, 0, stop->get_token());
            if (!image) throw QuillfernError("Stopped.");
            const Image mask = garmentMask(*image);
            for (const Colourway& c : making) {
                // A stop during the loop takes effect between two variants, not in the middle of
                // one.
                if (stop->stop_requested()) throw QuillfernError("Stopped.");
                // The path is picked just before its file is written, after the earlier variants
                // have been, and lies in the photo's own folder.
                const fs::path to = uniqueFinishedPath(photo.parent_path() / variantFileName(photo, c));
                written.push_back(writeFinished(Recolour::apply(*image, mask, source, *c.oklab(), tolerance, variation), to,
                                                variantCaption(c, original), variantKeywords(c), photo));
            }
            return written;
        },
        [self, from](TaskResult<Written> done) {
            if (!self) return;
            self->working_ = false;
            if (!done.value) {
                // On failure the sheet stays open with the reason in the picture box, and the
                // button works again for another try.
                self->error_ = done.error;
                self->refresh();
                return;
            }
            std::vector<QUrl> files;
            for (const fs::path& p : *done.value) files.push_back(urlOfPath(p));
            ModelState& model = self->model_;
            retailModel(model).addFinished(files, from);
            core_calls::showToast(model, madeVariantsMessage(int(files.size())));
            self->accept();
        },
        "Couldn't make the variants.");
}

// Brings the widgets in line with the stored state and starts no rendering, so it can be called
// after any change. It needs the widgets from the constructor.
void ColourwaySheet::refresh() {
    make_->setText(QString::fromStdString(makeVariantsTitle(colourways_)));
    make_->setEnabled(base_ && !working_ && !colourways_.empty());
    for (QLabel* thumb : findChildren<QLabel*>(QStringLiteral("thumb"))) {
        const QString id = thumb->property("colourway").toString();
        QImage picture;
        // The property holds the id as text, so the keys are compared as text too. A thumbnail
        // without a match gets an empty pixmap, which clears an outdated picture.
        for (const auto& [key, image] : previews_)
            if (QString::fromStdString(key.text()) == id) picture = image;
        thumb->setPixmap(picture.isNull() ? QPixmap()
                                          : QPixmap::fromImage(picture.scaled(thumbSide, thumbSide, Qt::KeepAspectRatio,
                                                                              Qt::SmoothTransformation)));
    }
    // The same choice as in eventFilter: the text shows only when no picture is painted there.
    // Change the two together, or text would lie over a picture or an empty box would go
    // unexplained.
    const bool picture = (showSelection_ && !selectionImage_.isNull()) ||
                         (!colourways_.empty() && previews_.count(colourways_.front().id));
    boxText_->setVisible(!picture);
    boxText_->setText(working_ ? QStringLiteral("Working\u2026") : QString::fromStdString(error_));
    box_->update();
}

// Paints the picture box in place of its own paint event; returning true keeps that one from
// running. The text label inside is a widget of its own and still paints itself.
bool ColourwaySheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && event->type() == QEvent::Paint) {
        QPainter p(box_);
        QImage shown;
        // The selection wins when it is switched on and ready. Otherwise the first colourway in
        // the list is shown, so removing that one brings up the next if it has a picture.
        if (showSelection_ && !selectionImage_.isNull())
            shown = selectionImage_;
        else if (!colourways_.empty() && previews_.count(colourways_.front().id))
            shown = previews_.at(colourways_.front().id);
        paintPictureBox(p, QRectF(box_->rect()), shown, false);
        return true;
    }
    return Sheet::eventFilter(watched, event);
}

}  // namespace k58
