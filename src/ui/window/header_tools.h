#pragma once
// The header's small views: the menu pills (presets, further export), the exports
// indicator with its queue popover, the workspace switch and the status pills. Each reads
// the model and changes it only through its setters and operations.
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/commands/window_menus.h"

class QLabel;
class QMenu;

namespace k58 {

class Spinner;

// A menu button drawn as a pill (rounded 7, the pill colour, lit while `lit`), its menu
// built anew from the items each time it opens.
class MenuPill : public QAbstractButton {
    Q_OBJECT
public:
    MenuPill(const QString& text, const char* symbol, QWidget* parent = nullptr);
    void setItems(std::function<std::vector<MenuItem>()> items, std::function<MenuState()> state);
    void setLit(bool on);
    bool lit() const { return lit_; }
    // The menu as it would open now; the caller owns it.
    QMenu* makeMenu(QWidget* parent) const;
    QSize sizeHint() const override;
    QSize sizeHintFor(const QString& text) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void open();
    const char* symbol_;
    bool lit_ = false;
    std::function<std::vector<MenuItem>()> items_;
    std::function<MenuState()> state_;
};

// "1/3" while some export job is unfinished; none when all have finished.
std::optional<QString> exportsCount(const std::optional<Progress>& active);

// Shown while there are export jobs: a spinner and "done/total" while one runs, a check
// mark once all have finished. Toggles the queue popover (`showingQueue`).
class ExportsIndicator : public QAbstractButton {
    Q_OBJECT
public:
    explicit ExportsIndicator(ModelState& model, QWidget* parent = nullptr);
    // The popover's content, made each time it opens.
    void setQueueContent(std::function<QWidget*(QWidget* parent)> make);
    QLabel* countLabel() const { return count_; }
    Spinner* spinner() const { return spinner_; }
    QLabel* checkMark() const { return check_; }
    QWidget* popup() const { return popup_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void showQueue(bool on);
    ModelState& model_;
    Spinner* spinner_;
    QLabel* count_;
    QLabel* check_;
    QWidget* popup_ = nullptr;
    std::function<QWidget*(QWidget*)> content_;
};

// The titles and help texts of the workspaces, in switch order.
struct WorkspaceEntry {
    Workspace workspace;
    QString title, help;
};
const std::vector<WorkspaceEntry>& workspaceEntries();

// Library, Edit, Lab, Shoot, Output: the chosen one raised. Every click runs the workspace
// setter, also on the workspace already shown.
class WorkspaceSwitch : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceSwitch(ModelState& model, QWidget* parent = nullptr);
    QAbstractButton* button(Workspace w) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    ModelState& model_;
    std::vector<QAbstractButton*> buttons_;
};

// The busy pill's text: the first background job running, or none.
std::optional<QString> busyText(const ModelState& model);

// A clickable pill's symbol and text.
struct PillText {
    const char* symbol;
    QString text;
    // By the symbols' texts: equal literals need not share an address.
    friend bool operator==(const PillText& a, const PillText& b) {
        return std::string_view(a.symbol ? a.symbol : "") == std::string_view(b.symbol ? b.symbol : "") && a.text == b.text;
    }
};
// The camera or folder pill: the tethering camera (its name, or "Camera" without one) and the
// photos in the strip, else the watched folder by name, else none.
struct ShootPillFacts {
    bool tethering = false;
    std::optional<std::string> cameraName;
    std::size_t frames = 0;  // shot since tethering began, not the photos the strip holds
    std::optional<QUrl> watchedFolder;
};
std::optional<PillText> shootPill(const ShootPillFacts& facts);
// The open shared project's name, and " · N new" while collaborators' changes wait.
QString projectPillText(const std::string& name, std::size_t changes);

// What goes on in the background, as small pills: a tethered camera or a watched folder,
// the open shared project, and the work running. Each shows while what it stands for lasts.
class StatusPills : public QWidget {
    Q_OBJECT
public:
    explicit StatusPills(ModelState& model, QWidget* parent = nullptr);
    QAbstractButton* folderPill() const { return folder_; }
    QAbstractButton* projectPill() const { return project_; }
    QWidget* busyPill() const { return busy_; }
    QLabel* busyLabel() const { return busyText_; }

private:
    void refresh();
    ModelState& model_;
    QAbstractButton* folder_;
    QAbstractButton* project_;
    QWidget* busy_;
    QLabel* busyText_;
};

}  // namespace k58
