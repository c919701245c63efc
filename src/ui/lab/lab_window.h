#pragma once
// The Lab: the one window of the look builder, shared by the whole application. Closing it
// hides it; its work belongs to the model, so opening it again shows the same work.
#include <optional>

#include <QUrl>
#include <QWidget>

namespace k58 {

class ModelState;
class BuilderStage;
class BuilderTopBar;
class IngredientsColumn;
class LayersColumn;
class LookBuilder;

// The Lab's root: the top bar over the ingredients, the stage and the layers column, in its
// own window or docked in the main window's Looks workspace. It holds no look data; it only
// starts the base picture's loading as it appears and whenever the main window's photo
// changes.
class LookBuilderView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topBarHeight = 58;
    static constexpr int ingredientsWidth = 236;
    static constexpr int layersWidth = 348;

    LookBuilderView(ModelState& model, bool docked, QWidget* parent = nullptr);
    bool docked() const { return docked_; }
    BuilderTopBar* topBar() const { return topBar_; }
    IngredientsColumn* ingredients() const { return ingredients_; }
    BuilderStage* stage() const { return stage_; }
    LayersColumn* layers() const { return layers_; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void photoMaybeChanged();

    ModelState& model_;
    LookBuilder& builder_;
    bool docked_;
    BuilderTopBar* topBar_;
    IngredientsColumn* ingredients_;
    BuilderStage* stage_;
    LayersColumn* layers_;
    // The photo seen while shown: only a different one reloads the base.
    std::optional<std::optional<QUrl>> seenPhoto_;
};

class LabWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* windowId = "look-builder";
    explicit LabWindow(ModelState& model, QWidget* parent = nullptr);
    // Shows the window (creating nothing new) and brings it to the front.
    void present();
    LookBuilderView* view();

Q_SIGNALS:
    // The Lab became or stopped being the active window.
    void keyChanged(bool key);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ModelState& model_;
    LookBuilderView* view_ = nullptr;
};

}  // namespace k58
