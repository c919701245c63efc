#pragma once
// The bar across the top of the main window: the library toggle, the title, the workspace
// switcher, the open photo's file information and the status pills between two equal
// spaces, and the editor's tools at the right (undo, redo, history, zoom, presets, crop,
// compare, the shooting overlay, export and the further export menu). It holds no state:
// every item shows the model and every action calls it.
#include <QWidget>

#include <functional>

#include "model/model_row_fwd.h"

namespace k58 {

class ExportsIndicator;
class FileInfo;
class GlassButton;
class GlassSegmented;
class MenuHost;
class MenuPill;
class StatusPills;
class WorkspaceSwitch;

class Header : public QWidget {
    Q_OBJECT
public:
    // The places of the row. The header fills all but the overlay menu's (which waits for the
    // shooting overlay); setting a place replaces what it holds.
    enum class Slot { workspaceSwitch, statusPills, presets, overlayMenu, exportMore, count };

    explicit Header(ModelState& model, QWidget* parent = nullptr);
    void setSlot(Slot slot, QWidget* view);
    QWidget* slot(Slot slot) const;
    // What the export button does; without one (no export sheet in this build) it is disabled.
    void setExportAvailable(bool available);
    // The history popover's content, made each time it opens.
    void setHistoryContent(std::function<QWidget*(QWidget* parent)> make);
    // The export queue popover's content, made each time it opens.
    void setQueueContent(std::function<QWidget*(QWidget* parent)> make);
    // What the header's menus need besides the model: the window's host (sharing) and which
    // sheets are in this build.
    void setMenuContext(MenuHost* host, std::function<bool(ModelRow)> hasSheet);

    GlassButton* libraryToggle() const { return library_; }
    GlassButton* undoButton() const { return undo_; }
    GlassButton* redoButton() const { return redo_; }
    GlassButton* historyButton() const { return history_; }
    GlassSegmented* zoomControl() const { return zoom_; }
    GlassButton* cropButton() const { return crop_; }
    GlassButton* compareButton() const { return compare_; }
    GlassButton* exportButton() const { return export_; }
    FileInfo* fileInfo() const { return fileInfo_; }
    MenuPill* presetsMenu() const { return presets_; }
    MenuPill* exportMoreMenu() const { return exportMore_; }
    ExportsIndicator* exportsIndicator() const { return exports_; }
    WorkspaceSwitch* workspaceSwitch() const { return workspaces_; }
    StatusPills* statusPills() const { return pills_; }
    // Whether the tools are in the bar (a library with photos).
    bool toolsShown() const;

protected:
    void changeEvent(QEvent*) override;
    bool event(QEvent* e) override;

private:
    void refresh();
    void fitToWidth();
    void refreshIcons();
    void showHistory(bool on);

    ModelState& model_;
    GlassButton* library_;
    QWidget* title_;
    FileInfo* fileInfo_;
    std::vector<QWidget*> tools_;
    GlassButton *undo_, *redo_, *history_, *crop_, *compare_, *export_;
    QWidget* divider_;
    GlassSegmented* zoom_;
    MenuPill *presets_, *exportMore_;
    ExportsIndicator* exports_;
    WorkspaceSwitch* workspaces_;
    StatusPills* pills_;
    MenuHost* host_ = nullptr;
    std::function<bool(ModelRow)> hasSheet_;
    QWidget* slots_[int(Slot::count)] = {};
    QWidget* holders_[int(Slot::count)] = {};
    QWidget* historyPopup_ = nullptr;
    std::function<QWidget*(QWidget*)> historyContent_;
    bool exportAvailable_ = false;
};

}  // namespace k58
