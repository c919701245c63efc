#pragma once
// "Sets": the saved studio sets, one shown and edited at a time (its picture, name, client,
// camera settings, look and light notes), the open photo's setup saved as a new set, a set's
// edit put onto photos, its reference frame opened, a set deleted. Every change is written to
// the set store at once.
#include <functional>
#include <optional>
#include <string>

#include "ui/controls/sheet.h"

#include "platform/uuid.h"

class QListWidget;
class QStackedWidget;

namespace k58 {

class ModelState;
struct StudioSet;

// The list row's second line: the client and the set's date (abbreviated, no time), each
// only when there, joined by " · ".
std::string setRowSubtitle(const StudioSet& set);
// The detail's camera line, or "No camera settings".
std::string setCameraLine(const StudioSet& set);
// Whether "Open Reference Frame" is offered: the set names a reference file that exists.
bool setHasReference(const StudioSet& set);

class SetsSheet : public Sheet {
    Q_OBJECT
public:
    SetsSheet(ModelState& model, QWidget* parent = nullptr);

    const std::optional<Uuid>& selected() const { return selected_; }
    void select(const std::optional<Uuid>& id);
    // "Save This Photo's Setup" with the typed name and client.
    void saveFromCurrent();
    // Edits of the selected set, as its fields make them.
    void rename(const std::string& name);
    void deleteSelected();

private:
    void refreshList();
    void refreshDetail();
    void edit(const std::function<void(StudioSet&)>& change);
    void choosePicture();

    ModelState& model_;
    std::optional<Uuid> selected_;
    bool filling_ = false;
    QListWidget* list_ = nullptr;
    QLineEdit* newName_ = nullptr;
    QLineEdit* newClient_ = nullptr;
    QPushButton* save_ = nullptr;
    QStackedWidget* right_ = nullptr;
    QWidget* picture_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* client_ = nullptr;
    QLabel* camera_ = nullptr;
    QLabel* lookLine_ = nullptr;
    QPushButton* useCurrent_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* use_ = nullptr;
    QPushButton* openReference_ = nullptr;
};

}  // namespace k58
