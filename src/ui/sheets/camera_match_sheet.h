#pragma once
// Matching a second camera to the main one: photo pairs of the same scenes picked in two
// columns, the match learnt from them, and the stored matches listed and removable.
#include <functional>
#include <string>
#include <vector>

#include "ui/controls/sheet.h"
#include <QUrl>

class QTreeView;

namespace k58 {

class ModelState;
struct CameraMatch;
class CameraMatchRows;

// "Body A → Body B" and "difference 4.2 → 0.8" of one stored match.
std::string cameraMatchRowTitle(const CameraMatch& match);
std::string cameraMatchRowDifference(const CameraMatch& match);
// Whether Match can start: photos to match, as many as reference photos, and no learning.
bool cameraMatchCanStart(std::size_t toMatch, std::size_t reference, bool learning);

class CameraMatchSheet : public Sheet {
    Q_OBJECT
public:
    CameraMatchSheet(ModelState& model, QWidget* parent = nullptr);

    // The files the "Add Photos…" buttons ask for; the desktop's file dialog unless replaced.
    static std::function<std::vector<QUrl>(QWidget* parent)>& photoPanel();

    void add(bool toMatchColumn, const std::vector<QUrl>& urls);
    void remove(bool toMatchColumn, const QUrl& url);
    const std::vector<QUrl>& toMatch() const { return toMatch_; }
    const std::vector<QUrl>& reference() const { return reference_; }
    // The stored matches' rows, and Remove of one of them (as a click on its row and Remove).
    int matchRowCount() const;
    void removeMatchAt(int row);

private:
    void refresh();
    void refreshColumn(QVBoxLayout* rows, bool toMatchColumn);
    void refreshMatches();

    ModelState& model_;
    std::vector<QUrl> toMatch_, reference_;
    QVBoxLayout* referenceRows_ = nullptr;
    QVBoxLayout* toMatchRows_ = nullptr;
    QWidget* matchesBox_ = nullptr;
    CameraMatchRows* matchRows_ = nullptr;
    QTreeView* matchList_ = nullptr;
    QPushButton* removeMatch_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* working_ = nullptr;
    QPushButton* match_ = nullptr;
};

}  // namespace k58
