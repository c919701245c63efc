/*
 * Shared pieces for sheets: a routine that paints a picture in a rounded box, a fixed square
 * widget whose painting is left to the event filter it is given, and a helper that finds the last
 * name in a path.
 */
#include "ui/sheets/sheet_parts.h"

#include "ui/controls/theme.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace k58 {

void paintPictureBox(QPainter& p, const QRectF& box, const QImage& picture, bool fill) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, 8, 8);
    p.setClipPath(clip);
    QColor back = Theme::fg();
    back.setAlphaF(0.05f);
    p.fillRect(box, back);
    if (!picture.isNull()) {
        // A 300 by 200 picture in a 100 by 100 box becomes 150 by 100 when filling, with the clip
        // cutting 25 from both sides, and about 100 by 67 when fitting.
        const QSizeF size = QSizeF(picture.size()).scaled(box.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                           size.height()),
                    picture);
    }
    p.restore();
}

PictureBox pictureBox(int side, QObject* painter, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedSize(side, side);
    box->installEventFilter(painter);
    auto* layout = new QVBoxLayout(box);
    auto* text = plainLabel(QString(), box);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    makeSecondary(text);
    layout->addWidget(text);
    return {box, text};
}

QString lastComponent(const std::string& path) {
    // A trailing slash leaves an empty filename, so "/a/b/" steps up to "/a/b" and gives "b". A
    // bare root has no filename either and comes back whole.
    std::filesystem::path p(path);
    while (!p.empty() && p.filename().empty() && p != p.root_path()) p = p.parent_path();
    return QString::fromStdString(p.filename().empty() ? p.string() : p.filename().string());
}

}  // namespace k58
