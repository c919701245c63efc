#pragma once
// The "Export for retailers" sheet: every retailer preset with a tick box, how many photos go,
// the preset editor for new, copied and edited presets, and the export into a chosen folder.
#include <set>
#include <string>
#include <vector>

#include "ui/controls/sheet.h"
#include <QUrl>

#include "platform/uuid.h"

namespace k58 {

class ModelState;
class RetailerSpecEditor;
struct RetailerSpec;

// A preset's summary as its row shows it: the same text, its file-name template kept in one
// piece when the line wraps.
QString summaryForDisplay(const std::string& summary);

class RetailSheet : public Sheet {
    Q_OBJECT
public:
    RetailSheet(ModelState& model, QWidget* parent = nullptr);

    const std::set<Uuid>& chosen() const { return chosen_; }
    void setTicked(const Uuid& id, bool on);
    std::vector<QUrl> targets() const;
    // The editor over this sheet: on a copy of a built-in preset, the user's own or a new one.
    void editSpec(const RetailerSpec& spec);
    RetailerSpecEditor* editor() const { return editor_; }
    // What the editor's two buttons do to the list.
    void saved(const RetailerSpec& spec);
    void deleted(const RetailerSpec& spec);
    // Asks for the folder and starts the export.
    void exportNow();
    QPushButton* exportButton() const { return export_; }
    QLabel* countLabel() const { return count_; }

private:
    void rebuildRows();
    void refresh();

    ModelState& model_;
    std::set<Uuid> chosen_;
    RetailerSpecEditor* editor_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace k58
