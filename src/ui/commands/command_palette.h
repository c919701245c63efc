#pragma once
// The command palette: a frameless popup over the window, a search field over the list of
// matching entries, as wide as its longest entry. Arrows move the selection, Return or a
// click runs the entry: the palette closes first and the entry runs 0.15 s later. A disabled
// entry does nothing and leaves the palette open; Escape or a click outside closes it.
#include <QDialog>

#include <functional>
#include <vector>

#include "ui/commands/palette_items.h"

class QLineEdit;
class QLabel;
class QScrollArea;

#include "platform/tasks.h"

namespace k58 {

class ModelState;
class PaletteList;

class CommandPalette : public QDialog {
    Q_OBJECT
public:
    using Source = std::function<std::vector<PaletteItem>()>;
    CommandPalette(Source source, QWidget* parent = nullptr);
    static constexpr int minimumWidth = 560;
    // The most rows a search shows (an empty query shows 12).
    static constexpr int maxRows = 14;

    const std::vector<PaletteItem>& results() const { return results_; }
    int selected() const { return selected_; }
    QLineEdit* field() const { return field_; }
    // Runs the selected entry, 0.15 s after the palette has closed; false when it is
    // disabled or nothing is selected.
    bool runSelected();
    // The scheduler that waits out that delay (the application's unless set).
    void setScheduler(Scheduler& scheduler) { scheduler_ = &scheduler; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void recompute(bool resetSelection);

    Source source_;
    Scheduler* scheduler_ = &Scheduler::application();
    QLineEdit* field_ = nullptr;
    PaletteList* list_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* empty_ = nullptr;
    std::vector<PaletteItem> results_;
    int selected_ = 0;
    friend class PaletteList;
};

}  // namespace k58
