#pragma once
// What the window shows while no photos are listed: a drop hint, the ways in (Import from a
// card, Open, From Photos: commands of the registry), the five most recent folders and the
// last error.
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace k58 {

class ModelState;
class GlassButton;
struct Command;
struct MenuContext;

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(ModelState& model, QWidget* parent = nullptr);
    void refresh();
    // The window the buttons run their commands in (its sheets and file choosers).
    void setMenuContext(std::function<MenuContext()> context);
    // The buttons of the ways in, with the command each one runs, in order.
    const std::vector<std::pair<const Command*, GlassButton*>>& commandButtons() const { return buttons_; }
    QLabel* errorLine() const { return error_; }
    // The titles of the recent-folder buttons, in order.
    std::vector<std::string> recentTitles() const;

private:
    MenuContext context() const;
    void refreshButtons();

    ModelState& model_;
    std::function<MenuContext()> context_;
    std::vector<std::pair<const Command*, GlassButton*>> buttons_;
    QWidget* recentBlock_;
    QVBoxLayout* recent_;
    QLabel* error_;
};

}  // namespace k58
