#pragma once
// The window's export jobs, newest first, each with its progress and outcome, and for a
// finished job that wrote files the buttons that show them and copy them for sharing. It
// changes nothing but through the model; the header shows it in its popover.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <vector>

#include "export/export_job.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace k58 {

class ModelState;

// "3 of 10" while running, "2 failed" or "Done" when finished.
QString jobStatus(const ExportJob& job);

class ExportQueueView : public QWidget {
    Q_OBJECT
public:
    explicit ExportQueueView(ModelState& model, QWidget* parent = nullptr);
    QPushButton* clearButton() const { return clear_; }
    // The job blocks' titles, top to bottom.
    QStringList shownTitles() const;

    // Where the file buttons send their files (the first 50 to show, the first 100 to copy).
    std::function<void(const std::vector<std::filesystem::path>&)> reveal;
    std::function<void(const std::vector<std::filesystem::path>&)> share;

private:
    void refresh();
    ModelState& model_;
    QPushButton* clear_;
    QLabel* empty_;
    QVBoxLayout* jobs_;
};

}  // namespace k58
