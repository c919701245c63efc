/*
 * Inspects one cube, taken from a look or a .cube file: its arrows, its measures and what
 * smoothing would do to both. The pickers and the file button only set lookID_, file_ or
 * compareID_ and then call load(), which rebuilds the cube, the comparison and every control.
 * Arrows are computed at once, while the measures run as scheduler tasks and come back through
 * refreshStats. A generation counter for the plain measures and another for the smoothed ones
 * discard results that a newer request has overtaken. The slider changes smoothing_ alone; the
 * loaded cube is never altered.
 */
#include "ui/sheets/lut_inspector.h"
#include "model/core_services.h"
#include "model/looks_model.h"
#include "model/core_calls.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "engine/log_footage.h"
#include "looks/cube_file.h"
#include "looks/look_blend.h"
#include "looks/look_library.h"
#include "packs/video_lut.h"
#include "platform/error.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/sheets/lut_arrow_field.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

// Item data that marks the opened file's row in the look picker, where the other rows carry look
// ids. It must therefore never equal a look's id.
const char* const fileTag = "__file";

}  // namespace

const char* const lutFootnote =
    "Change is in OKLab (\u00d7100); a jump is a step between neighbouring grid colours over 3.5\u00d7 the typical one.";

// Takes the place of lutFootnote when the loaded file was recognised as taking a log signal.
std::string judgedAsText(LogProfile input) {
    return "Judged as a " + VideoLUT::inputName(input) +
           " to display LUT: change, jumps and clipping count against the plain conversion of that signal.";
}

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Starts from the label's own palette, so only the text colour changes and the other roles stay.
void colour(QLabel* label, const QColor& c) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, c);
    label->setPalette(p);
}

}  // namespace

// The order here is the order of the rows on screen, and values_ and arrowsOfRows_ are filled in
// the same order, so one index serves all three. Adding a measure also needs a case in
// formatMeasure.
const std::vector<LUTStatRow>& lutStatRows() {
    static const std::vector<LUTStatRow> rows{
        {LUTMeasure::meanShift, "Average change"},       {LUTMeasure::maxShift, "Largest change"},
        {LUTMeasure::greyCast, "Tint in the greys"},     {LUTMeasure::breaks, "Jumps (banding risk)"},
        {LUTMeasure::roughness, "Roughness"},            {LUTMeasure::clipped, "Clipped colours"},
    };
    return rows;
}

QString formatMeasure(const LUTStats& s, LUTMeasure measure) {
    switch (measure) {
        case LUTMeasure::meanShift: return QString::asprintf("%.1f", s.meanShift);
        case LUTMeasure::maxShift: return QString::asprintf("%.1f", s.maxShift);
        case LUTMeasure::greyCast: return QString::asprintf("%.1f", s.greyCast);
        case LUTMeasure::breaks: return QString::number(s.breaks);
        case LUTMeasure::roughness: return QString::asprintf("%.1f\u00d7", s.roughness);
        // The clipped share is stored as a fraction: 0.034 shows as "3.4%".
        case LUTMeasure::clipped: return QString::asprintf("%.1f%%", s.clipped * 100);
    }
    return {};
}

int wholeAmount(double amount) {
    if (!std::isfinite(amount)) return 0;
    // Cuts towards zero, so 25.9 shows as 25. The clamp comes before the cast because converting a
    // double outside the range of int is undefined.
    return static_cast<int>(std::trunc(std::clamp(amount, -1e9, 1e9)));
}

LUTInspector::LUTInspector(ModelState& model, const LUTInspectRequest& request, QWidget* parent)
    : Sheet(parent), model_(model), lookID_(request.lookID), file_(request.file) {
    setWindowTitle(QStringLiteral("Inspect a LUT"));
    setWindowModality(Qt::WindowModal);
    // The side column takes 300 of the 880, which leaves the arrow field 580, above its minimum of
    // 520.
    setFixedSize(880, 600);
    auto* row = rowLayout(this, {0, 0, 0, 0}, 0);
    field_ = new LUTArrowField(this);
    row->addWidget(field_, 1);

    auto* side = new QWidget(this);
    side->setFixedWidth(300);
    row->addWidget(side);
    auto* col = columnLayout(side, {18, 18, 18, 18}, 14);
    auto* title = plainLabel(QStringLiteral("Inspect a LUT"), side);
    title->setFont(Fonts::p(17, FontWeight::bold));
    col->addWidget(title);

    const auto labelled = [&](const QString& label, QComboBox* box) {
        auto* line = new QVBoxLayout;
        line->setSpacing(4);
        auto* l = plainLabel(label, side);
        l->setFont(Fonts::p(12));
        line->addWidget(l);
        line->addWidget(box);
        col->addLayout(line);
    };
    lookPicker_ = new QComboBox(side);
    labelled(QStringLiteral("Look"), lookPicker_);
    auto* open = new QPushButton(QStringLiteral("Open a .cube file\u2026"), side);
    col->addWidget(open, 0, Qt::AlignLeft);
    comparePicker_ = new QComboBox(side);
    labelled(QStringLiteral("Compare with"), comparePicker_);
    errorLabel_ = plainLabel({}, side);
    errorLabel_->setFont(Fonts::p(12));
    errorLabel_->setWordWrap(true);
    colour(errorLabel_, QColor(0xE5, 0x48, 0x4D));
    col->addWidget(errorLabel_);
    col->addWidget(divider(side));

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(7);
    grid->setHorizontalSpacing(4);
    grid->setColumnStretch(1, 1);
    int r = 0;
    for (const auto& stat : lutStatRows()) {
        auto* label = plainLabel(QString::fromUtf8(stat.label), side);
        label->setFont(Fonts::p(12));
        auto* value = plainLabel({}, side);
        value->setFont(Fonts::mono(12, FontWeight::semibold));
        auto* arrow = new QLabel(side);
        arrow->setPixmap(symbolIcon("arrow.right", Theme::dim()).pixmap(8, 8));
        auto* smoothed = plainLabel({}, side);
        smoothed->setFont(Fonts::mono(12, FontWeight::semibold));
        colour(smoothed, QColor(0x34, 0xC7, 0x59));
        grid->addWidget(label, r, 0);
        grid->addWidget(value, r, 2, Qt::AlignRight);
        grid->addWidget(arrow, r, 3);
        grid->addWidget(smoothed, r, 4, Qt::AlignRight);
        // Pushed in the order of lutStatRows(), on which valueLabel and refreshStats rely.
        values_.push_back({value, smoothed});
        arrowsOfRows_.push_back(arrow);
        ++r;
    }
    col->addLayout(grid);
    footnote_ = caption(QString::fromUtf8(lutFootnote), 10.5, side);
    col->addWidget(footnote_);
    col->addWidget(divider(side));

    auto* smoothRow = new QHBoxLayout;
    auto* smoothLabel = plainLabel(QStringLiteral("Smooth"), side);
    smoothLabel->setFont(Fonts::p(12.5, FontWeight::medium));
    amountLabel_ = plainLabel(QStringLiteral("0"), side);
    amountLabel_->setFont(Fonts::mono(12.5));
    smoothRow->addWidget(smoothLabel);
    smoothRow->addStretch(1);
    smoothRow->addWidget(amountLabel_);
    col->addLayout(smoothRow);
    slider_ = new QSlider(Qt::Horizontal, side);
    // The slider counts tenths, so 0 to 1000 stands for an amount of 0 to 100.
    slider_->setRange(0, 1000);
    col->addWidget(slider_);
    col->addWidget(caption(QStringLiteral("Evens out jumps (which show as banding on smooth skies and skin) while "
                                          "keeping the look."),
                           11, side));
    save_ = new QPushButton(QStringLiteral("Save a smoothed copy to My Looks"), side);
    col->addWidget(save_, 0, Qt::AlignLeft);
    col->addStretch(1);
    footer(col).done();

    connect(save_, &QPushButton::clicked, this, &LUTInspector::saveRepaired);
    connect(open, &QPushButton::clicked, this, [this] {
        // No path back from the panel leaves the current cube in place.
        if (auto file = cubeFilePanel()(this, {})) openFile(*file);
    });
    connect(lookPicker_, &QComboBox::activated, this, [this](int index) {
        const QString tag = lookPicker_->itemData(index).toString();
        // The file's row exists only while that file is the one shown, so choosing it again has
        // nothing to load.
        if (tag == QLatin1String(fileTag)) return;
        chooseLook(tag.toStdString());
    });
    connect(comparePicker_, &QComboBox::activated, this, [this](int index) {
        const QString tag = comparePicker_->itemData(index).toString();
        // The first row, "Nothing", carries an empty tag and becomes no comparison at all.
        chooseCompare(tag.isEmpty() ? std::nullopt : std::optional(tag.toStdString()));
    });
    // The arrows follow the amount continuously; the smoothed measures when a drag begins
    // and ends (and on each keyboard step, which is no drag).
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        // Position 255 is an amount of 25.5, which the label shows as 25.
        smoothing_ = v / 10.0;
        amountLabel_->setText(QString::number(wholeAmount(smoothing_)));
        refreshArrows();
        if (!slider_->isSliderDown()) updateRepaired();
        save_->setEnabled(loaded_ && smoothing_ > 0);
    });
    connect(slider_, &QSlider::sliderPressed, this, [this] { updateRepaired(); });
    connect(slider_, &QSlider::sliderReleased, this, [this] { updateRepaired(); });
    // Comes last because load() writes to the labels, pickers, field and save button made above.
    load();
}

// Looks the row up by measure, so a caller need not know its position; a measure without a row
// gives null.
QLabel* LUTInspector::valueLabel(LUTMeasure measure, bool smoothed) const {
    const auto& rows = lutStatRows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].measure == measure) return smoothed ? values_[i].second : values_[i].first;
    return nullptr;
}

void LUTInspector::chooseLook(const std::string& id) {
    lookID_ = id;
    // load() prefers a file to a look, so the file has to go or the chosen look would not appear.
    file_.reset();
    load();
}

void LUTInspector::openFile(const std::filesystem::path& file) {
    // lookID_ is left as it was; it has no effect while file_ is set.
    file_ = file;
    load();
}

void LUTInspector::chooseCompare(const std::optional<std::string>& id) {
    compareID_ = id;
    load();
}

void LUTInspector::setSmoothing(double amount) {
    // The slider can only hold tenths: 33.33 moves it to 333, and its valueChanged handler sets
    // the amount to 33.3. The next line puts the exact amount back. The refreshes are then
    // repeated here, both for that exact amount and because a slider already at that position
    // sends no signal.
    slider_->setValue(static_cast<int>(std::lround(std::clamp(amount, 0.0, 100.0) * 10)));
    smoothing_ = std::clamp(amount, 0.0, 100.0);
    amountLabel_->setText(QString::number(wholeAmount(smoothing_)));
    refreshArrows();
    updateRepaired();
    save_->setEnabled(loaded_ && smoothing_ > 0);
}

void LUTInspector::load() {
    error_.reset();
    // What failed to load shows no figures, least of all the previous cube's.
    loaded_.reset();
    stats_ = LUTStats{};
    // Counted up even if nothing loads below, so that a measurement still running for the previous
    // cube cannot fill in its figures afterwards.
    ++statsGeneration_;
    if (!file_) {
        // An unknown look or an invalid cube leaves loaded_ empty with no error text. The values
        // are copied, so the inspector holds its own cube from here on.
        if (auto look = core_calls::look(model_, lookID_); look && look->cube.valid())
            loaded_ = Loaded{*look->cube.values, look->cube.n, look->name, std::nullopt, {}};
    } else {
        try {
            auto data = LookLibrary::parseCube(*file_);
            loaded_ = Loaded{std::move(data.values), data.size, file_->stem().string(), std::nullopt, {}};
            // A table that takes a camera's log signal is judged by what such tables do:
            // against the plain conversion of that signal to the display.
            if (auto input = VideoLUT::cubeInput(LookLibrary::cubeTitle(*file_).value_or(""), file_->stem().string())) {
                // The recognised signal goes with the cube, as does a plain conversion built at
                // the same size n. Measuring, smoothing and saving are all given this reference;
                // for other cubes it stays empty.
                loaded_->input = input;
                loaded_->reference = logToDisplayCube(*input, loaded_->n);
            }
        } catch (const QuillfernError& e) {
            error_ = e.message();
            // loaded_ may already be set when a later call in this block throws, and a
            // half-prepared cube must not be shown beside the error.
            loaded_.reset();
        }
    }
    // The comparison is found afresh on each load, and one whose look is gone or has no valid cube
    // simply drops out.
    compareCube_.reset();
    if (auto look = core_calls::look(model_, compareID_); look && look->cube.valid())
        compareCube_ = std::pair(*look->cube.values, look->cube.n);
    if (loaded_) {
        // A 65-point cube takes longer than a frame to measure: on a worker, the newest
        // load's figures only.
        const std::uint64_t generation = ++statsGeneration_;
        QPointer<LUTInspector> self(this);
        core_calls::scheduler(model_).run<LUTStats>(
            TaskPriority::userInitiated,
            [cube = loaded_->cube, n = loaded_->n, reference = loaded_->reference] { return LUTStats::analyse(cube, n, reference); },
            [self, generation](TaskResult<LUTStats> done) {
                // Dropped when the sheet is gone, when a newer load has begun, or when the task
                // brought no value.
                if (!self || self->statsGeneration_ != generation || !done.value) return;
                self->stats_ = *done.value;
                self->refreshStats();
            });
    }
    // The smoothing amount outlives a change of cube, so the smoothed figures have to be worked
    // out again for the new one.
    updateRepaired();
    refreshPickers();
    refreshArrows();
    // A log table is said to be judged as one where the footnote says how a table is judged.
    footnote_->setText(loaded_ && loaded_->input ? QString::fromStdString(judgedAsText(*loaded_->input))
                                                 : QString::fromUtf8(lutFootnote));
    errorLabel_->setText(error_ ? QString::fromStdString(*error_) : QString());
    errorLabel_->setVisible(error_.has_value());
    save_->setEnabled(loaded_ && smoothing_ > 0);
}

void LUTInspector::updateRepaired() {
    // Counted up before the early return as well. If the slider goes back to 0 while a task runs,
    // its late result no longer matches and cannot bring the smoothed column back.
    const std::uint64_t generation = ++repairedGeneration_;
    if (!(loaded_ && smoothing_ > 0)) {
        repairedStats_.reset();
        refreshStats();
        return;
    }
    QPointer<LUTInspector> self(this);
    core_calls::scheduler(model_).run<LUTStats>(
        TaskPriority::userInitiated,
        [cube = loaded_->cube, n = loaded_->n, amount = smoothing_, reference = loaded_->reference] {
            // The smoothing itself also runs in the task, and its result is measured against the
            // same reference as the plain cube, so the two columns can be compared.
            return LUTStats::analyse(LUTStats::smoothed(cube, n, amount, reference), n, reference);
        },
        [self, generation](TaskResult<LUTStats> done) {
            if (!self || self->repairedGeneration_ != generation || !done.value) return;
            self->repairedStats_ = *done.value;
            self->refreshStats();
        });
}

void LUTInspector::refreshArrows() {
    if (!loaded_) {
        field_->setArrows({}, compareCube_.has_value());
        return;
    }
    // Declared out here because cube.values points into it until lutArrows has returned; inside
    // the if it would be destroyed too early.
    std::vector<float> smooth;
    ArrowCube cube{&loaded_->cube, loaded_->n};
    // At 0 the loaded cube is sampled directly, without a smoothed copy.
    if (smoothing_ > 0) {
        smooth = LUTStats::smoothed(loaded_->cube, loaded_->n, smoothing_, loaded_->reference);
        cube.values = &smooth;
    }
    std::optional<ArrowCube> compare;
    if (compareCube_) compare = ArrowCube{&compareCube_->first, compareCube_->second};
    field_->setArrows(lutArrows(cube, compare), compare.has_value());
}

void LUTInspector::refreshPickers() {
    // Clearing and refilling moves the current row, and the blockers keep that from being
    // signalled as a choice.
    QSignalBlocker a(lookPicker_), b(comparePicker_);
    lookPicker_->clear();
    if (file_) lookPicker_->addItem(QString::fromStdString(file_->filename().string()), QString::fromLatin1(fileTag));
    for (const Look& l : core_calls::looksModel(model_).looks()) lookPicker_->addItem(QString::fromStdString(l.name), QString::fromStdString(l.id));
    const QString shown = file_ ? QString::fromLatin1(fileTag) : QString::fromStdString(lookID_.value_or(""));
    // If the shown look is no longer in the list, findData gives -1 and the picker shows no row as
    // chosen.
    lookPicker_->setCurrentIndex(lookPicker_->findData(shown));
    comparePicker_->clear();
    comparePicker_->addItem(QStringLiteral("Nothing (the original colours)"), QString());
    for (const Look& l : core_calls::looksModel(model_).looks())
        comparePicker_->addItem(QString::fromStdString(l.name), QString::fromStdString(l.id));
    // Here -1 is raised to 0 instead, so a missing or unset comparison reads as "Nothing".
    comparePicker_->setCurrentIndex(std::max(0, comparePicker_->findData(QString::fromStdString(compareID_.value_or("")))));
}

void LUTInspector::refreshStats() {
    const auto& rows = lutStatRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QLabel* value = values_[i].first;
        value->setText(loaded_ ? formatMeasure(stats_, rows[i].measure) : QStringLiteral("\u2013"));
        // The normal colour is set again each time, or a row that once warned would stay orange
        // for the next cube.
        colour(value, stats_.warns(rows[i].measure) ? QColor(0xFF, 0x9F, 0x0A) : palette().color(QPalette::WindowText));
        // The smoothed figure and its arrow appear together, and only while there are smoothed
        // measures to show.
        values_[i].second->setText(repairedStats_ ? formatMeasure(*repairedStats_, rows[i].measure) : QString());
        values_[i].second->setVisible(repairedStats_.has_value());
        arrowsOfRows_[i]->setVisible(repairedStats_.has_value());
    }
}

void LUTInspector::saveRepaired() {
    // The same condition that enables the save button, checked again for callers that do not come
    // through it.
    if (!loaded_ || !(smoothing_ > 0)) return;
    if (auto failure =
            core_calls::looksModel(model_).saveSmoothedLook(loaded_->cube, loaded_->n, loaded_->name, smoothing_, loaded_->reference)) {
        error_ = failure;
        errorLabel_->setText(QString::fromStdString(*failure));
        errorLabel_->setVisible(true);
        return;
    }
    accept();
}

}  // namespace k58
