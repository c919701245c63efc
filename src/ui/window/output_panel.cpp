#include "ui/window/output_panel.h"
#include "model/looks_calls.h"
#include "model/model_row_type.h"
#include "model/projects_model.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection.h"
#include "model/core_ids_messages.h"
#include "model/core_ids_photos.h"
#include "model/export_calls.h"

#include "export/export_preset.h"
#include "ui/commands/commands.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/card.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/wrap_layouts.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"
#include "ui/window/file_info.h"
#include "ui/controls/window_rules.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/plain_tip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace k58 {

QString outputHeaderText(std::size_t photos, std::size_t selected) {
    if (selected < 2) return QStringLiteral("This photo, or all %1 in the strip").arg(photos);
    return QStringLiteral("%1 selected photos").arg(selected);
}

QString presetRunHelp(std::size_t n, const std::string& preset) {
    return QStringLiteral("Export %1 photo%2 with \u201C%3\u201D")
        .arg(n)
        .arg(n == 1 ? "" : "s")
        .arg(QString::fromStdString(preset));
}

namespace {

namespace P = core;


}  // namespace

OutputPanel::OutputPanel(ModelState& model, std::function<MenuContext()> context, QWidget* parent)
    : QScrollArea(parent), model_(model), context_(std::move(context)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(this);
    auto* column = columnLayout(page, {14, 14, 14, 14}, 12);
    header_ = new QLabel(page);
    header_->setTextFormat(Qt::PlainText);
    header_->setFont(Fonts::p(11.5));
    header_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(header_);

    // Each button runs a registry command, under the panel's own title for it where it has one
    // (else the command's button title).
    struct Row {
        const char* command;
        QString title;
        QString help;
        std::function<bool(const ModelState&)> when;  // besides what the command needs; none: always
    };
    auto group = [this](TitledCard* card, std::vector<Row> rows) {
        auto* holder = new QWidget(card);
        auto* flow = new FlowLayout(6, holder);
        for (Row& r : rows) {
            const Command* c = &command(r.command);
            const QString title = r.title.isEmpty() ? menuText(c->buttonTitle.empty() ? c->title : c->buttonTitle) : r.title;
            auto* b = new GlassButton(title, ButtonLook::glass, holder);
            b->setCompact(true);
            b->setObjectName(QString::fromUtf8(r.command));
            if (!r.help.isEmpty()) b->setToolTip(r.help);
            auto enabled = [c, when = std::move(r.when)](const MenuContext& here) {
                return here.offers(*c) && c->action && (!when || when(here.model));
            };
            connect(b, &QAbstractButton::clicked, this, [this, c, enabled] {
                const MenuContext here = context_();
                if (enabled(here)) c->action(here.state());
            });
            flow->addWidget(b);
            buttons_.emplace_back(b, enabled);
        }
        card->body->addWidget(holder);
        return holder;
    };

    auto* exports = new TitledCard(QStringLiteral("Export"), "square.and.arrow.up", page);
    group(exports, {{"file.export", {}, {}, {}},
                    {"file.exportSelected", QStringLiteral("Export Selected\u2026"), {},
                     [](const ModelState& m) { return core_calls::selection(m).size() >= 2; }}});
    presetRows_ = new QWidget(exports);
    presetColumn_ = columnLayout(presetRows_, {0, 0, 0, 0}, 6);
    exports->body->addWidget(presetRows_);
    column->addWidget(exports);

    auto* retail = new TitledCard(QStringLiteral("Retailers and cutouts"), "bag", page);
    group(retail, {{"studio.retail", QStringLiteral("For Retailers\u2026"),
                    QStringLiteral("Every retailer's size and padding in one pass"), {}},
                   {"file.cutouts", QStringLiteral("Cutouts\u2026"), QStringLiteral("Transparent PNGs of the product, shadow kept"), {}}});
    column->addWidget(retail);

    auto* client = new TitledCard(QStringLiteral("Client"), "person.crop.rectangle", page);
    group(client, {{"file.deliver", {}, {}, {}},
                   {"file.pasteClientPicks", {}, {}, {}},
                   {"file.contactSheet", {}, {}, {}},
                   {"file.webGallery", QStringLiteral("Web Gallery\u2026"), {}, {}},
                   {"file.print", {}, {}, {}}});
    column->addWidget(client);

    auto* apps = new TitledCard(QStringLiteral("Other apps"), "app.connected.to.app.below.fill", page);
    group(apps, {{"look.addToLightroom", {}, {},
                  [](const ModelState& m) { return core_calls::menuFlags(m).lookExportable; }},
                 {"look.addAllToLightroom", QStringLiteral("All My Looks"), {}, {}},
                 {"studio.cameraLUTs", QStringLiteral("Cameras and Monitors\u2026"), {}, {}},
                 {"look.videoLUTs", QStringLiteral("Video LUTs\u2026"), {}, {}},
                 {"look.pack", {}, {}, [](const ModelState& m) {
                      return std::any_of(looks_calls::looks(m).begin(), looks_calls::looks(m).end(), [](const Look& l) { return l.isMine; });
                  }}});
    column->addWidget(apps);

    auto* share = new TitledCard(QStringLiteral("Share"), "person.2", page);
    group(share, {{"file.share", {}, {}, {}},
                  {"studio.shareProject", {}, {}, {}}});
    // Below them, only while a shared project is open.
    projectRow_ = group(share, {{"studio.project", QStringLiteral("Project: Changes and Comments\u2026"), {}, {}}});
    column->addWidget(share);
    column->addStretch(1);
    setWidget(page);

    watchModel(model_, this, {export_calls::exportPresetsRow()}, [this] { rebuildPresets(); });
    watchModel(model_, this, {P::selection, P::photos, looks_calls::looksRow(), P::hasPhoto, P::menuFlags, ProjectsProp::project}, [this] { refresh(); });
}

void OutputPanel::showEvent(QShowEvent* e) {
    QScrollArea::showEvent(e);
    refresh();  // the sheets of this build are known by now
}

GlassButton* OutputPanel::button(const QString& title) const {
    for (const auto& [b, enabled] : buttons_)
        if (b->text() == title) return b;
    return nullptr;
}

void OutputPanel::rebuildPresets() {
    for (GlassButton* b : runs_) b->parentWidget()->deleteLater();
    runs_.clear();
    for (const ExportPreset& preset : export_calls::exportPresets(model_)) {
        auto* row = new QWidget(presetRows_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new QLabel(QString::fromStdString(preset.name), row);
        name->setTextFormat(Qt::PlainText);
        name->setFont(Fonts::p(12, FontWeight::semibold));
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(name);
        QStringList summaries;
        for (const ExportOutput& o : preset.outputs) summaries << QString::fromStdString(o.summary());
        // Each output on a line of its own, wrapped where the column is narrow: the whole of it,
        // never shortened.
        auto* summary = new QLabel(summaries.join(QStringLiteral("\n")), row);
        summary->setTextFormat(Qt::PlainText);
        summary->setFont(Fonts::p(10));
        summary->setWordWrap(true);
        summary->setObjectName(QStringLiteral("presetSummary"));
        themeText(summary, ThemeColour::dim);
        texts->addWidget(summary);
        line->addLayout(texts, 1);
        auto* run = new GlassButton(QStringLiteral("Run"), ButtonLook::glass, row);
        run->setCompact(true);
        const Uuid id = preset.id;
        connect(run, &QAbstractButton::clicked, this, [this, id] {
            for (const ExportPreset& p : export_calls::exportPresets(model_))
                if (p.id == id) export_calls::enqueueExport(model_, actionTargets(model_), p.outputs, p.name, std::nullopt);
        });
        line->addWidget(run);
        presetColumn_->addWidget(row);
        runs_.push_back(run);
    }
    presetRows_->setVisible(!runs_.empty());
    refresh();
}

void OutputPanel::refresh() {
    header_->setText(outputHeaderText(core_calls::photos(model_).size(), core_calls::selection(model_).size()));
    projectRow_->setVisible(core_calls::projectsModel(model_).project() != nullptr);
    MenuContext c = context_();
    for (const auto& [b, enabled] : buttons_) b->setEnabled(enabled(c));
    const std::size_t targets = actionTargetCount(model_);
    const auto& presets = export_calls::exportPresets(model_);
    for (std::size_t i = 0; i < runs_.size() && i < presets.size(); ++i) {
        runs_[i]->setToolTip(plainTip(presetRunHelp(targets, presets[i].name)));
        // The queue asks the window where the files go; without that question nothing could start.
        runs_[i]->setEnabled(bool(export_calls::chooseExportDestination(model_)));
    }
}

}  // namespace k58
