/*
 * Edits a list of export outputs and queues the request's files with them. outputs_ and selected_
 * are the state: the rows list every output, and the form shows the selected one. A user's change
 * goes through edit(), which alters the selected output and then redraws rows and form from it;
 * choosing a preset, adding, removing and selecting end in the same two refreshes. refreshForm()
 * writes to the very controls that call edit(), so it blocks their signals meanwhile. exportNow()
 * copies what it needs, closes the sheet and queues the export on the next turn of the event loop.
 */
#include "ui/sheets/export_sheet.h"

#include "engine/output_sharpen.h"
#include "model/core_calls.h"
#include "model/core_services.h"
#include "model/export_calls.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fine_slider.h"
#include "platform/video.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/controls/segmented.h"
#include "ui/sheets/metadata_template_editor.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace k58 {

// The Size picker is filled in this order and its index is used to look up the long edge here, so
// an entry's position counts. No long edge means full size.
const std::vector<ExportSize> exportSizes{{std::nullopt, "Full size"}, {4096, "4096 px"}, {3000, "3000 px"},
                                          {2160, "2160 px (Instagram)"}, {2048, "2048 px (web)"}, {1600, "1600 px"},
                                          {1080, "1080 px"}};

int videoCount(const std::vector<QUrl>& urls) {
    int n = 0;
    for (const QUrl& u : urls)
        if (Video::isVideo(u.toLocalFile().toStdString())) ++n;
    return n;
}

// A single file is written only for one photo with one output and no subfolder; two outputs of one
// photo already need a folder.
QString exportButtonTitle(std::size_t photos, const std::vector<ExportOutput>& outputs) {
    const bool oneFile = photos == 1 && outputs.size() == 1 && outputs[0].subfolder.empty();
    return oneFile ? QStringLiteral("Export\u2026") : QStringLiteral("Choose Folder\u2026");
}

std::string exportJobTitle(const std::vector<QUrl>& urls) {
    // One photo gives its file name without any fragment the address carries; any other number
    // gives a count, such as "3 photos".
    if (urls.size() == 1) return urls[0].adjusted(QUrl::RemoveFragment).fileName().toStdString();
    return std::to_string(urls.size()) + " photos";
}

// Keeps the index within the shorter list: 2 with 2 left becomes 1, 0 with 3 left stays 0. With
// nothing left it gives 0 and not -1.
int selectionAfterRemoving(int selected, std::size_t remaining) {
    return std::max(0, std::min(selected, int(remaining) - 1));
}

namespace {

// The output a new sheet starts from: the options remembered from the last export.
ExportOutput openingOutput(const DefaultsStore& defaults) {
    // Only the options are remembered between exports; the file name, subfolder and watermark
    // start from the defaults of ExportOutput.
    ExportOutput o;
    o.options = export_calls::loadDefaultExportOptions(defaults);
    return o;
}

// One output in the list: a mark for the selected one, its summary and, with two or more,
// a remove button. A click anywhere on it selects it.
class OutputRow : public QWidget {
public:
    // The row is a picture of one moment: it keeps no link to the output, and refreshRows() makes
    // new rows after a change. The index counts from 0 and is shown from 1.
    OutputRow(int index, const ExportOutput& output, bool selected, bool removable, bool clips, QWidget* parent)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 2, 0, 2);
        auto* mark = new QLabel(this);
        const QIcon icon = symbolIcon(selected ? "largecircle.fill.circle" : "circle", palette().color(QPalette::WindowText));
        // Where the icon theme lacks the symbol, a filled or an empty circle character stands in
        // for it.
        if (!icon.isNull()) mark->setPixmap(icon.pixmap(12, 12));
        else mark->setText(selected ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB"));
        row->addWidget(mark);
        const std::string summary = clips ? output.clipSummary() : output.summary();
        auto* text = new QLabel(QStringLiteral("Output %1: %2").arg(index + 1).arg(QString::fromStdString(summary)), this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(Fonts::p(12));
        row->addWidget(text, 1);
        if (removable) {
            // Left null for a row that cannot be removed, and refreshRows() tests for that before
            // connecting it.
            remove = new QToolButton(this);
            remove->setAutoRaise(true);
            const QIcon minus = symbolIcon("minus.circle", palette().color(QPalette::WindowText));
            if (!minus.isNull()) remove->setIcon(minus);
            else remove->setText(QStringLiteral("\u2212"));
            remove->setToolTip(QStringLiteral("Remove this output"));
            row->addWidget(remove);
        }
    }
    std::function<void()> clicked;
    QToolButton* remove = nullptr;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && clicked) clicked();
    }
};

// The order of the items matters to callers: the form casts several of these indexes straight to
// an enum and back.
QComboBox* picker(const std::vector<QString>& items, QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const QString& s : items) box->addItem(s);
    return box;
}

// Sliders count whole numbers, so each caller picks a scale and divides by it when storing, as
// with 600 to 1000 for a quality from 0.6 to 1.0.
QSlider* sliderExportSheet(int from, int to, QWidget* parent) {
    auto* s = new FineSlider(Qt::Horizontal, parent);
    s->setRange(from, to);
    return s;
}

}  // namespace

ExportSheet::ExportSheet(ModelState& model, ExportRequest request, QWidget* parent)
    : Sheet(parent), model_(model), request_(std::move(request)) {
    outputs_ = {openingOutput(core_calls::defaults(model_))};
    // Counted once, since the request's files stay the same while the sheet is open. The number
    // decides which form rows apply to clips, to stills or to both.
    videos_ = videoCount(request_.urls);
    const std::size_t n = request_.urls.size();
    const QString title = n == 1 ? QStringLiteral("Export") : QStringLiteral("Export %1 photos").arg(n);
    auto* col = column(title, 560);

    auto* presetRow = new QHBoxLayout;
    presetRow->addWidget(new QLabel(QStringLiteral("Preset"), this));
    presetPicker_ = new QComboBox(this);
    // "Custom" holds index 0, so preset i sits at index i + 1; the handlers below and
    // choosePreset() rely on that shift.
    presetPicker_->addItem(QStringLiteral("Custom"));
    for (const ExportPreset& p : export_calls::exportPresets(model_)) presetPicker_->addItem(QString::fromStdString(p.name));
    presetRow->addWidget(presetPicker_, 1);
    auto* save = new QPushButton(QStringLiteral("Save as Preset\u2026"), this);
    presetRow->addWidget(save);
    col->addLayout(presetRow);
    connect(presetPicker_, &QComboBox::activated, this, [this](int index) {
        const auto& presets = export_calls::exportPresets(model_);
        choosePreset(index >= 1 && index <= int(presets.size()) ? std::optional(presets[std::size_t(index - 1)].id)
                                                                 : std::nullopt);
    });
    connect(save, &QPushButton::clicked, this, &ExportSheet::askPresetName);

    auto* box = new QFrame(this);
    box->setObjectName("outputs");
    // The rule names the box by its object name, so the labels and buttons inside it do not take
    // on the background and the rounded corners.
    box->setStyleSheet(QStringLiteral("#outputs { background: rgba(128,128,128,0.10); border-radius: 8px; }"));
    auto* boxCol = columnLayout(box, {10, 10, 10, 10}, 4);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    boxCol->addLayout(rows_);
    auto* add = new QToolButton(box);
    add->setAutoRaise(true);
    add->setText(QStringLiteral("Add another output"));
    add->setFont(Fonts::p(12));
    const QIcon plus = symbolIcon("plus", palette().color(QPalette::WindowText));
    if (!plus.isNull()) {
        add->setIcon(plus);
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    boxCol->addWidget(add, 0, Qt::AlignLeft);
    connect(add, &QToolButton::clicked, this, &ExportSheet::addOutput);
    col->addWidget(box);

    // The form is long; it scrolls within the sheet rather than outgrowing the screen.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumHeight(360);
    formHolder_ = new QWidget(scroll);
    scroll->setWidget(formHolder_);
    col->addWidget(scroll, 1);
    // Needs formHolder_, which becomes the parent of the form and its controls.
    buildForm();

    footer().lead(caption(QStringLiteral("Exports run in the background: keep editing. Metadata is kept; grain and "
                                         "glow are sized for each export."),
                          11, this),
                  1);
    footer().cancel();
    export_ = footer().primary();
    connect(export_, &QPushButton::clicked, this, &ExportSheet::exportNow);

    export_calls::onChanged(model_, this, [this](ModelRow p) {
        // The callback hears of every row the export code reports, and rebuilding the picker is
        // worth it for the presets alone.
        if (p != export_calls::exportPresetsRow()) return;
        // The presets are listed again after "Custom" and the chosen one is found by its id, since
        // it may have moved. If it was deleted the picker falls back to "Custom", while the
        // outputs taken from it stay as they are.
        const QSignalBlocker block(presetPicker_);
        while (presetPicker_->count() > 1) presetPicker_->removeItem(1);
        for (const ExportPreset& preset : export_calls::exportPresets(model_)) presetPicker_->addItem(QString::fromStdString(preset.name));
        int at = 0;
        for (std::size_t i = 0; i < export_calls::exportPresets(model_).size(); ++i)
            if (presetID_ && export_calls::exportPresets(model_)[i].id == *presetID_) at = int(i) + 1;
        presetPicker_->setCurrentIndex(at);
    });
    // These come last: the rows set the text and state of the export button made with the footer,
    // and the form's refresh needs all its controls.
    refreshRows();
    refreshForm();
}

void ExportSheet::buildForm() {
    form_ = new QFormLayout(formHolder_);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The label is also the key under which control(), rowShown() and the form's refresh find the
    // widget. Each one has to be unique, and a changed label must be changed in those lookups too.
    auto row = [this](const QString& label, QWidget* w) {
        form_->addRow(label, w);
        controls_.emplace_back(label, w);
    };
    // Listed in the order of ExportFormat: the index is cast to the enum when chosen and back when
    // shown. The colour space and video pickers below work the same way.
    format_ = picker({"JPEG", "HEIC", "TIFF (16-bit)", "PNG"}, formHolder_);
    row("Format", format_);
    space_ = picker({"sRGB (web)", "Display P3 (wide colour)", "Adobe RGB (print)"}, formHolder_);
    row("Colour space", space_);
    video_ = picker({"ProRes 422", "ProRes 4444", "HEVC (H.265)", "H.264"}, formHolder_);
    row("Video", video_);
    std::vector<QString> sizes;
    for (const ExportSize& s : exportSizes) sizes.push_back(QString::fromUtf8(s.label));
    size_ = picker(sizes, formHolder_);
    row("Size", size_);
    // Slider and number share one holder, and the holder is what is registered, so hiding the row
    // hides both.
    auto* quality = new QWidget(formHolder_);
    auto* qrow = new QHBoxLayout(quality);
    qrow->setContentsMargins(0, 0, 0, 0);
    quality_ = sliderExportSheet(600, 1000, quality);
    qualityValue_ = new QLabel(quality);
    qualityValue_->setFont(Fonts::mono(12));
    qualityValue_->setFixedWidth(30);
    qualityValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    qrow->addWidget(quality_, 1);
    qrow->addWidget(qualityValue_);
    row("Quality", quality);
    std::vector<QString> sharpen;
    for (auto t : outputSharpenTitles) sharpen.push_back(QString::fromUtf8(t.data(), int(t.size())));
    sharpen_ = picker(sharpen, formHolder_);
    row("Sharpen for", sharpen_);
    amount_ = new Segmented(formHolder_);
    std::vector<std::string> amounts;
    for (auto t : sharpenAmountTitles) amounts.emplace_back(t);
    amount_->setItems(amounts);
    row("Amount", amount_);
    hdr_ = new QCheckBox(formHolder_);
    hdr_->setToolTip(QStringLiteral("Highlights glow on HDR screens (iPhone, Mac, Instagram); looks normal everywhere else. "
                                    "Needs RAW or an HDR merge."));
    row("HDR (gain map)", hdr_);
    // Index i stands for 1 + 0.5 × i stops: 0 is 1, 1 is 1.5 and 2 is 2.
    stops_ = picker({"1 stop over white", "1\u00bd stops", "2 stops"}, formHolder_);
    row("Brightest highlights", stops_);
    naming_ = new QLineEdit(formHolder_);
    naming_->setPlaceholderText(QStringLiteral("{name}"));
    row("File name", naming_);
    auto* tokens = caption(QStringLiteral("{name} original name \u00b7 {date} date taken \u00b7 {seq} 001, 002\u2026 \u00b7 "
                                          "{look} look name \u00b7 {rating} stars \u00b7 {copy} virtual copy"),
                           10.5, formHolder_);
    // This row spans the form and has no label, so it is registered by hand under a key of its
    // own.
    form_->addRow(tokens);
    controls_.emplace_back(QStringLiteral("tokens"), tokens);
    subfolder_ = new QLineEdit(formHolder_);
    subfolder_->setPlaceholderText(QStringLiteral("None"));
    row("Subfolder", subfolder_);
    watermark_ = new QCheckBox(formHolder_);
    row("Watermark", watermark_);
    markText_ = new QLineEdit(formHolder_);
    row("Text", markText_);
    corner_ = picker({"Top left", "Top right", "Bottom left", "Bottom right"}, formHolder_);
    row("Corner", corner_);
    markSize_ = sliderExportSheet(10, 100, formHolder_);
    row("Size ", markSize_);  // the watermark's; the trailing space keeps it apart from the export's Size
    opacity_ = sliderExportSheet(15, 100, formHolder_);
    row("Opacity", opacity_);
    // The metadata fields are not part of an output: the editor is given the defaults store, and
    // nothing it does passes through edit().
    auto* details = new MetadataTemplateEditor(core_calls::defaults(model_), formHolder_);
    form_->addRow(details);
    controls_.emplace_back(QStringLiteral("metadata"), details);

    // activated, clicked and textEdited are sent for the user's actions and not when code sets a
    // value. The sliders' valueChanged is sent for both, which makes the blocking in refreshForm()
    // necessary.
    connect(format_, &QComboBox::activated, this, [this](int i) { edit([i](ExportOutput& o) { o.options.format = ExportFormat(i); }); });
    connect(space_, &QComboBox::activated, this,
            [this](int i) { edit([i](ExportOutput& o) { o.options.colorSpace = ExportColorSpace(i); }); });
    connect(video_, &QComboBox::activated, this,
            [this](int i) { edit([i](ExportOutput& o) { o.options.videoCodec = VideoCodec(i); }); });
    connect(size_, &QComboBox::activated, this,
            [this](int i) { edit([i](ExportOutput& o) { o.options.longEdge = exportSizes[std::size_t(i)].longEdge; }); });
    // For example 920 is stored as 0.92.
    connect(quality_, &QSlider::valueChanged, this, [this](int v) { edit([v](ExportOutput& o) { o.options.quality = v / 1000.0; }); });
    connect(sharpen_, &QComboBox::activated, this,
            [this](int i) { edit([i](ExportOutput& o) { o.options.sharpenFor = OutputSharpen(i); }); });
    connect(amount_, &Segmented::chosen, this,
            [this](int i) { edit([i](ExportOutput& o) { o.options.sharpenAmount = SharpenAmount(i); }); });
    connect(hdr_, &QCheckBox::clicked, this, [this](bool on) { edit([on](ExportOutput& o) { o.options.hdr = on; }); });
    connect(stops_, &QComboBox::activated, this, [this](int i) { edit([i](ExportOutput& o) { o.options.hdrStops = 1.0 + 0.5 * i; }); });
    // The text can be captured by reference because edit() runs the change before it returns.
    connect(naming_, &QLineEdit::textEdited, this, [this](const QString& t) { edit([&t](ExportOutput& o) { o.naming = t.toStdString(); }); });
    connect(subfolder_, &QLineEdit::textEdited, this,
            [this](const QString& t) { edit([&t](ExportOutput& o) { o.subfolder = t.toStdString(); }); });
    connect(watermark_, &QCheckBox::clicked, this, [this](bool on) { edit([on](ExportOutput& o) { o.watermark.enabled = on; }); });
    connect(markText_, &QLineEdit::textEdited, this,
            [this](const QString& t) { edit([&t](ExportOutput& o) { o.watermark.text = t.toStdString(); }); });
    connect(corner_, &QComboBox::activated, this, [this](int i) { edit([i](ExportOutput& o) { o.watermark.corner = i; }); });
    // Tenths on the slider: 25 is stored as 2.5. Opacity below uses hundredths, so 60 is stored as
    // 0.6.
    connect(markSize_, &QSlider::valueChanged, this, [this](int v) { edit([v](ExportOutput& o) { o.watermark.size = v / 10.0; }); });
    connect(opacity_, &QSlider::valueChanged, this, [this](int v) { edit([v](ExportOutput& o) { o.watermark.opacity = v / 100.0; }); });
}

// The match is exact, so "Size" and "Size " are two different rows. An unknown label gives null.
QWidget* ExportSheet::control(const QString& label) const {
    for (const auto& [name, w] : controls_)
        if (name == label) return w;
    return nullptr;
}

bool ExportSheet::rowShown(const QString& label) const {
    QWidget* w = control(label);
    // isHidden() tells whether the form itself was hidden, so the answer also holds before the
    // sheet is on screen, when isVisible() would be false for everything.
    if (!w || formHolder_->isHidden()) return false;
    int row = -1;
    QFormLayout::ItemRole role;
    // The position stays -1 for a widget that is not in the form, and such a row counts as not
    // shown.
    form_->getWidgetPosition(w, &row, &role);
    return row >= 0 && form_->isRowVisible(row);
}

// The form's controls change an output through here. The change is made in place on the selected
// output, and both views are redrawn because the row's summary and the visibility of other form
// rows can depend on it. Without a valid selection nothing happens.
void ExportSheet::edit(const std::function<void(ExportOutput&)>& change) {
    if (selected_ < 0 || selected_ >= int(outputs_.size())) return;
    change(current());
    refreshRows();
    refreshForm();
}

// No id means "Custom": the outputs stay as they are and only the picker moves. The same happens
// with an id that is not in the list.
void ExportSheet::choosePreset(std::optional<Uuid> id) {
    presetID_ = id;
    for (const ExportPreset& p : export_calls::exportPresets(model_))
        if (id && p.id == *id) {
            // A copy, so later edits change this sheet's outputs and not the preset. The selection
            // goes back to the first one because the old index may lie beyond the new list.
            outputs_ = p.outputs;
            selected_ = 0;
            break;
        }
    int at = 0;
    for (std::size_t i = 0; i < export_calls::exportPresets(model_).size(); ++i)
        if (id && export_calls::exportPresets(model_)[i].id == *id) at = int(i) + 1;
    const QSignalBlocker block(presetPicker_);
    presetPicker_->setCurrentIndex(at);
    refreshRows();
    refreshForm();
}

void ExportSheet::selectOutput(int index) {
    selected_ = index;
    refreshRows();
    refreshForm();
}

void ExportSheet::removeOutput(int index) {
    // The last output cannot be removed. The index is checked as well, because the row's button
    // calls this a turn of the event loop later, when the list may already be shorter.
    if (outputs_.size() < 2 || index < 0 || index >= int(outputs_.size())) return;
    outputs_.erase(outputs_.begin() + index);
    // Uses the size after the erase: with outputs 0 to 2 and 2 selected, removing 2 leaves two
    // outputs and selects 1.
    selected_ = selectionAfterRemoving(selected_, outputs_.size());
    refreshRows();
    refreshForm();
}

void ExportSheet::addOutput() {
    ExportOutput o;
    if (!outputs_.empty()) {
        // A new output starts as a copy of the last one, so usually only the difference has to be
        // set. It needs its own id, or two outputs would share one.
        o = outputs_.back();
        o.id = Uuid::random();
    }
    outputs_.push_back(std::move(o));
    selected_ = int(outputs_.size()) - 1;
    refreshRows();
    refreshForm();
}

// Runs as a modal dialog and returns once it is closed. The dialog lives on the stack with its
// children, so the name is read before this method ends; Cancel saves nothing.
void ExportSheet::askPresetName() {
    QDialog alert(this);
    alert.setWindowTitle(QStringLiteral("Save export preset"));
    auto* col = new QVBoxLayout(&alert);
    auto* heading = new QLabel(QStringLiteral("Save export preset"), &alert);
    heading->setFont(Fonts::p(13, FontWeight::bold));
    col->addWidget(heading);
    auto* name = new QLineEdit(&alert);
    name->setPlaceholderText(QStringLiteral("Name"));
    name->setMinimumWidth(260);
    col->addWidget(name);
    auto* buttons = new QDialogButtonBox(&alert);
    // As the default button it also answers the Enter key, so a name can be typed and saved
    // without the mouse.
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    col->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &alert, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &alert, &QDialog::reject);
    if (alert.exec() == QDialog::Accepted) savePreset(name->text());
}

// Saves the whole list of outputs, not just the selected one, and passes the name on as typed,
// even when empty.
void ExportSheet::savePreset(const QString& name) { export_calls::saveExportPreset(model_, name.toStdString(), outputs_); }

void ExportSheet::exportNow() {
    if (outputs_.empty()) return;
    // Copies, because the queued call below runs after accept(), when the sheet and its members
    // may be gone.
    const std::vector<QUrl> urls = request_.urls;
    const std::vector<ExportOutput> outputs = outputs_;
    const std::string title = exportJobTitle(urls);
    // With several outputs the first one's options are remembered, and the next sheet's single
    // output opens with them.
    export_calls::saveDefaultExportOptions(core_calls::defaults(model_), outputs_.front().options);
    accept();
    // After the sheet has gone, so the folder panel does not open over it.
    ModelHandle model(model_);
    // The timer belongs to the model's object and not to the sheet, so closing the sheet does not
    // cancel the call. The handle is tested when the timer fires, in case the model went away in
    // between.
    QTimer::singleShot(0, core_calls::object(model_), [model, urls, outputs, title] {
        if (model) export_calls::enqueueExport(*model, urls, outputs, title, std::nullopt);
    });
}

void ExportSheet::refreshRows() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < outputs_.size(); ++i) {
        // Rows use the clip wording only when every file is a clip: 3 clips of 3 do, 2 of 3 do
        // not, and an empty request does not either.
        const bool clips = videos_ >= 1 && videos_ == int(request_.urls.size());
        auto* row = new OutputRow(int(i), outputs_[i], int(i) == selected_, outputs_.size() >= 2, clips, this);
        row->clicked = [this, i] { selectOutput(int(i)); };
        if (row->remove) connect(row->remove, &QToolButton::clicked, this, [this, i] {
            // The row goes with the list it is rebuilt from: after this turn of the loop.
            QTimer::singleShot(0, this, [this, i] { removeOutput(int(i)); });
        });
        rows_->addWidget(row);
    }
    // Title and state depend on the number of outputs and on their subfolders, so they are set
    // again with every rebuild of the rows.
    export_->setText(exportButtonTitle(request_.urls.size(), outputs_));
    export_->setEnabled(!outputs_.empty());
}

void ExportSheet::refreshForm() {
    // A preset without outputs leaves nothing to select. The form is then hidden, and current() is
    // not called with an index outside the list.
    const bool any = selected_ >= 0 && selected_ < int(outputs_.size());
    formHolder_->setVisible(any);
    if (!any) return;
    const ExportOutput& o = current();
    const ExportOptions& op = o.options;
    // Setting a slider sends valueChanged, which would call edit() and so this method again, and
    // would store the slider's rounded value over the exact one: a quality of 0.8333 would turn
    // into 0.833. The blockers last until the method returns, so a control added to the form
    // belongs in this list too.
    const std::vector<QObject*> quiet{format_, space_, video_, size_, quality_, sharpen_, amount_, hdr_, stops_,
                                      naming_, subfolder_, watermark_, markText_, corner_, markSize_, opacity_};
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    for (QObject* w : quiet) blocks.push_back(std::make_unique<QSignalBlocker>(w));
    format_->setCurrentIndex(int(op.format));
    space_->setCurrentIndex(int(op.colorSpace));
    video_->setCurrentIndex(int(op.videoCodec));
    int size = -1;  // a long edge of none of the sizes shows no choice
    for (std::size_t i = 0; i < exportSizes.size(); ++i)
        if (exportSizes[i].longEdge == op.longEdge) size = int(i);
    size_->setCurrentIndex(size);
    // The slider takes thousandths and the label shows hundredths: 0.92 gives 920 and "92".
    quality_->setValue(int(std::lround(op.quality * 1000)));
    qualityValue_->setText(QString::number(std::llround(op.quality * 100)));
    const OutputSharpen sharpen = op.sharpenFor.value_or(OutputSharpen::off);
    sharpen_->setCurrentIndex(int(sharpen));
    amount_->setSelected(int(op.sharpenAmount.value_or(SharpenAmount::standard)));
    hdr_->setChecked(op.hdr.value_or(false));
    const double stops = op.hdrStops.value_or(2.0);
    // Comparing exactly works because 1, 1.5 and 2 have exact floating-point values. Any other
    // number of stops shows no choice, and no value at all counts as 2.
    stops_->setCurrentIndex(stops == 1.0 ? 0 : stops == 1.5 ? 1 : stops == 2.0 ? 2 : -1);
    // The text is set only when it differs, because setText() moves the cursor to the end. Typing
    // in the middle of a name calls this method at each key and would otherwise lose its place.
    if (naming_->text().toStdString() != o.naming) naming_->setText(QString::fromStdString(o.naming));
    if (subfolder_->text().toStdString() != o.subfolder) subfolder_->setText(QString::fromStdString(o.subfolder));
    watermark_->setChecked(o.watermark.enabled);
    if (markText_->text().toStdString() != o.watermark.text) markText_->setText(QString::fromStdString(o.watermark.text));
    // A corner outside 0 to 3 is shown as the nearest one, while the output keeps its own number
    // until a corner is picked.
    corner_->setCurrentIndex(std::clamp(o.watermark.corner, 0, 3));
    markSize_->setValue(int(std::lround(o.watermark.size * 10)));
    opacity_->setValue(int(std::lround(o.watermark.opacity * 100)));

    // The row is looked up by its widget, so rows can be added or moved in buildForm() without
    // changing a number here.
    auto show = [this](const char* label, bool on) {
        int row = -1;
        QFormLayout::ItemRole role;
        form_->getWidgetPosition(control(QString::fromUtf8(label)), &row, &role);
        if (row >= 0) form_->setRowVisible(row, on);
    };
    const bool hdrFormat = canBeHDR(op.format);
    // Clips alone: what only a still photo's file takes (its format and quality, a gain map,
    // sharpening, a watermark, the metadata written into it) would be a promise the clip's
    // export does not keep; a clip takes its codec, size, name and subfolder.
    const bool stills = videos_ < int(request_.urls.size()) || request_.urls.empty();
    // With 2 clips among 3 files the rows for stills and the Video row all show; with 3 clips of 3
    // only the Video row does. An empty request counts as stills. Size, File name, its tokens and
    // Subfolder are not switched here and so stay visible.
    show("Format", stills);
    show("Colour space", stills);
    show("Video", videos_ >= 1);
    show("Quality", stills && op.format != ExportFormat::tiff);
    show("Sharpen for", stills);
    show("Amount", stills && sharpen != OutputSharpen::off);
    show("HDR (gain map)", stills && hdrFormat);
    // Needs all three: a still in the request, a format that can hold HDR, and HDR switched on.
    // Changing the format hides the row but leaves the stored HDR choice, which shows again when
    // the format allows it.
    show("Brightest highlights", stills && hdrFormat && op.hdr.value_or(false));
    show("Watermark", stills);
    // The trailing space in "Size " picks the watermark's row; without it the export's own Size
    // would vanish along with the watermark.
    for (const char* mark : {"Text", "Corner", "Size ", "Opacity"}) show(mark, stills && o.watermark.enabled);
    show("metadata", stills);
}

}  // namespace k58
