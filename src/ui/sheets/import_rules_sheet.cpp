/*
 * Turns each control of a rule's editor into an edit of the model's rule list and keeps one editor
 * on screen per rule. The list in the model is the single source of truth: an editor keeps its
 * rule's id, looks the rule up by it and sends edits through change(), which stores the whole list
 * again. The sheet watches that list, and rebuild() refreshes the editors in place or, when the
 * ids differ, adds and drops some. refresh() copies the model back into the widgets with their
 * signals blocked, so an edit does not set off another. The list is saved on Apply and on closing.
 */
#include "ui/sheets/import_rules_sheet.h"

#include "library/library_filter.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_toast.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/catalogue_model.h"
#include "model/looks_calls.h"
#include "model/import_calls.h"
#include "model/model_row_type.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/window_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace k58 {

// Since separators and signs are dropped before parsing, "3,200" gives 3200 and "-100" gives 100.
// The result is never negative.
std::int64_t isoFromText(const QString& text) {
    QString digits;
    for (QChar c : text)
        if (c.isDigit()) digits += c;
    bool ok = false;
    // The conversion also fails on an empty string, so a cleared field and a number too long for
    // 64 bits both end as 0.
    const qlonglong v = digits.toLongLong(&ok);
    return ok ? std::int64_t(v) : 0;
}

// Zero becomes an empty string so that the field shows its "from" or "to" placeholder.
// isoFromText() turns that back into 0, so the pair round-trips.
QString isoText(std::int64_t value) { return value == 0 ? QString() : QString::number(value); }

std::vector<std::string> keywordsFromText(const QString& text) {
    std::vector<std::string> out;
    // SkipEmptyParts drops the gap in "a,,b" but not a piece made of blanks. " red, , blue sky"
    // therefore still yields three pieces here, and the middle one goes at the length test below,
    // leaving "red" and "blue sky".
    for (const QString& piece : text.split(',', Qt::SkipEmptyParts)) {
        int a = 0, b = int(piece.size());
        while (a < b && (piece[a] == ' ' || piece[a] == '\t')) ++a;
        while (b > a && (piece[b - 1] == ' ' || piece[b - 1] == '\t')) --b;
        // Order, inner spaces and repeated words are kept as typed.
        if (b > a) out.push_back(piece.mid(a, b - a).toStdString());
    }
    return out;
}

namespace {

// The reverse of keywordsFromText() for words without commas or outer blanks: "red" and "blue sky"
// become "red, blue sky", which parses back to the same two.
QString joined(const std::vector<std::string>& words) {
    QStringList list;
    for (const auto& w : words) list << QString::fromStdString(w);
    return list.join(QStringLiteral(", "));
}

QLabel* rowLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::p(11, FontWeight::semibold));
    // The same 40 pixels as the blank widget that starts the editor's last row, so the controls of
    // all three lower rows line up.
    l->setFixedWidth(40);
    return l;
}

QLineEdit* field(const QString& placeholder, int width, QWidget* parent) {
    auto* f = new QLineEdit(parent);
    f->setPlaceholderText(placeholder);
    f->setFixedWidth(width);
    return f;
}

}  // namespace

// Builds the widgets first, then connects them, then fills them through refresh(), so setting the
// ranges and building the lists cannot write anything into the rule.
RuleEditor::RuleEditor(ModelState& model, const Uuid& id, QWidget* parent) : QFrame(parent), model_(model), id_(id) {
    setObjectName("rule");
    setStyleSheet(QStringLiteral("#rule { background: rgba(128,128,128,0.08); border-radius: 10px; }"));
    setFont(Fonts::p(11.5));
    auto* col = columnLayout(this, {10, 10, 10, 10}, 8);

    auto* r1 = new QHBoxLayout;
    enabled_ = new QCheckBox(this);
    summary_ = new QLabel(this);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setFont(Fonts::p(12, FontWeight::semibold));
    remove_ = new QPushButton(this);
    remove_->setFlat(true);
    const QIcon trash = symbolIcon("trash", palette().color(QPalette::WindowText));
    if (!trash.isNull()) remove_->setIcon(trash);
    else remove_->setText(QStringLiteral("Remove"));
    remove_->setToolTip(QStringLiteral("Remove this rule"));
    r1->addWidget(enabled_);
    r1->addWidget(summary_, 1);
    r1->addWidget(remove_);
    col->addLayout(r1);

    auto* r2 = new QHBoxLayout;
    r2->setSpacing(8);
    r2->addWidget(rowLabel(QStringLiteral("When"), this));
    camera_ = field(QStringLiteral("Camera"), 110, this);
    lens_ = field(QStringLiteral("Lens"), 110, this);
    isoMin_ = field(QStringLiteral("from"), 55, this);
    isoMax_ = field(QStringLiteral("to"), 55, this);
    auto* iso = new QLabel(QStringLiteral("ISO"), this);
    iso->setFont(Fonts::p(11));
    kind_ = new QComboBox(this);
    kind_->setFixedWidth(100);
    // The visible text is the label, while the item data holds the raw name. The raw name is what
    // the rule stores and what refresh() searches for, so the two must stay paired by index.
    for (std::size_t i = 0; i < EnumNames<KindFilter>::raw.size(); ++i)
        kind_->addItem(QString::fromUtf8(EnumNames<KindFilter>::label[i]), QString::fromUtf8(EnumNames<KindFilter>::raw[i]));
    for (QWidget* w : std::initializer_list<QWidget*>{camera_, lens_, iso, isoMin_, isoMax_, kind_}) r2->addWidget(w);
    r2->addStretch(1);
    col->addLayout(r2);

    auto* r3 = new QHBoxLayout;
    r3->setSpacing(8);
    r3->addWidget(rowLabel(QStringLiteral("Then"), this));
    noise_ = new QCheckBox(QStringLiteral("Noise"), this);
    noiseSlider_ = new QSlider(Qt::Horizontal, this);
    noiseSlider_->setRange(0, 100);
    noiseSlider_->setFixedWidth(80);
    noiseValue_ = new QLabel(this);
    noiseValue_->setFont(Fonts::mono(11));
    noiseValue_->setFixedWidth(24);
    look_ = new QComboBox(this);
    look_->setFixedWidth(150);
    look_->setToolTip(QStringLiteral("Look"));
    preset_ = new QComboBox(this);
    preset_->setFixedWidth(160);
    preset_->setToolTip(QStringLiteral("Preset"));
    for (QWidget* w : std::initializer_list<QWidget*>{noise_, noiseSlider_, noiseValue_, look_, preset_}) r3->addWidget(w);
    r3->addStretch(1);
    col->addLayout(r3);

    auto* r4 = new QHBoxLayout;
    r4->setSpacing(8);
    auto* gap = new QWidget(this);
    gap->setFixedWidth(40);
    r4->addWidget(gap);
    match_ = new QCheckBox(QStringLiteral("Camera match"), this);
    match_->setToolTip(QStringLiteral("Turn on the camera match for photos from a matched camera"));
    keywords_ = field(QStringLiteral("Keywords, comma separated"), 200, this);
    stars_ = new QSpinBox(this);
    stars_->setRange(0, 5);
    stars_->setPrefix(QStringLiteral("Stars: "));
    for (QWidget* w : std::initializer_list<QWidget*>{match_, keywords_, stars_}) r4->addWidget(w);
    r4->addStretch(1);
    col->addLayout(r4);
    // refresh() casts graphicsEffect() to this type without testing it, so the effect has to be in
    // place before the first refresh() at the end of this constructor.
    setGraphicsEffect(new QGraphicsOpacityEffect(this));

    connect(enabled_, &QCheckBox::clicked, this, [this](bool on) { change([on](ImportRule& r) { r.enabled = on; }); });
    // textEdited fires for the user's typing and not for setText(), so a refresh does not come
    // back as an edit. Capturing t by reference is fine because change() runs the edit before it
    // returns.
    connect(camera_, &QLineEdit::textEdited, this, [this](const QString& t) { change([&](ImportRule& r) { r.camera = t.toStdString(); }); });
    connect(lens_, &QLineEdit::textEdited, this, [this](const QString& t) { change([&](ImportRule& r) { r.lens = t.toStdString(); }); });
    connect(isoMin_, &QLineEdit::textEdited, this, [this](const QString& t) { change([&](ImportRule& r) { r.isoMin = isoFromText(t); }); });
    connect(isoMax_, &QLineEdit::textEdited, this, [this](const QString& t) { change([&](ImportRule& r) { r.isoMax = isoFromText(t); }); });
    connect(kind_, &QComboBox::activated, this, [this](int i) {
        const std::string raw = kind_->itemData(i).toString().toStdString();
        change([&](ImportRule& r) { r.kind = raw; });
    });
    connect(noise_, &QCheckBox::clicked, this, [this](bool on) {
        // Ticking the box starts the rule at 40, the same value refresh() falls back to for the
        // slider. Unticking removes the value altogether, which is different from a noise
        // reduction of 0.
        change([on](ImportRule& r) { r.noiseReduction = on ? std::optional<double>(40) : std::nullopt; });
    });
    // valueChanged also fires when code moves the slider. Without the blocker in refresh(),
    // showing a rule that has no noise reduction would set the slider to 40 and store that in the
    // rule. The stars box has the same signal and needs the same care.
    connect(noiseSlider_, &QSlider::valueChanged, this, [this](int v) { change([v](ImportRule& r) { r.noiseReduction = double(v); }); });
    connect(look_, &QComboBox::activated, this, [this](int i) {
        const QString id = look_->itemData(i).toString();
        // The "No look" entry carries an empty id, which is stored as no look instead of as an
        // empty string.
        change([&](ImportRule& r) { r.lookID = id.isEmpty() ? std::nullopt : std::optional(id.toStdString()); });
    });
    connect(preset_, &QComboBox::activated, this, [this](int i) {
        const std::optional<Uuid> id = Uuid::parse(preset_->itemData(i).toString().toStdString());
        change([&](ImportRule& r) { r.presetID = id; });
    });
    connect(match_, &QCheckBox::clicked, this, [this](bool on) { change([on](ImportRule& r) { r.cameraMatch = on; }); });
    connect(keywords_, &QLineEdit::textEdited, this, [this](const QString& t) { change([&](ImportRule& r) { r.keywords = keywordsFromText(t); }); });
    connect(stars_, &QSpinBox::valueChanged, this, [this](int v) { change([v](ImportRule& r) { r.rating = v; }); });
    refresh();
}

// The pointer leads into the model's own list, so it is good only until that list is next
// replaced. Use it at once and don't keep it across a call to change(). It is null once the rule
// has been removed.
const ImportRule* RuleEditor::rule() const {
    for (const ImportRule& r : import_calls::importRules(model_))
        if (r.id == id_) return &r;
    return nullptr;
}

// Edits a copy of the list and hands the whole copy back, so the model sees one complete
// replacement. Ids and order stay as they were, which lets rebuild() take its short path and leave
// the editors standing. If the rule is gone, no entry is edited.
void RuleEditor::change(const std::function<void(ImportRule&)>& edit) {
    std::vector<ImportRule> rules = import_calls::importRules(model_);
    for (ImportRule& r : rules)
        if (r.id == id_) edit(r);
    import_calls::setImportRules(model_, std::move(rules));
}

void RuleEditor::refresh() {
    const ImportRule* r = rule();
    // The rule can be removed while its editor still exists. The widgets then keep what they last
    // showed.
    if (!r) return;
    // Every control that writes to the rule belongs in this list. A new one left out could store
    // values while it is merely being filled in.
    const std::vector<QObject*> quiet{enabled_, camera_, lens_, isoMin_, isoMax_, kind_, noise_,
                                      noiseSlider_, look_, preset_, match_, keywords_, stars_};
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    // The blockers live in the vector until the function returns, so signals stay off for all the
    // updates below and come back on together.
    for (QObject* o : quiet) blocks.push_back(std::make_unique<QSignalBlocker>(o));
    enabled_->setChecked(r->enabled);
    summary_->setText(QString::fromStdString(r->summary(looks_calls::looks(model_), core_calls::presets(model_))));
    // A field being typed in keeps its text while it still reads as what is stored.
    auto text = [](QLineEdit* f, const QString& shown, bool same) {
        if (!same) f->setText(shown);
    };
    // Each comparison parses the field the same way its edit handler does, so text that differs
    // from the stored form but means the same is left alone, along with the cursor.
    text(camera_, QString::fromStdString(r->camera), camera_->text().toStdString() == r->camera);
    text(lens_, QString::fromStdString(r->lens), lens_->text().toStdString() == r->lens);
    text(isoMin_, isoText(r->isoMin), isoFromText(isoMin_->text()) == r->isoMin);
    text(isoMax_, isoText(r->isoMax), isoFromText(isoMax_->text()) == r->isoMax);
    // This matters most here. After typing "red, " the stored list is just "red". Writing that
    // back would wipe out the comma and space before the next keyword could be started.
    text(keywords_, joined(r->keywords), keywordsFromText(keywords_->text()) == r->keywords);
    kind_->setCurrentIndex(kind_->findData(QString::fromStdString(r->kind)));
    noise_->setChecked(r->noiseReduction.has_value());
    noiseSlider_->setVisible(r->noiseReduction.has_value());
    noiseValue_->setVisible(r->noiseReduction.has_value());
    noiseSlider_->setValue(int(std::lround(r->noiseReduction.value_or(40))));
    noiseValue_->setText(QString::number(int(r->noiseReduction.value_or(40))));

    // Both lists are refilled each time because looks and presets can change while the sheet is
    // open. The choice is then found again by id, not by position.
    look_->clear();
    look_->addItem(QStringLiteral("No look"), QString());
    for (const Look& l : looks_calls::looks(model_)) look_->addItem(QString::fromStdString(l.name), QString::fromStdString(l.id));
    look_->setCurrentIndex(look_->findData(QString::fromStdString(r->lookID.value_or(""))));
    preset_->clear();
    preset_->addItem(QStringLiteral("No preset"), QString());
    for (const EditPreset& p : core_calls::presets(model_)) preset_->addItem(QString::fromStdString(p.name), QString::fromStdString(p.id.text()));
    preset_->setCurrentIndex(preset_->findData(r->presetID ? QString::fromStdString(r->presetID->text()) : QString()));
    match_->setChecked(r->cameraMatch);
    // Clamped while still 64 bits wide, so a large rating cannot wrap when narrowed to int: 9
    // shows as 5 stars. With signals blocked, the stored rating is not altered by being shown.
    stars_->setValue(int(std::clamp<std::int64_t>(r->rating, 0, 5)));
    // A rule that is switched off is dimmed, but its controls stay usable.
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(r->enabled ? 1.0 : 0.55);
}

ImportRulesSheet::ImportRulesSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Import rules"), 640,
                       QStringLiteral("Starting edits chosen by camera, lens or ISO. They're applied as photos come in from a "
                                      "card or a watched folder, in this order (a later rule adds to an earlier one)."));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(200);
    scroll->setMaximumHeight(440);
    auto* inner = new QWidget(scroll);
    auto* innerCol = columnLayout(inner, {0, 0, 0, 0}, 10);
    hint_ = caption(QStringLiteral("No rules yet. Try: ISO 3200 and up \u2192 noise reduction 40."), 12, inner);
    innerCol->addWidget(hint_);
    list_ = new QVBoxLayout;
    list_->setSpacing(10);
    // Nested before rebuild() runs, because rebuild() gets the parent for new editors from
    // list_->parentWidget().
    innerCol->addLayout(list_);
    innerCol->addStretch(1);
    scroll->setWidget(inner);
    col->addWidget(scroll, 1);

    QPushButton* add = footer().leadButton(QStringLiteral("Add a Rule"));
    const QIcon plus = symbolIcon("plus", palette().color(QPalette::ButtonText));
    if (!plus.isNull()) add->setIcon(plus);
    apply_ = footer().leadButton(QStringLiteral("Apply to Selected Photos"));
    footer().done();
    connect(add, &QPushButton::clicked, this, &ImportRulesSheet::addRule);
    connect(apply_, &QPushButton::clicked, this, &ImportRulesSheet::applyToSelected);

    namespace P = core;
    // Looks and presets are watched along with the rules because the editors offer both as choices
    // and name them in the summary line.
    watchModel(model_, this, {import_calls::importRulesRow(), looks_calls::looksRow(), P::presets}, [this] { rebuild(); });
    // Apply depends on which photos would be targeted, so it follows the selection, the current
    // photo and the photo list. It is set once more directly below for the opening state.
    watchModel(model_, this, {P::selection, P::currentIndex, P::photos},
               [this] { apply_->setEnabled(!core_calls::catalogueModel(model_).ratingTargets().empty()); });
    apply_->setEnabled(!core_calls::catalogueModel(model_).ratingTargets().empty());
    rebuild();
    resize(640, 520);
}

// Read from the layout, so the editors come in the order of the rules on screen. Items that are
// not rule editors are passed over.
std::vector<RuleEditor*> ImportRulesSheet::editors() const {
    std::vector<RuleEditor*> out;
    for (int i = 0; i < list_->count(); ++i)
        if (auto* e = qobject_cast<RuleEditor*>(list_->itemAt(i)->widget())) out.push_back(e);
    return out;
}

// Compares the ids in the model with those last laid out. The same ids in the same order mean that
// just the contents changed, which is the usual case while typing.
void ImportRulesSheet::rebuild() {
    std::vector<Uuid> ids;
    for (const ImportRule& r : import_calls::importRules(model_)) ids.push_back(r.id);
    hint_->setVisible(ids.empty());
    if (ids == shown_) {
        for (RuleEditor* e : editors()) e->refresh();
        return;
    }
    // Rules were added or removed: editors of the rules that stay are kept (and their text
    // fields with them), the others go.
    std::map<Uuid, RuleEditor*> kept;
    // Gathered before the layout is emptied, since editors() reads the layout. Deleting the layout
    // items below does not delete the widgets they hold.
    for (RuleEditor* e : editors()) kept[e->id()] = e;
    while (QLayoutItem* item = list_->takeAt(0)) delete item;
    for (const Uuid& id : ids) {
        RuleEditor* e = nullptr;
        if (auto it = kept.find(id); it != kept.end()) {
            e = it->second;
            // Taken out of the map once reused, so whatever is left after the loop has no rule any
            // more. Going from A, B, C to A, C, D reuses A and C, creates D and leaves B to be
            // deleted.
            kept.erase(it);
            e->refresh();
        } else {
            // A new editor fills itself in its constructor, so it needs no refresh() here.
            e = new RuleEditor(model_, id, list_->parentWidget());
            // The id is captured by value because the loop's reference ends with this call.
            // Removing by id also stays right after other rules have been added or removed.
            connect(e->removeButton(), &QPushButton::clicked, this, [this, id] {
                std::vector<ImportRule> rules = import_calls::importRules(model_);
                std::erase_if(rules, [&](const ImportRule& r) { return r.id == id; });
                import_calls::setImportRules(model_, std::move(rules));
            });
        }
        list_->addWidget(e);
    }
    // Deleted later, not at once: this can run from a click on the editor's own Remove button, and
    // that button must outlive its signal.
    for (auto& [id, e] : kept) e->deleteLater();
    shown_ = ids;
}

// The new rule goes to the end of the list, so it is applied after the others. Its editor is
// created by rebuild(), through the watch on the rules.
void ImportRulesSheet::addRule() {
    std::vector<ImportRule> rules = import_calls::importRules(model_);
    rules.emplace_back();
    import_calls::setImportRules(model_, std::move(rules));
}

// Saves first, since edits up to now have gone to the model's list alone. The sheet stays open,
// and the toast tells the result: 0 gives "No rule matched the selected photos", 1 gives "1 photo"
// and 2 gives "2 photos".
void ImportRulesSheet::applyToSelected() {
    import_calls::saveImportRules(model_);
    const int n = import_calls::applyImportRules(model_, core_calls::catalogueModel(model_).ratingTargets());
    core_calls::showToast(model_, n == 0 ? std::string("No rule matched the selected photos")
                            : "Applied the rules to " + std::to_string(n) + " photo" + (n == 1 ? "" : "s"));
}

// Accepting and rejecting a dialog both lead to done(), which makes this the one place to save. It
// comes before the base call, which closes the sheet and may have it deleted.
void ImportRulesSheet::done(int result) {
    // Every way out saves, so closing never loses an edit.
    import_calls::saveImportRules(model_);
    Sheet::done(result);
}

}  // namespace k58
