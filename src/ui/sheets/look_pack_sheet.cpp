/*
 * Collects the looks and options for a look pack, then starts the build and follows it to its end.
 * The controls write into o_ and chosen_, and refresh() derives from them, from the model and from
 * building_ what is visible and enabled. make() asks for a folder, stores the options and starts
 * the build, whose callbacks arrive at progressed() and ended(). While a build runs, closing the
 * sheet turns into a request to stop, and ended() brings the controls back. The stop handle in
 * stop_ is kept for the length of the build.
 */
#include "ui/sheets/look_pack_sheet.h"

#include "colour/camera_match.h"
#include "colour/look.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_selection.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/model_row_type.h"
#include "model/packs_model.h"
#include "model/looks_model.h"
#include "model/snapshots_calls.h"
#include "platform/defaults_store.h"
#include "ui/commands/commands.h"
#include "ui/controls/fonts.h"
#include "ui/controls/window_rules.h"
#include "ui/sheets/look_sheet_rules.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace k58 {

namespace {

QLabel* headingLookPackSheet(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::p(12, FontWeight::semibold));
    return l;
}

QLineEdit* fieldLookPackSheet(const QString& placeholder, const std::string& text, QWidget* parent) {
    auto* f = new QLineEdit(QString::fromStdString(text), parent);
    f->setPlaceholderText(placeholder);
    // The placeholder disappears once the field has text, so the tooltip repeats it to say what
    // the field is.
    f->setToolTip(placeholder);
    return f;
}

}  // namespace

// Starts from the options stored by an earlier build. Edits change o_ alone until make() saves it,
// so cancelling leaves the stored options as they were.
LookPackSheet::LookPackSheet(ModelState& model, QWidget* parent)
    : Sheet(parent), model_(model), o_(PackOptions::load(core_calls::defaults(model))) {
    setObjectName("lookPackSheet");
    // Wider than the 640 the layout was drawn for: the desktop fonts run wider.
    auto* col = column(QStringLiteral("Make a look pack"), 700,
                       QStringLiteral("Everything a buyer needs, in one folder: each look for Lightroom, Photoshop, "
                                      "Capture One and video apps, before/after previews on your photos, a cover, "
                                      "promo images, a readme and a licence."));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(headingLookPackSheet(QStringLiteral("Looks"), this));
    const QString saveLookKeys = commandKeys("look.save");
    // The brackets are left out when the command has no shortcut.
    const QString saveFirst = saveLookKeys.isEmpty() ? QStringLiteral("Save a look first.")
                                                     : QStringLiteral("Save a look first (%1).").arg(saveLookKeys);
    hint_ = caption(saveFirst + QStringLiteral(" Packs are made from your own looks."), 12, this);
    left->addWidget(hint_);
    auto* scroll = new QScrollArea(this);
    scroll->setFixedSize(230, 150);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* listHolder = new QWidget(scroll);
    lookList_ = new QVBoxLayout(listHolder);
    lookList_->setSpacing(4);
    lookList_->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(listHolder);
    left->addWidget(scroll);
    previews_ = caption(QString(), 11, this);
    previews_->setFixedWidth(230);
    left->addWidget(previews_);
    left->addStretch(1);
    columns->addLayout(left);

    auto* right = new QVBoxLayout;
    right->setSpacing(8);
    name_ = fieldLookPackSheet(QStringLiteral("Pack name"), o_.name, this);
    right->addWidget(name_);
    auto* versionRow = new QHBoxLayout;
    auto* version = fieldLookPackSheet(QStringLiteral("Version"), o_.version, this);
    version->setFixedWidth(70);
    auto* author = fieldLookPackSheet(QStringLiteral("Your name or brand"), o_.author, this);
    versionRow->addWidget(version);
    versionRow->addWidget(author, 1);
    right->addLayout(versionRow);
    auto* website = fieldLookPackSheet(QStringLiteral("Website (optional)"), o_.website, this);
    right->addWidget(website);
    auto* licenceRow = new QHBoxLayout;
    licenceRow->addWidget(new QLabel(QStringLiteral("Licence"), this));
    licencePicker_ = new QComboBox(this);
    // The row number is cast to and from PackOptions::Licence, so the order here must follow the
    // numbering of that enum.
    licencePicker_->addItems({QStringLiteral("Personal use"), QStringLiteral("Personal and client work"),
                              QStringLiteral("My own licence")});
    licencePicker_->setCurrentIndex(int(o_.licence));
    licenceRow->addWidget(licencePicker_, 1);
    right->addLayout(licenceRow);
    licence_ = new QPlainTextEdit(QString::fromStdString(o_.customLicence), this);
    licence_->setFont(Fonts::p(11));
    licence_->setFixedHeight(60);
    right->addWidget(licence_);
    // The name calls refresh() because Make Pack depends on it; the version, author and website
    // fields affect no other control.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& t) { o_.name = t.toStdString(); refresh(); });
    connect(version, &QLineEdit::textChanged, this, [this](const QString& t) { o_.version = t.toStdString(); });
    connect(author, &QLineEdit::textChanged, this, [this](const QString& t) { o_.author = t.toStdString(); });
    connect(website, &QLineEdit::textChanged, this, [this](const QString& t) { o_.website = t.toStdString(); });
    connect(licencePicker_, &QComboBox::activated, this, [this](int i) {
        o_.licence = PackOptions::Licence(i);
        refresh();
    });
    connect(licence_, &QPlainTextEdit::textChanged, this, [this] { o_.customLicence = licence_->toPlainText().toStdString(); });

    // Adds a heading and a two-column block of tick boxes to the right side, and returns the boxes
    // in the order given. A box with a member pointer is tied straight to that option; one with a
    // null pointer is left for the caller to connect.
    auto grid = [&](const QString& title, std::initializer_list<std::tuple<const char*, bool PackOptions::*, const char*>> boxes) {
        auto* h = headingLookPackSheet(title, this);
        h->setContentsMargins(0, 4, 0, 0);
        right->addWidget(h);
        auto* g = new QGridLayout;
        g->setHorizontalSpacing(14);
        g->setVerticalSpacing(4);
        int i = 0;
        std::vector<QCheckBox*> made;
        for (const auto& [text, member, help] : boxes) {
            auto* box = new QCheckBox(QString::fromUtf8(text), this);
            box->setFont(Fonts::p(12));
            if (help) box->setToolTip(QString::fromUtf8(help));
            if (member) {
                // Set before the connection is made, so the first state doesn't count as a change.
                box->setChecked(o_.*member);
                // The handler outlives this lambda, so it takes the member pointer by value and
                // reaches o_ through the sheet.
                connect(box, &QCheckBox::toggled, this, [this, member = member](bool on) { o_.*member = on; });
            }
            // Fills row by row: the third box, i = 2, goes to row 1, column 0.
            g->addWidget(box, i / 2, i % 2);
            made.push_back(box);
            ++i;
        }
        right->addLayout(g);
        return made;
    };
    // Qt reads a single "&" in a button's text as a shortcut mark, so "&&" is what shows one.
    auto formats = grid(QStringLiteral("Formats"),
                        {{"Lightroom && Camera Raw", &PackOptions::lightroom, nullptr},
                         {".cube LUTs", &PackOptions::cube, nullptr},
                         {"Capture One styles", &PackOptions::captureOne,
                          "Capture One can't load LUTs: these are close matches built from its own tools"},
                         {"Resolve DCTL", &PackOptions::dctl, nullptr},
                         {"Log video LUTs", &PackOptions::videoLog, "S-Log3, Apple Log and V-Log straight to Rec.709 with the look"},
                         {"Camera-matched versions", nullptr, nullptr}});
    // Relies on the camera-matched box being the last entry above; a format added after it would
    // be picked up here instead.
    matched_ = formats.back();
    // Listens to clicked, not toggled, so that refresh() can clear the box while no camera is
    // matched and the user's wish stays in o_.cameraMatched.
    connect(matched_, &QCheckBox::clicked, this, [this](bool on) { o_.cameraMatched = on; });
    grid(QStringLiteral("Extras"), {{"Before/after previews", &PackOptions::previews, nullptr},
                                    {"Instagram carousel", &PackOptions::promo, nullptr},
                                    {"Slider video (MP4)", &PackOptions::sliderVideo, nullptr},
                                    {"Zip it", &PackOptions::zip, nullptr}});
    right->addStretch(1);
    columns->addLayout(right, 1);
    col->addLayout(columns);

    bar_ = new QProgressBar(this);
    // Progress arrives as a fraction and is shown in thousandths, so 0.25 becomes 250.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(Fonts::p(11.5));
    col->addWidget(bar_);
    col->addWidget(status_);

    cancel_ = footer().cancel();
    make_ = footer().primary(QStringLiteral("Make Pack\u2026"));
    connect(make_, &QPushButton::clicked, this, &LookPackSheet::make);

    fillLooks();
    namespace P = core;
    // The selection feeds the previews line and the camera match list decides whether matched_ can
    // be used, so refresh() has to run when they change.
    watchModel(model_, this, {P::photos, P::selection, snapshots_calls::cameraMatchListRow()}, [this] { refresh(); });
}

// Asks a running build to stop when the sheet goes away. Its callbacks hold a QPointer and do
// nothing once the sheet is gone.
LookPackSheet::~LookPackSheet() {
    if (stop_) stop_->request_stop();
}

// Adds one box for each of the user's looks, ticked according to packPreselection(). It appends to
// the list without emptying it, so it is meant to run once, from the constructor.
void LookPackSheet::fillLooks() {
    const auto own = core_calls::packsModel(model_).ownLooks();
    const auto pre = packPreselection(own, core_calls::looksModel(model_).packPreselect(), core_calls::setting::lookID(model_), chosen_);
    chosen_ = pre.chosen;
    // A preselection serves one opening of the sheet; left in place, it would be applied again the
    // next time.
    if (pre.preselectUsed) core_calls::looksModel(model_).setPackPreselect(std::nullopt);
    for (const Look& l : own) {
        auto* box = new QCheckBox(QString::fromStdString(l.name + "  v" + l.version), lookList_->parentWidget());
        box->setFont(Fonts::p(12.5));
        box->setChecked(chosen_.count(l.id) != 0);
        // The box remembers the look's id, which is what chosen_ holds and what make() compares.
        // refresh() follows because Make Pack depends on the choice.
        connect(box, &QCheckBox::toggled, this, [this, id = l.id](bool on) {
            if (on) chosen_.insert(id);
            else chosen_.erase(id);
            refresh();
        });
        lookList_->addWidget(box);
    }
    lookList_->addStretch(1);
    hint_->setVisible(own.empty());
}

void LookPackSheet::refresh() {
    previews_->setText(QString::fromStdString(packPreviewsLine(core_calls::packsModel(model_).packSamples().size(), core_calls::selection(model_).size())));
    const auto& matches = snapshots_calls::cameraMatchList(model_);
    // Needs at least one matched camera, and is locked during a build.
    matched_->setEnabled(!matches.empty() && !building_);
    {
        // Keeps the box's signals quiet until the end of this block, so drawing the state can't be
        // taken for a change by the user. With the wish stored but no camera matched, the box
        // shows clear and o_.cameraMatched stays true.
        QSignalBlocker quiet(matched_);
        matched_->setChecked(o_.cameraMatched && !matches.empty());
    }
    std::string help;
    // Joins the camera names with commas, putting one before each name except the first.
    for (const auto& m : matches) help += (help.empty() ? "" : ", ") + m.camera;
    matched_->setToolTip(QString::fromStdString(matches.empty() ? "Match a camera first (Look \u203A Match Cameras\u2026)"
                                                                : "Extra versions for " + help));
    licence_->setVisible(o_.licence == PackOptions::Licence::custom);
    bar_->setVisible(building_);
    status_->setVisible(building_);
    cancel_->setText(building_ ? QStringLiteral("Stop") : QStringLiteral("Cancel"));
    // The same condition as the guard at the top of make(); keep the two alike.
    make_->setEnabled(!building_ && packCanMake(chosen_, o_.name));
}

void LookPackSheet::make() {
    if (building_ || !packCanMake(chosen_, o_.name)) return;
    const auto folder =
        folderPanel()(this, QString::fromStdString("Choose where to put \u201C" + o_.name + "\u201D"), QStringLiteral("Make Pack Here"));
    // No folder chosen: nothing is saved or started, and the sheet stays as it was.
    if (!folder) return;
    o_.save(core_calls::defaults(model_));
    std::vector<Look> looks;
    // Goes through the user's looks instead of chosen_, so the pack follows the order of the list
    // rather than the order of ticking, and an id without a look drops out.
    for (const Look& l : core_calls::packsModel(model_).ownLooks())
        if (chosen_.count(l.id)) looks.push_back(l);
    // Set before buildPack() is called, because progressed() ignores reports that arrive while it
    // is false.
    building_ = true;
    bar_->setValue(0);
    status_->setText(QStringLiteral("Starting"));
    refresh();
    QPointer<LookPackSheet> self(this);
    // The handle returned here is what reject() and the destructor use to ask for a stop.
    stop_ = core_calls::packsModel(model_).buildPack(
        looks, o_, *folder,
        [self](double fraction, const std::string& status) {
            if (self) self->progressed(fraction, status);
        },
        [self](const PackOutcome& outcome) {
            if (self) self->ended(outcome.ok);
        });
}

void LookPackSheet::progressed(double fraction, const std::string& status) {
    // Drops a report that arrives after ended(), which would otherwise change the hidden bar and
    // status.
    if (!building_) return;
    // The clamp holds the bar within its range when a fraction falls outside 0 to 1: 1.2 shows as
    // 1000.
    bar_->setValue(int(std::clamp(fraction, 0.0, 1.0) * 1000));
    status_->setText(QString::fromStdString(status));
}

void LookPackSheet::ended(bool ok) {
    building_ = false;
    stop_.reset();
    // reject() disables this button while a stop is pending, so it has to be given back here
    // however the build ended.
    cancel_->setEnabled(true);
    refresh();
    // A build that failed or was stopped leaves the sheet open with its choices, ready for another
    // try.
    if (ok) accept();
}

// Qt sends Escape here too. During a build the sheet stays open and asks for a stop; ended() later
// clears building_, and the next call closes the sheet.
void LookPackSheet::reject() {
    if (building_) {
        if (stop_) stop_->request_stop();
        status_->setText(QStringLiteral("Stopping\u2026"));
        // Shows that the stop was noted and prevents further clicks until ended() runs.
        cancel_->setEnabled(false);
        return;
    }
    cancel_->setEnabled(true);
    Sheet::reject();
}

}  // namespace k58
