/*
 * Runs a look over many photos through the looks model and shows where it breaks. The free
 * functions choose the photos and sort, count and word the results without touching a widget; the
 * sheet turns their output into a summary row and a grid of tiles. Progress, settings and photo
 * changes go through refresh(), which updates just the title, count, buttons and bar. New results
 * go through refreshResults(), which rebuilds summary and grid and calls refresh() on the way. The
 * photos come from a chosen folder if there is one, otherwise from those open in the model.
 */
#include "ui/sheets/stress_test_sheet.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/looks_model.h"
#include "model/photos_model.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "edit/photo_url.h"
#include "library/photo_library.h"
#include "model/core_calls_photos.h"
#include "model/model_row_type.h"
#include "platform/video.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/icons.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

const QColor orangeStressTestSheet(0xFF, 0x9F, 0x0A);
const QColor greenStressTestSheet(0x34, 0xC7, 0x59);

bool isMovie(const QUrl& url) { return Video::isVideo(url.toLocalFile().toStdString()); }

// The picture of one tile: the photo with the look filling a 1.4 : 1 box, and in its corner
// the orange badge of what broke or a green tick.
class StressTile : public QWidget {
public:
    // The tile keeps its own copy of the result, so it can repaint after the model's results have
    // changed.
    StressTile(const StressResult& result, std::function<void()> open, QWidget* parent)
        : QWidget(parent), result_(result), open_(std::move(open)) {
        setMinimumWidth(10);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Without this flag a layout wouldn't ask heightForWidth(), and the tile would lose its
        // shape as its column widens; at 280 wide it is 200 high.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return int(w / 1.4); }
    QSize sizeHint() const override { return {150, int(150 / 1.4)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, width(), width() / 1.4);
        paintPictureBox(p, box, result_.thumb, true);
        // An unreadable photo can have an empty issue list too, so it must leave before the next
        // test or it would get the green tick.
        if (stressUnreadable(result_)) return;
        if (result_.issues.empty()) {
            const QPixmap tick = symbolIcon("checkmark.circle.fill", greenStressTestSheet).pixmap(16, 16);
            p.drawPixmap(QPointF(box.right() - 5 - 16, 5), tick);
            return;
        }
        const int icon = 11, gap = 3;
        const int n = int(result_.issues.size());
        // The badge grows leftwards from a fixed right edge, with 6 of padding at both ends. Two
        // issues make it 12 + 2 * 11 + 3 = 37 wide and 17 high.
        const QRectF badge(box.right() - 5 - (12 + n * icon + (n - 1) * gap), 5, 12 + n * icon + (n - 1) * gap, icon + 6);
        p.setPen(Qt::NoPen);
        p.setBrush(orangeStressTestSheet);
        p.drawRoundedRect(badge, 7, 7);
        double x = badge.left() + 6;
        for (const auto& [issue, text] : result_.issues) {
            p.drawPixmap(QPointF(x, badge.top() + 3), symbolIcon(symbol(issue), Qt::black).pixmap(icon, icon));
            x += icon + gap;
        }
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        if (open_) open_();
    }

private:
    StressResult result_;
    std::function<void()> open_;
};

}  // namespace

// A null folderPhotos means no folder was chosen and the open photos are used. A folder without
// photos is a different case: it gives an empty list and doesn't fall back to the open ones.
// Movies are left out either way, and among open photos those with a copy number other than 0 are
// skipped too.
std::vector<QUrl> stressTestURLs(const std::vector<PhotoItem>& open, const std::vector<QUrl>* folderPhotos) {
    std::vector<QUrl> urls;
    if (folderPhotos) {
        for (const QUrl& u : *folderPhotos)
            if (!isMovie(u)) urls.push_back(u);
    } else {
        for (const PhotoItem& item : open)
            if (copyNumber(item.url) == 0 && !isMovie(item.url)) urls.push_back(item.url);
    }
    return StressTest::spread(urls, StressTest::maxPhotos);
}

// A missing thumbnail is the one sign that a photo couldn't be read; sorting, counting and
// painting all rely on this test.
bool stressUnreadable(const StressResult& result) { return result.thumb.isNull(); }

std::vector<StressResult> stressDisplayOrder(const std::vector<StressResult>& results) {
    std::vector<StressResult> out = results;
    // Photos that did not read come last: the look was not tried on them.
    std::stable_sort(out.begin(), out.end(), [](const StressResult& a, const StressResult& b) {
        // Reached when exactly one of the two is unreadable: a goes first if that one is b.
        // Otherwise the photo with more issues leads, and the stable sort keeps ties in the order
        // they came. Readable photos with 0, 2 and 1 issues plus an unreadable one come out as 2,
        // 1, 0, unreadable.
        if (stressUnreadable(a) != stressUnreadable(b)) return stressUnreadable(b);
        return a.issues.size() > b.issues.size();
    });
    return out;
}

// Counts photos, not findings: a photo with two findings of one issue adds 1 to it, while a photo
// with two different issues adds 1 to both, so the counts can add up to more than the number of
// photos. Issues nobody had stay in the result with 0, and the caller skips them.
std::vector<std::pair<StressIssue, int>> stressIssueCounts(const std::vector<StressResult>& results) {
    std::vector<std::pair<StressIssue, int>> out;
    for (StressIssue issue : allStressIssues) {
        int count = 0;
        for (const auto& r : results)
            if (std::any_of(r.issues.begin(), r.issues.end(), [issue](const StressFinding& f) { return f.first == issue; }))
                ++count;
        out.emplace_back(issue, count);
    }
    return out;
}

// The test for readable photos matters, since an unreadable one with no issues would otherwise
// count as fine.
int stressFineCount(const std::vector<StressResult>& results) {
    return int(std::count_if(results.begin(), results.end(),
                             [](const StressResult& r) { return !stressUnreadable(r) && r.issues.empty(); }));
}

int stressUnreadableCount(const std::vector<StressResult>& results) {
    return int(std::count_if(results.begin(), results.end(), [](const StressResult& r) { return stressUnreadable(r); }));
}

std::string stressUnreadableLabel(int count) {
    return std::to_string(count) + (count == 1 ? " photo" : " photos") + " couldn\u2019t be read";
}

std::string stressCountHelp(StressIssue issue, int count) {
    return std::string(title(issue)) + ": " + std::to_string(count) + " photo" + (count == 1 ? "" : "s");
}

std::string stressCountLabel(std::size_t count, const std::optional<std::filesystem::path>& folder) {
    if (folder) return std::to_string(count) + " photos from \u201C" + folder->filename().string() + "\u201D";
    return std::to_string(count) + " photos from this folder";
}

StressTestSheet::StressTestSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setWindowModality(Qt::WindowModal);
    auto* col = column(QStringLiteral("Stress test"), 720);
    col->setSpacing(12);
    // Relies on column() having put the title label first in the layout; if another widget came
    // first, the cast would give null and the next line would fail.
    title_ = qobject_cast<QLabel*>(col->itemAt(0)->widget());
    // The title will contain the look's name, which must appear as typed even if it looks like
    // markup.
    title_->setTextFormat(Qt::PlainText);
    col->addWidget(caption(QStringLiteral("Your buyers will use this look on photos you never saw. It\u2019s tried on "
                                          "many different photos, each with its own light and white balance, and every "
                                          "photo where it breaks is flagged."),
                           12, this));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    count_ = plainLabel({}, this);
    count_->setFont(Fonts::p(12.5, FontWeight::medium));
    row->addWidget(count_);
    auto* choose = new QPushButton(QStringLiteral("Choose a Folder of Test Photos\u2026"), this);
    choose->setFont(Fonts::p(11));
    row->addWidget(choose);
    row->addStretch(1);
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    row->addWidget(stop_);
    run_ = new QPushButton(QStringLiteral("Run"), this);
    row->addWidget(run_);
    col->addLayout(row);
    progress_ = new QProgressBar(this);
    // The model reports progress as a fraction, which refresh() scales to whole steps: 0.25
    // becomes 250.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    col->addWidget(progress_);

    summary_ = new QWidget(this);
    summaryRow_ = rowLayout(summary_, {0, 0, 0, 0}, 14);
    col->addWidget(summary_);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setMinimumHeight(260);
    scroll_->setMaximumHeight(420);
    // Created without a parent because setWidget() below hands it to the scroll area.
    gridHost_ = new QWidget;
    grid_ = new QGridLayout(gridHost_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(10);
    grid_->setVerticalSpacing(12);
    scroll_->setWidget(gridHost_);
    col->addWidget(scroll_);

    hint_ = caption(QStringLiteral("Double-click a photo to open it."), 11, this);
    hint_->setWordWrap(false);
    footer().lead(hint_);
    footer().done();

    connect(choose, &QPushButton::clicked, this, [this] {
        if (auto folder = folderPanel()(this,
                                        QStringLiteral("A folder of varied photos (people, skies, night, bright and dark "
                                                       "scenes) to try looks on"),
                                        QStringLiteral("Choose")))
            setFolder(*folder);
    });
    // The photos are gathered at the click, so the run uses the folder or open photos of that
    // moment.
    connect(run_, &QPushButton::clicked, this, [this] { core_calls::looksModel(model_).runStressTest(urls()); });
    connect(stop_, &QPushButton::clicked, this, [this] { core_calls::looksModel(model_).stopStressTest(); });
    auto& binder = ModelBinder::of(model_);
    binder.watch(this, LooksProp::stressRunning, [this] { refresh(); });
    // Kept apart from the progress watcher, so the tiles aren't torn down and rebuilt each time
    // the bar moves.
    binder.watch(this, LooksProp::stressResults, [this] { refreshResults(); });
    binder.watch(this, core::settings, [this] { refresh(); });
    binder.watch(this, core::photos, [this] { refresh(); });
}

// The folder is read once, here; photos added to it later are not seen until it is chosen again.
// The explicit refresh() is needed because the folder belongs to the sheet and no model change
// announces it.
void StressTestSheet::setFolder(const std::filesystem::path& folder) {
    folder_ = folder;
    folderPhotos_.clear();
    for (const PhotoItem& item : PhotoLibrary::photos(folder)) folderPhotos_.push_back(item.url);
    refresh();
}

std::vector<QUrl> StressTestSheet::urls() const {
    return stressTestURLs(core_calls::photos(model_), folder_ ? &folderPhotos_ : nullptr);
}

std::vector<QString> StressTestSheet::tileNames() const { return tileNames_; }

void StressTestSheet::openResult(const QUrl& url) {
    // Only a photo that is open in the model can be selected. A result from a test folder that
    // isn't among them finds no match, and the sheet stays open with nothing changed.
    const auto& photos = core_calls::photos(model_);
    for (std::size_t i = 0; i < photos.size(); ++i)
        if (photos[i].url == url) {
            // The sheet closes before the selection changes, and the loop ends right after, so the
            // reference to the model's photos isn't used once select() has run.
            accept();
            core_calls::photosModel(model_).select(int(i));
            return;
        }
}

void StressTestSheet::refresh() {
    const auto look = core_calls::looksModel(model_).lookUnderTest();
    title_->setText(QString::fromStdString("Stress test: " + (look ? look->name : std::string("this look"))));
    const auto list = urls();
    count_->setText(QString::fromStdString(stressCountLabel(list.size(), folder_)));
    const bool running = core_calls::looksModel(model_).stressRunning().has_value();
    run_->setText(core_calls::looksModel(model_).stressResults().empty() ? QStringLiteral("Run") : QStringLiteral("Run Again"));
    // Run needs at least one photo and no test in progress.
    run_->setEnabled(!running && !list.empty());
    stop_->setVisible(running);
    progress_->setVisible(running);
    // The clamp keeps a fraction outside 0 to 1 within the bar's range, and lround() rounds to the
    // nearest step, so 0.4567 shows as 457. The value is read only while running, as the optional
    // is empty otherwise.
    if (running) progress_->setValue(int(std::lround(std::clamp(*core_calls::looksModel(model_).stressRunning(), 0.0, 1.0) * 1000)));
}

void StressTestSheet::refreshResults() {
    const auto& results = core_calls::looksModel(model_).stressResults();
    // Taking an item out of a layout leaves its widget alive, so both are deleted. The closing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = summaryRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    while (QLayoutItem* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    tileNames_.clear();
    const bool any = !results.empty();
    summary_->setVisible(any);
    scroll_->setVisible(any);
    hint_->setVisible(any);
    // Needed here too, because the button's text, Run or Run Again, depends on whether there are
    // results.
    refresh();
    if (!any) {
        adjustSize();
        return;
    }
    const auto labelled = [this](const char* symbolName, const QColor& c, const QString& text) {
        auto* cell = new QWidget(summary_);
        auto* line = rowLayout(cell, {0, 0, 0, 0}, 4);
        auto* icon = new QLabel(cell);
        icon->setPixmap(symbolIcon(symbolName, c).pixmap(14, 14));
        auto* text_ = plainLabel(text, cell);
        text_->setFont(Fonts::p(12.5, FontWeight::semibold));
        // Just the green cell colours its text to match the icon; the issue counts and the
        // unreadable warning keep the label's own colour.
        if (c == greenStressTestSheet) setTextColour(text_, greenStressTestSheet);
        line->addWidget(icon);
        line->addWidget(text_);
        summaryRow_->addWidget(cell);
        return cell;
    };
    // The total includes unreadable photos: 10 results with 5 fine, 3 flagged and 2 unreadable
    // read "5 of 10 fine".
    labelled("checkmark.circle.fill", greenStressTestSheet,
             QString::fromStdString(std::to_string(stressFineCount(results)) + " of " + std::to_string(results.size()) +
                                    " fine"));
    for (const auto& [issue, count] : stressIssueCounts(results)) {
        if (count == 0) continue;
        QWidget* cell = labelled(symbol(issue), palette().color(QPalette::WindowText), QString::number(count));
        cell->setToolTip(QString::fromStdString(stressCountHelp(issue, count)));
    }
    if (const int unreadable = stressUnreadableCount(results); unreadable > 0)
        labelled("exclamationmark.triangle.fill", orangeStressTestSheet, QString::fromStdString(stressUnreadableLabel(unreadable)));
    summaryRow_->addStretch(1);

    int i = 0;
    for (const StressResult& r : stressDisplayOrder(results)) {
        auto* cell = new QWidget(gridHost_);
        auto* stack = columnLayout(cell, {0, 0, 0, 0}, 4);
        // Copied for the lambda, because r points into the temporary sorted vector, which is gone
        // when this loop ends and long before a double click.
        const QUrl url = r.url;
        stack->addWidget(new StressTile(r, [this, url] { openResult(url); }, cell));
        auto* name = plainLabel(url.fileName(), cell);
        name->setFont(Fonts::p(10.5, FontWeight::medium));
        stack->addWidget(name);
        if (stressUnreadable(r)) {
            auto* line = plainLabel(QStringLiteral("Couldn\u2019t be read, so the look wasn\u2019t tried on it"), cell);
            line->setFont(Fonts::p(10));
            line->setWordWrap(true);
            setTextColour(line, orangeStressTestSheet);
            stack->addWidget(line);
        }
        for (const auto& [issue, text] : r.issues) {
            auto* line = plainLabel(QString::fromStdString(std::string(k58::title(issue)) + ": " + text), cell);
            line->setFont(Fonts::p(10));
            line->setWordWrap(true);
            // Limits the description to the height of two lines; wrapped text beyond that is cut
            // off.
            line->setMaximumHeight(2 * line->fontMetrics().lineSpacing());
            setTextColour(line, orangeStressTestSheet);
            stack->addWidget(line);
        }
        // Spare height goes below the text, so pictures in one grid row line up at the top even
        // when their issue lists differ in length.
        stack->addStretch(1);
        // Fills rows of four from the left: the sixth result, i = 5, lands in row 1, column 1. The
        // names are recorded in the same display order.
        grid_->addWidget(cell, i / 4, i % 4);
        tileNames_.push_back(url.fileName());
        ++i;
    }
    // Equal stretch shares the width evenly, so long file names or issue texts don't claim a
    // larger part of the spare room.
    for (int c = 0; c < 4; ++c) grid_->setColumnStretch(c, 1);
    adjustSize();
}

}  // namespace k58
