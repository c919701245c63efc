/*
 * Builds the shortcut card in two stages. shortcutGroups turns a fixed table into plain title and
 * line data, asking the command registry for the keys through keysOf; the ShortcutsSheet
 * constructor then lays that data out as one grid per group. The keys are read once, while the
 * sheet is constructed, and the labels hold their own copies of the text. A group or line added to
 * the table therefore shows up with no change to the layout code.
 */
#include "ui/commands/shortcuts_sheet.h"

#include "ui/commands/commands.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/text_label.h"
#include "ui/controls/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

namespace {

// A line: the commands whose keys it shows (joined by `joiner`), or, when it names none or a
// command has no key, the words given.
struct Row {
    // Registry ids, in the order their keys are shown; empty where the line shows its words alone.
    std::vector<const char*> commands;
    const char* joiner;
    // Needed on every row, since keysOf falls back to it; it must not be null, because a
    // std::string is made from it.
    const char* words;
    const char* action;
};

// Takes all the commands' keys or none: the first id that is unknown or has no key drops what was
// gathered and returns the words. If photo.pick and photo.reject had keys but photo.unflag had
// none, the line would read "P · X · U" from the table.
std::string keysOf(const Row& row) {
    std::string out;
    for (const char* id : row.commands) {
        const Command* c = findCommand(id);
        if (!c || c->key.empty()) return row.words;
        if (!out.empty()) out += row.joiner;
        out += shortcutText(c->key);
    }
    return out.empty() ? row.words : out;
}

}  // namespace

std::vector<ShortcutGroup> shortcutGroups() {
    // The order here is the order on the card, for groups and for lines. A mistyped id raises no
    // error: its line just shows the fallback words.
    const std::vector<std::pair<const char*, std::vector<Row>>> table{
        {"Photos",
         {{{}, "", "\u2190 \u2192", "Previous / next photo"},
          {{"photo.grid"}, "", "G", "Grid / photo"},
          {{}, "", "0\u20135", "Star rating"},
          {{"photo.pick", "photo.reject", "photo.unflag"}, " \u00B7 ", "P \u00B7 X \u00B7 U", "Pick \u00B7 reject \u00B7 unflag"},
          {{"photo.virtualCopy"}, "", "Ctrl+'", "Virtual copy"},
          {{"photo.zoom"}, "", "Z", "Zoom to 100%"},
          {{"photo.compare"}, "", "\\", "Before / after"},
          {{"photo.crop"}, "", "R", "Crop"},
          {{"photo.controls"}, "", "Tab", "Hide controls"},
          {{"photo.clipping"}, "", "J", "Show clipping"},
          {{"photo.play"}, "", "Space", "Play a clip"},
          {{"photo.previousFrame", "photo.nextFrame"}, " ", ", .", "Previous / next frame"}}},
        {"Editing",
         {{{}, "", "Ctrl+1\u20135", "Looks \u00B7 Edit \u00B7 Masks \u00B7 Colour \u00B7 Film"},
          {{}, "", "\u2191 \u2193", "Previous / next look"},
          {{"edit.undo", "edit.redo"}, " \u00B7 ", "Ctrl+Z \u00B7 Ctrl+Shift+Z", "Undo \u00B7 redo"},
          {{"edit.history"}, "", "Ctrl+Shift+H", "History"},
          {{"photo.autoLight"}, "", "Ctrl+U", "Auto light"},
          {{"photo.autoWhiteBalance"}, "", "Ctrl+Shift+U", "Auto white balance"},
          {{"edit.copyEdit", "edit.pasteEdit"}, " \u00B7 ", "Ctrl+Shift+C \u00B7 Ctrl+Shift+V", "Copy \u00B7 paste edit"},
          {{}, "", "Alt + drag", "Fine slider adjustment"},
          {{}, "", "Double-click", "Reset a slider"}}},
        {"Masks and colour",
         {{{"photo.brush"}, "", "B", "Paint with a brush"},
          {{"colour.range"}, "", "O", "Show the mask / pin range"},
          {{}, "", "M L T C A", "Pin tools: move, lift, twist, contrast, gather"},
          {{}, "", "\u2190 \u2192 \u2191 \u2193 \u00B7 Shift", "Nudge the selected pin (Shift: more)"},
          {{"colour.deletePin"}, "", "Ctrl+Backspace", "Delete the selected pin"},
          {{"colour.colourSpace"}, "", "V", "Colour space beside the photo"},
          {{"colour.snapshot"}, "", "Ctrl+Shift+N", "Take a snapshot"}}},
        {"Retouch, print and merge",
         {{{"photo.retouch"}, "", "Q", "Heal and clone spots"},
          {{"photo.smallerSpot", "photo.largerSpot"}, " ", "[ ]", "Smaller / larger spot"},
          {{}, "", "Alt-click", "Remove a spot"},
          {{"photo.softProof"}, "", "S", "Soft proof for print"},
          {{"merge.hdr"}, "", "Meta+H", "Merge selected to HDR"},
          {{"merge.panorama"}, "", "Meta+M", "Merge selected to panorama"},
          {{"look.pack"}, "", "Ctrl+Alt+P", "Make a look pack"},
          {{"file.openFromPhotos"}, "", "Ctrl+Shift+O", "Open from Photos"}}},
        {"Workflow",
         {{{"photo.palette"}, "", "Ctrl+Shift+P", "Command palette: any action, look, preset or folder"},
          {{"file.deliver"}, "", "Ctrl+Shift+D", "Deliver to a client"},
          {{"file.pasteClientPicks"}, "", "Ctrl+Alt+V", "Paste client picks"},
          {{"file.print"}, "", "Ctrl+P", "Print"}}},
    };
    std::vector<ShortcutGroup> out;
    for (const auto& [title, rows] : table) {
        ShortcutGroup g{title, {}};
        // Both texts are copied into strings, so the result does not depend on the table, which
        // ends with this call.
        for (const Row& r : rows) g.lines.push_back({keysOf(r), r.action});
        out.push_back(std::move(g));
    }
    return out;
}

ShortcutsSheet::ShortcutsSheet(QWidget* parent) : Sheet(parent) {
    setWindowTitle("Keyboard shortcuts");
    setMinimumWidth(1240);
    auto* column = columnLayout(this, {24, 24, 24, 24}, 16);
    auto* top = new QHBoxLayout;
    top->addWidget(sheetTitle("Keyboard shortcuts", this));
    column->addLayout(top);
    // The card's footer stands beside its title, above the five columns.
    footer(top).done();
    auto* groups = new QHBoxLayout;
    groups->setSpacing(28);
    for (const ShortcutGroup& g : shortcutGroups()) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(10);
        grid->setVerticalSpacing(7);
        // Capitals are made only for display; the group's data keeps the title as written.
        auto* title = new QLabel(QString::fromStdString(g.title).toUpper(), this);
        title->setFont(Fonts::p(11, FontWeight::bold));
        makeSecondary(title);
        grid->addWidget(title, 0, 0, 1, 2);
        // Row 0 holds the title across both columns, so the lines begin at 1.
        int row = 1;
        for (const ShortcutLine& line : g.lines) {
            // Long Linux key names wrap at their spaces rather than widen the column.
            auto* keys = new QLabel(QString::fromStdString(line.keys), this);
            keys->setTextFormat(Qt::PlainText);
            keys->setFont(Fonts::p(12, FontWeight::semibold));
            keys->setWordWrap(true);
            // The fixed width gives the text something to wrap against and starts every group's
            // actions at the same offset, 124 plus the spacing of 10.
            keys->setFixedWidth(124);
            keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            auto* action = new QLabel(QString::fromStdString(line.action), this);
            action->setTextFormat(Qt::PlainText);
            action->setFont(Fonts::p(12));
            action->setWordWrap(true);
            action->setMinimumWidth(120);
            action->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(keys, row, 0, Qt::AlignTop);
            grid->addWidget(action, row, 1, Qt::AlignTop);
            ++row;
        }
        // `row` is now one past the last line. Giving that empty row the stretch sends spare
        // height below the text: Photos has 12 lines, so row 13 stretches, while Workflow has 4
        // and stretches row 5.
        grid->setRowStretch(row, 1);
        grid->setColumnStretch(1, 1);
        // The same stretch for each grid shares spare width evenly among the groups.
        groups->addLayout(grid, 1);
    }
    column->addLayout(groups);
}

}  // namespace k58
