#include "ui/sheets/sheet_parts.h"

#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"

#include <QEvent>
#include <QFileDialog>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

FolderPanel& folderPanel() {
    static FolderPanel panel = [](QWidget* parent, const QString& message, const QString& button)
        -> std::optional<std::filesystem::path> {
        QFileDialog dialog(parent, message);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, button.isEmpty() ? QStringLiteral("Choose") : button);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    };
    return panel;
}

QLabel* sheetTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::p(17, FontWeight::bold));
    return label;
}

namespace {

class HeightFitter : public QObject {
public:
    explicit HeightFitter(QDialog* sheet) : QObject(sheet), sheet_(sheet) { sheet->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // After the layout has had its say, which sets the window's minimum without wrapping.
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { fit(); });
        return false;
    }

private:
    void fit() {
        QLayout* l = sheet_->layout();
        if (!l || !l->hasHeightForWidth()) return;
        const int h = l->totalHeightForWidth(sheet_->width());
        if (h <= 0) return;
        if (sheet_->minimumHeight() < h) sheet_->setMinimumHeight(h);
        if (sheet_->height() < h) sheet_->resize(sheet_->width(), h);
    }
    QDialog* sheet_;
};

}  // namespace

void fitHeightToWidth(QDialog* sheet) {
    if (!sheet->findChild<HeightFitter*>(QString(), Qt::FindDirectChildrenOnly)) new HeightFitter(sheet);
}

void shrinkToContent(QDialog* sheet) {
    QPointer<QDialog> guard(sheet);
    QTimer::singleShot(0, sheet, [guard] {
        QLayout* l = guard ? guard->layout() : nullptr;
        if (!l || !l->hasHeightForWidth()) return;
        l->activate();
        const int h = l->totalHeightForWidth(guard->width());
        if (h <= 0 || guard->height() <= h) return;
        guard->setMinimumHeight(h);
        guard->resize(guard->width(), h);
    });
}

QVBoxLayout* sheetColumn(QDialog* sheet, const QString& title, int width) {
    sheet->setWindowTitle(title);
    sheet->setFixedWidth(width);
    fitHeightToWidth(sheet);
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(22, 22, 22, 22);
    col->setSpacing(14);
    col->addWidget(sheetTitle(title, sheet));
    return col;
}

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
        const QSizeF size = QSizeF(picture.size()).scaled(box.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                           size.height()),
                    picture);
    }
    p.restore();
}

void makeSecondary(QWidget* widget) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    widget->setPalette(p);
}

QLabel* caption(const QString& text, double size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(Fonts::p(size));
    makeSecondary(label);
    return label;
}

QString lastComponent(const std::string& path) {
    std::filesystem::path p(path);
    while (!p.empty() && p.filename().empty() && p != p.root_path()) p = p.parent_path();
    return QString::fromStdString(p.filename().empty() ? p.string() : p.filename().string());
}

}  // namespace k58
