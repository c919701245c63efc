#pragma once
// What the sheets share beyond their base (ui/controls/sheet.h): the folder panel they ask
// with (ui/controls/file_panels.h), picture boxes, and the labels of ui/controls/text_label.h.
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

#include "ui/controls/file_panels.h"
#include "ui/controls/sheet.h"
#include "ui/controls/text_label.h"

class QImage;
class QPainter;
class QRectF;

namespace k58 {

// A picture in a box with corners of 8 points over a faint fill of the foreground colour:
// scaled to fill the box (cut to it) or to fit inside it; a null picture leaves the fill.
void paintPictureBox(QPainter& painter, const QRectF& box, const QImage& picture, bool fill);
// A box of `side` points that `painter` (its event filter) paints a picture in, and the text
// shown over it while there is none: centred, wrapping, in the secondary colour.
struct PictureBox {
    QWidget* box;
    QLabel* text;
};
PictureBox pictureBox(int side, QObject* painter, QWidget* parent);
// The last path component of a path written as text ("" for none).
QString lastComponent(const std::string& path);

}  // namespace k58
