#pragma once
// The look stress test's sheet: a folder of test photos (or the open ones), Run, and a grid
// of the photos with what the look broke on each.
#include "ui/controls/sheet.h"
#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "library/photo_item.h"
#include "looks/stress_test.h"

namespace k58 {

class ModelState;
struct StressResult;  // model/looks_model.h

// The photos a run would test: the open photos without their virtual copies, or the folder's
// photos; movies left out; at most 60, spread evenly.
std::vector<QUrl> stressTestURLs(const std::vector<PhotoItem>& open, const std::vector<QUrl>* folderPhotos);
// The results as the grid shows them: most issues first, judging order kept among equals.
std::vector<StressResult> stressDisplayOrder(const std::vector<StressResult>& results);
// How many results hold an issue of each kind, in issue order (zero counts included).
std::vector<std::pair<StressIssue, int>> stressIssueCounts(const std::vector<StressResult>& results);
// A photo the look could not be tried on: it did not read, so it has no picture.
bool stressUnreadable(const StressResult& result);
// Results with no issue, photos that did not read left out.
int stressFineCount(const std::vector<StressResult>& results);
int stressUnreadableCount(const std::vector<StressResult>& results);
// "2 photos couldn’t be read".
std::string stressUnreadableLabel(int count);
// "Blows highlights: 2 photos", "…: 1 photo".
std::string stressCountHelp(StressIssue issue, int count);
// "12 photos from “Tests”", "3 photos from this folder".
std::string stressCountLabel(std::size_t count, const std::optional<std::filesystem::path>& folder);

class StressTestSheet : public Sheet {
    Q_OBJECT
public:
    explicit StressTestSheet(ModelState& model, QWidget* parent = nullptr);

    void setFolder(const std::filesystem::path& folder);
    std::vector<QUrl> urls() const;
    QPushButton* runButton() const { return run_; }
    QLabel* countLabel() const { return count_; }
    QLabel* title() const { return title_; }
    // The tiles in display order, by file name.
    std::vector<QString> tileNames() const;
    // A double-click on the tile of a result.
    void openResult(const QUrl& url);

private:
    void refresh();
    void refreshResults();

    ModelState& model_;
    std::optional<std::filesystem::path> folder_;
    std::vector<QUrl> folderPhotos_;
    QLabel* title_;
    QLabel* count_;
    QPushButton* run_;
    QPushButton* stop_;
    QProgressBar* progress_;
    QWidget* summary_;
    QHBoxLayout* summaryRow_;
    QScrollArea* scroll_;
    QWidget* gridHost_;
    QGridLayout* grid_;
    QLabel* hint_;
    std::vector<QString> tileNames_;
};

}  // namespace k58
