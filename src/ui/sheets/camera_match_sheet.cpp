/*
 * Collects two lists of photos, has the match model learn a correction from them, and lists the
 * stored matches for removal. add and remove edit toMatch_ or reference_, rebuild that column and
 * then refresh the Match button, whose state depends on both list sizes. Learning and removal go
 * to the match model, and their results come back through two model watches: one drives the
 * spinner and the button, the other reloads the match table. The table is a small item model that
 * holds its own copies of the texts.
 */
#include "ui/sheets/camera_match_sheet.h"

#include "colour/camera_match.h"
#include "edit/photo_url.h"
#include "model/core_calls_current_url.h"
#include "model/match_model.h"
#include "model/model_row_type.h"
#include "model/snapshots_calls.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/window_rules.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QAbstractTableModel>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace k58 {

std::string cameraMatchRowTitle(const CameraMatch& m) { return m.camera + " \u2192 " + m.reference; }

// One decimal each, so errors of 4.23 and 0.78 read as 4.2 and 0.8. snprintf cuts a text longer
// than the buffer instead of writing past it.
std::string cameraMatchRowDifference(const CameraMatch& m) {
    char textCameraMatchSheet[64];
    std::snprintf(textCameraMatchSheet, sizeof textCameraMatchSheet, "difference %.1f \u2192 %.1f", m.errorBefore, m.errorAfter);
    return textCameraMatchSheet;
}

// Two photos against two references can start; three against two cannot, nor can two empty lists,
// although their sizes are equal.
bool cameraMatchCanStart(std::size_t toMatch, std::size_t reference, bool learning) {
    return toMatch > 0 && toMatch == reference && !learning;
}

// Returns a reference to one static function, so assigning to it replaces the dialog for all
// sheets until it is assigned again. A cancelled dialog gives an empty list, which add takes
// without changing anything.
std::function<std::vector<QUrl>(QWidget*)>& CameraMatchSheet::photoPanel() {
    static std::function<std::vector<QUrl>(QWidget*)> panel = [](QWidget* parent) {
        const QStringList files = QFileDialog::getOpenFileNames(
            parent, QStringLiteral("Add Photos"), QString(),
            QStringLiteral("Photos and raw files (*.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.dng *.cr2 *.cr3 *.nef "
                           "*.arw *.raf *.orf *.rw2 *.pef *.srw *.raw *.JPG *.JPEG *.PNG *.TIF *.TIFF *.HEIC *.DNG *.CR2 "
                           "*.CR3 *.NEF *.ARW *.RAF *.ORF *.RW2 *.PEF *.SRW)"));
        std::vector<QUrl> out;
        for (const QString& f : files) out.push_back(QUrl::fromLocalFile(f));
        return out;
    };
    return panel;
}

namespace {

// takeAt passes ownership of the item but not of its widget, so each is disposed of separately.
// The widget goes through deleteLater because the call can come from a click on a button inside
// the very row being cleared.
void clearCameraMatchSheet(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

}  // namespace

// The stored matches as rows of one view: a widget per match would cost megabytes and
// seconds each for a long list.
class CameraMatchRows : public QAbstractTableModel {
public:
    explicit CameraMatchRows(QObject* parent) : QAbstractTableModel(parent) {}
    // Formats the texts once and keeps copies, so the view never reads the caller's vector later.
    // The reset makes the view drop its old indexes and selection.
    void set(const std::vector<CameraMatch>& matches) {
        beginResetModel();
        rows_.clear();
        rows_.reserve(matches.size());
        for (const CameraMatch& m : matches)
            rows_.push_back({m.camera, QString::fromStdString(cameraMatchRowTitle(m)),
                             QString::fromStdString(cameraMatchRowDifference(m))});
        endResetModel();
    }
    // Does no range check: the row must come from a current index. The reference holds only until
    // the next set.
    const std::string& camera(int row) const { return rows_[std::size_t(row)].camera; }
    // Zero below a valid parent keeps the table flat; otherwise the tree view would find children
    // under each row.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    // Column 0 shows the title and column 1 the difference; the tooltip gives the full title on
    // both, for when the first column is elided.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || std::size_t(index.row()) >= rows_.size()) return {};
        const Row& r = rows_[std::size_t(index.row())];
        if (role == Qt::DisplayRole) return index.column() == 0 ? r.title : r.difference;
        if (role == Qt::ToolTipRole) return r.title;
        return {};
    }

private:
    struct Row {
        // Kept beside the title because removal is asked for by camera name, not by the displayed
        // text.
        std::string camera;
        QString title, difference;
    };
    std::vector<Row> rows_;
};

CameraMatchSheet::CameraMatchSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Match cameras"), 600,
                       QStringLiteral("Shoot the same scene with both cameras (a colour chart, or any scene with a "
                                      "range of colours and skin), then pick the pairs. K-58 learns how the second "
                                      "camera differs from your main one and corrects for it before the look, so "
                                      "your looks come out the same on both."));
    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    // Hides the sheet's own column method from here on, so col has to be made first. It returns
    // just the inner rows layout, which refreshColumn can empty while the heading and the add
    // button stay.
    auto column = [this, columns](const QString& title, bool toMatchColumn) {
        auto* box = new QWidget(this);
        auto* v = columnLayout(box, {0, 0, 0, 0}, 6);
        v->addWidget(plainLabel(title, 12, FontWeight::semibold, box));
        auto* rows = new QVBoxLayout;
        rows->setSpacing(4);
        v->addLayout(rows);
        auto* add = new QPushButton(QStringLiteral("Add Photos\u2026"), box);
        add->setFont(Fonts::p(11));
        v->addWidget(add, 0, Qt::AlignLeft);
        v->addStretch(1);
        // this-> is needed, as plain add would name the button declared above.
        connect(add, &QPushButton::clicked, this, [this, toMatchColumn] { this->add(toMatchColumn, photoPanel()(this)); });
        columns->addWidget(box, 1, Qt::AlignTop);
        return rows;
    };
    referenceRows_ = column(QStringLiteral("Your main camera (how it should look)"), false);
    toMatchRows_ = column(QStringLiteral("The camera to match"), true);
    col->addLayout(columns);

    matchesBox_ = new QWidget(this);
    auto* mv = columnLayout(matchesBox_, {0, 0, 0, 0}, 6);
    auto* divider = new QFrame(matchesBox_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    mv->addWidget(divider);
    mv->addWidget(plainLabel(QStringLiteral("Matched cameras"), 12, FontWeight::semibold, matchesBox_));
    matchRows_ = new CameraMatchRows(this);
    matchList_ = new QTreeView(matchesBox_);
    matchList_->setModel(matchRows_);
    matchList_->setRootIsDecorated(false);
    // Lets the view measure one row instead of all of them, which matters for a long list.
    matchList_->setUniformRowHeights(true);
    matchList_->setHeaderHidden(true);
    matchList_->setSelectionMode(QAbstractItemView::SingleSelection);
    matchList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    matchList_->header()->setStretchLastSection(false);
    matchList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    matchList_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    matchList_->setFont(Fonts::p(12));
    mv->addWidget(matchList_);
    removeMatch_ = new QPushButton(QStringLiteral("Remove"), matchesBox_);
    removeMatch_->setFont(Fonts::p(11));
    removeMatch_->setEnabled(false);
    mv->addWidget(removeMatch_, 0, Qt::AlignLeft);
    col->addWidget(matchesBox_);
    // Has to follow setModel, which installs the selection model connected here.
    connect(matchList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { removeMatch_->setEnabled(matchList_->selectionModel()->hasSelection()); });
    connect(removeMatch_, &QPushButton::clicked, this, [this] {
        const QModelIndexList picked = matchList_->selectionModel()->selectedRows();
        if (picked.isEmpty()) return;
        // A copy, not a reference: if the removal leads to refreshMatches before it returns, the
        // string inside the table's rows is already gone.
        const std::string camera = matchRows_->camera(picked.front().row());
        core_calls::matchModel(model_).removeCameraMatch(camera);
    });

    spinner_ = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator with no percentage.
    spinner_->setRange(0, 0);
    spinner_->setFixedSize(60, 8);
    spinner_->setTextVisible(false);
    working_ = plainLabel(QStringLiteral("Lining up and comparing\u2026"), 11.5, FontWeight::regular, this);
    footer().lead(spinner_);
    footer().lead(working_);
    footer().cancel(QStringLiteral("Close"));
    match_ = footer().primary(QStringLiteral("Match"));
    connect(match_, &QPushButton::clicked, this, [this] { core_calls::matchModel(model_).learnCameraMatch(toMatch_, reference_); });
    watchModel(model_, this, {snapshots_calls::matchingCamerasRow()}, [this] { refresh(); });
    watchModel(model_, this, {snapshots_calls::cameraMatchListRow()}, [this] { refreshMatches(); });

    // The open photo is taken as the first one to match. This comes before the refreshes below so
    // that its row and the button state include it.
    if (const auto url = core_calls::currentURL(model_)) toMatch_ = {fileOnly(*url)};
    refreshColumn(referenceRows_, false);
    refreshColumn(toMatchRows_, true);
    refresh();
    refreshMatches();
}

// Appends without looking for duplicates, so a file picked twice gets two rows and counts twice
// towards the equal sizes Match needs.
void CameraMatchSheet::add(bool toMatchColumn, const std::vector<QUrl>& urls) {
    auto& list = toMatchColumn ? toMatch_ : reference_;
    list.insert(list.end(), urls.begin(), urls.end());
    refreshColumn(toMatchColumn ? toMatchRows_ : referenceRows_, toMatchColumn);
    refresh();
}

// Erases all entries equal to url, so a file listed twice loses both rows at one click.
void CameraMatchSheet::remove(bool toMatchColumn, const QUrl& url) {
    auto& list = toMatchColumn ? toMatch_ : reference_;
    std::erase(list, url);
    refreshColumn(toMatchColumn ? toMatchRows_ : referenceRows_, toMatchColumn);
    refresh();
}

void CameraMatchSheet::refreshColumn(QVBoxLayout* rows, bool toMatchColumn) {
    clearCameraMatchSheet(rows);
    for (const QUrl& url : toMatchColumn ? toMatch_ : reference_) {
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* name = plainLabel(url.fileName(), 12, FontWeight::regular, row);
        name->setMinimumWidth(40);
        // The label's preferred width is ignored, so a long file name cannot widen the sheet; the
        // tooltip carries the full path.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setToolTip(url.toLocalFile());
        auto* camera = plainLabel(QString::fromStdString(MatchModel::cameraName(url)), 10.5, FontWeight::regular, row);
        makeSecondary(camera);
        auto* x = new QToolButton(row);
        x->setText(QStringLiteral("\u2715"));
        x->setAutoRaise(true);
        x->setToolTip(QStringLiteral("Remove"));
        h->addWidget(name, 1);
        h->addWidget(camera);
        h->addWidget(x);
        // Captures the URL by value rather than a row number, which would go stale once an earlier
        // row is removed.
        connect(x, &QToolButton::clicked, this, [this, toMatchColumn, url] { remove(toMatchColumn, url); });
        rows->addWidget(row);
    }
}

void CameraMatchSheet::refreshMatches() {
    const auto& matches = snapshots_calls::cameraMatchList(model_);
    matchRows_->set(matches);
    // Needed although selectionChanged also sets this: a model reset clears the selection without
    // emitting that signal.
    removeMatch_->setEnabled(false);
    // Up to eight rows show at once; a longer list scrolls.
    const int row = std::max(matchList_->sizeHintForRow(0), matchList_->fontMetrics().height() + 4);
    // No matches still count as one row, 3 give 3 and 20 give 8. With 20-pixel rows and a frame of
    // 1, three matches make a height of 20 * 3 + 2 + 2 = 64.
    const int shown = int(std::min<std::size_t>(std::max<std::size_t>(matches.size(), 1), 8));
    matchList_->setFixedHeight(row * shown + 2 * matchList_->frameWidth() + 2);
    matchesBox_->setVisible(!matches.empty());
}

int CameraMatchSheet::matchRowCount() const { return matchRows_->rowCount(); }

// The selection must come first: it enables the button through selectionChanged, and click does
// nothing on a disabled button.
void CameraMatchSheet::removeMatchAt(int row) {
    matchList_->selectionModel()->select(matchRows_->index(row, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    removeMatch_->click();
}

// Leaves the photo rows and the match table alone, so a change in the learning state rebuilds no
// widgets.
void CameraMatchSheet::refresh() {
    const bool learning = snapshots_calls::matchingCameras(model_);
    spinner_->setVisible(learning);
    working_->setVisible(learning);
    match_->setEnabled(cameraMatchCanStart(toMatch_.size(), reference_.size(), learning));
}

}  // namespace k58
