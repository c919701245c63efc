/*
 * Draws the model's export jobs as a stack of blocks and rebuilds the whole stack whenever the
 * jobs row changes. refresh() deletes the old blocks and makes new ones from the list, so no block
 * has to be kept in step with its job. The Stop and Clear buttons call the model, and the file
 * buttons go through the two replaceable functions reveal and share. What a button needs later,
 * the job's id or its files, is copied when the block is built.
 */
#include "ui/sheets/export_queue_view.h"

#include "model/export_calls.h"
#include "model/model_row_type.h"
#include "platform/file_url.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/window_rules.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace k58 {

namespace fs = std::filesystem;

// The order of the tests decides. An unfinished job shows its count even when it was cancelled,
// for example "3 of 10", and a finished one with failures reads "2 failed" whether or not it was
// also stopped.
QString jobStatus(const ExportJob& job) {
    if (!job.finished) return QStringLiteral("%1 of %2").arg(job.done).arg(job.total);
    if (!job.failed.empty()) return QStringLiteral("%1 failed").arg(job.failed.size());
    if (job.cancelled) return QStringLiteral("Stopped");
    return QStringLiteral("Done");
}

namespace {

// The count is capped at the list's length: 50 of 8 files gives all 8, and an empty list gives an
// empty one.
std::vector<fs::path> firstOf(const std::vector<fs::path>& files, std::size_t n) {
    return {files.begin(), files.begin() + std::ptrdiff_t(std::min(n, files.size()))};
}

// Linux has no sharing picker: the files go on the clipboard as a file list, which mail,
// chat and file-manager windows take with a paste.
void copyFiles(const std::vector<fs::path>& files) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const fs::path& f : files) urls << urlOfPath(f);
    data->setUrls(urls);
    // The clipboard takes ownership of the data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace

ExportQueueView::ExportQueueView(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(300);
    auto* col = columnLayout(this, {12, 12, 12, 12}, 8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Exports"), this);
    title->setFont(Fonts::p(13, FontWeight::bold));
    header->addWidget(title);
    header->addStretch(1);
    clear_ = new QPushButton(QStringLiteral("Clear finished"), this);
    clear_->setFont(Fonts::p(11));
    header->addWidget(clear_);
    col->addLayout(header);
    empty_ = caption(QStringLiteral("Nothing exported yet."), 12, this);
    col->addWidget(empty_);
    jobs_ = new QVBoxLayout;
    jobs_->setSpacing(8);
    col->addLayout(jobs_);
    col->addStretch(1);
    connect(clear_, &QPushButton::clicked, this, [this] { export_calls::clearFinishedExports(model_); });
    // Both functions are public members given their usual work here, and a caller may replace
    // them. The model's own function can be unset, in which case the click does nothing.
    reveal = [this](const std::vector<fs::path>& files) {
        if (export_calls::revealFiles(model_)) export_calls::revealFiles(model_)(files);
    };
    share = [](const std::vector<fs::path>& files) { copyFiles(files); };
    watchModel(model_, this, {export_calls::exportJobsRow()}, [this] { refresh(); });
    refresh();
}

QStringList ExportQueueView::shownTitles() const {
    QStringList out;
    // The titles are read back from the laid-out blocks, through the property refresh() puts on
    // each, so they tell what is really shown and in which order.
    for (int i = 0; i < jobs_->count(); ++i)
        if (QWidget* block = jobs_->itemAt(i)->widget()) out << block->property("jobTitle").toString();
    return out;
}

void ExportQueueView::refresh() {
    const std::vector<ExportJob>& jobs = export_calls::exportJobs(model_);
    clear_->setVisible(std::any_of(jobs.begin(), jobs.end(), [](const ExportJob& j) { return j.finished; }));
    empty_->setVisible(jobs.empty());
    // takeAt() gives up the layout item but leaves its widget alive, so both are deleted. The
    // block takes its labels, buttons and their connections with it.
    while (QLayoutItem* item = jobs_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The list is walked from its end, which puts the last job in it at the top.
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
        const ExportJob& job = *it;
        auto* block = new QWidget(this);
        block->setProperty("jobTitle", QString::fromStdString(job.title));
        auto* b = columnLayout(block, {0, 0, 0, 0}, 4);
        auto* top = new QHBoxLayout;
        auto* name = new QLabel(QString::fromStdString(job.title), block);
        // Titles, and the lines below, hold file names and messages; as plain text a "<" in them
        // is shown and not read as markup.
        name->setTextFormat(Qt::PlainText);
        name->setFont(Fonts::p(12, FontWeight::semibold));
        top->addWidget(name, 1);
        auto* status = new QLabel(jobStatus(job), block);
        status->setFont(Fonts::mono(11));
        makeSecondary(status);
        top->addWidget(status);
        // A cancelled job can stay unfinished for a while; its button is already gone then, so it
        // cannot be stopped twice.
        if (!job.finished && !job.cancelled) {
            // A long clip can be stopped; what it was writing is not left behind.
            auto* stop = new QPushButton(QStringLiteral("Stop"), block);
            stop->setObjectName("stopExport");
            stop->setFlat(true);
            stop->setFont(Fonts::p(11));
            stop->setToolTip(QStringLiteral("Stops this export; files it finished stay, the one it was writing is not kept"));
            // The id is captured and not the job, because the reference points into the model's
            // list, which may have changed by the time of the click.
            connect(stop, &QPushButton::clicked, this, [this, id = job.id] { export_calls::cancelExport(model_, id); });
            top->addWidget(stop);
        }
        b->addLayout(top);
        // Each failed photo by name, with why.
        for (std::size_t i = 0; i < job.failed.size(); ++i) {
            std::string line = job.failed[i];
            // Reasons belong to failures by position, and their list may be shorter. "a.jpg" with
            // the reason "disk full" reads "a.jpg: disk full"; without one the name stands alone.
            if (i < job.reasons.size() && !job.reasons[i].empty()) line += ": " + job.reasons[i];
            auto* failure = caption(QString::fromStdString(line), 11, block);
            failure->setTextFormat(Qt::PlainText);
            failure->setWordWrap(true);
            b->addWidget(failure);
        }
        // What a finished output lacks (frames a clip could not give).
        for (const std::string& said : job.notes) {
            auto* note = caption(QString::fromStdString(said), 11, block);
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            b->addWidget(note);
        }
        auto* bar = new QProgressBar(block);
        bar->setTextVisible(false);
        bar->setMaximumHeight(6);
        // A range from 0 to 0 would turn the bar into a moving busy indicator, so a job with a
        // total of 0 gets a range of 1.
        bar->setRange(0, std::max(job.total, 1));
        bar->setValue(job.done);
        b->addWidget(bar);
        // A job that failed in part or was stopped still gets the buttons if it wrote anything.
        if (job.finished && !job.outputs.empty()) {
            auto* buttons = new QHBoxLayout;
            auto* show = new QPushButton(QStringLiteral("Show in File Manager"), block);
            auto* copy = new QPushButton(QStringLiteral("Share\u2026"), block);
            copy->setFlat(true);
            copy->setFont(Fonts::p(11));
            copy->setToolTip(QStringLiteral("Copies the files, to paste into a mail or a chat"));
            buttons->addWidget(show);
            buttons->addWidget(copy);
            buttons->addStretch(1);
            b->addLayout(buttons);
            // A copy for the two handlers, which outlive this loop's reference to the job.
            const std::vector<fs::path> files = job.outputs;
            connect(show, &QPushButton::clicked, this, [this, files] { if (reveal) reveal(firstOf(files, 50)); });
            connect(copy, &QPushButton::clicked, this, [this, files] { if (share) share(firstOf(files, 100)); });
        }
        jobs_->addWidget(block);
    }
    // The view stays 300 wide, so this fits its height to the new blocks.
    adjustSize();
}

}  // namespace k58
