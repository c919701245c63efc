#pragma once
// What the import, export, delivery and automation sheets share: their title and caption
// labels, and the folder panel they ask with (tests answer it themselves).
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

class QDialog;
class QImage;
class QPainter;
class QRectF;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace k58 {

// Asks for one folder, folders only, new folders allowed; none when cancelled.
using FolderPanel = std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& message,
                                                                        const QString& button)>;
// The panel every sheet uses; the desktop's folder dialog unless replaced.
FolderPanel& folderPanel();

// The sheet's title: 17 points, bold.
QLabel* sheetTitle(const QString& text, QWidget* parent);
// A sheet's column: the window title, the fixed width, 22 points of inset, 14 between rows,
// and the title on top.
QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title, int width);
// Keeps a sheet of fixed width as tall as its wrapped texts need at that width (Qt sizes a
// window by its size hint, which wraps text at another width, and cuts the rest off).
// sheetColumn does it for the sheets it makes.
void fitHeightToWidth(QDialog* sheet);
// Once the layout has settled: the sheet made no taller than its content at its width, as
// when a row it showed (a progress bar) has gone; a taller sheet would spread the gap over
// its texts.
void shrinkToContent(QDialog* sheet);
// Plain text in the secondary colour at the given size, wrapping.
QLabel* caption(const QString& text, double size, QWidget* parent);
// A picture in a box with corners of 8 points over a faint fill of the foreground colour:
// scaled to fill the box (cut to it) or to fit inside it; a null picture leaves the fill.
void paintPictureBox(QPainter& painter, const QRectF& box, const QImage& picture, bool fill);
// Makes a label's text the secondary colour.
void makeSecondary(QWidget* widget);

// The last path component of a path written as text ("" for none).
QString lastComponent(const std::string& path);

}  // namespace k58
