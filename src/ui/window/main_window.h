#pragma once
// The main window "K-58 Vela": the photo with the look column at its left and the
// inspector at its right (or the one compact column), the dial bank under the photo in the
// dials layout, and the column edges; all laid out from the model's window choices.
#include <QMainWindow>

namespace k58 {

class ModelState;
class BuilderWorkspace;
class CentreArea;
class ColumnEdge;
class DialBank;
class Header;
class Inspector;
class LibrarySidebar;
class LookColumn;
class WelcomeView;
struct MenuContext;
class OutputPanel;
class ShootPanel;
class LiveViewWindow;
class MenuHost;
class PhotoArea;
class Overlays;
class Segmented;
class SheetPresenter;
class SlideFrame;
class WindowReactions;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ModelState& model, QWidget* parent = nullptr);
    ModelState& model() const { return model_; }
    PhotoArea* photoArea() const { return photo_; }
    Inspector* inspector() const { return inspector_; }
    OutputPanel* outputPanel() const { return output_; }
    LookColumn* lookColumn() const { return looks_; }
    DialBank* dialBank() const { return dials_; }
    Header* header() const { return header_; }
    CentreArea* centre() const { return centre_; }
    Overlays* overlays() const { return overlays_; }
    SheetPresenter* sheets() const { return sheets_; }
    WindowReactions* reactions() const { return reactions_; }
    LibrarySidebar* librarySidebar() const { return sidebar_; }
    // The application's side of the window's menus (sharing); none in tests.
    void setMenuHost(MenuHost* host);
    // What the window's own menus run in: its host and its sheets.
    MenuContext menuContext();
    BuilderWorkspace* builderWorkspace() const { return builder_; }
    // The window's place, size and maximised state, kept in the user defaults between runs:
    // saved when it closes, shown again as it was. Without a stored frame it opens at its
    // default size.
    void saveFrame();
    void showAsLastTime();
    // The widths the columns were given at the last layout (0 when hidden).
    int leftWidth() const;
    int rightWidth() const;

Q_SIGNALS:
    // The window was shown for the first time.
    void firstShown();
    // The user closed the window.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the panes out; a pane coming or going slides over `ms` (0: at once).
    void relayout(int ms = 0);

    ModelState& model_;
    PhotoArea* photo_ = nullptr;
    Inspector* inspector_ = nullptr;
    OutputPanel* output_ = nullptr;
    ShootPanel* shoot_ = nullptr;
    LiveViewWindow* liveView_ = nullptr;
    LookColumn* looks_ = nullptr;
    DialBank* dials_ = nullptr;
    Header* header_ = nullptr;
    WelcomeView* welcome_ = nullptr;
    QWidget* headerRule_ = nullptr;
    CentreArea* centre_ = nullptr;
    Overlays* overlays_ = nullptr;
    SheetPresenter* sheets_ = nullptr;
    WindowReactions* reactions_ = nullptr;
    LibrarySidebar* sidebar_ = nullptr;
    QWidget* content_ = nullptr;
    BuilderWorkspace* builder_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    SlideFrame* sidebarSlide_ = nullptr;
    SlideFrame* leftSlide_ = nullptr;
    SlideFrame* rightSlide_ = nullptr;
    Segmented* compactSwitch_ = nullptr;
    ColumnEdge* leftEdge_ = nullptr;
    ColumnEdge* rightEdge_ = nullptr;
    bool shown_ = false;
    MenuHost* host_ = nullptr;
};

}  // namespace k58
