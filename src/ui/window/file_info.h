#pragma once
// The middle of the header: the open photo's file name with its offline and raw badges and
// a small spinner while it decodes, over one line of details (camera and cropped size).
// Names and camera lines come from files, so they are always shown as plain text.
#include <QWidget>

#include "ui/controls/theme.h"

namespace k58 {

class ModelState;
class Spinner;

// A one-line text shortened in the middle when it does not fit.
class MiddleElidedText : public QWidget {
    Q_OBJECT
public:
    MiddleElidedText(QFont font, ThemeColour colour, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setFont(QFont font);
    // The text as drawn at the current width.
    QString shown() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font_;
    ThemeColour colour_;
    QString text_;
};

// A small word on a rounded rectangle: filled (the offline badge) or outlined (RAW).
class Badge : public QWidget {
    Q_OBJECT
public:
    // Filled: black on the platform's orange; outlined: soft text in a line2 border.
    Badge(QString text, bool filled, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font() const;
    QString text_;
    bool filled_;
};

// The second line; takes no room while its text is empty.
class FileDetailsLine : public MiddleElidedText {
    Q_OBJECT
public:
    explicit FileDetailsLine(ModelState& model, QWidget* parent = nullptr);

private:
    ModelState& model_;
};

class FileInfo : public QWidget {
    Q_OBJECT
public:
    explicit FileInfo(ModelState& model, QWidget* parent = nullptr);
    MiddleElidedText* name() const { return name_; }
    Badge* offlineBadge() const { return offline_; }
    Badge* rawBadge() const { return raw_; }
    Spinner* spinner() const { return spinner_; }
    FileDetailsLine* details() const { return details_; }

private:
    void refresh();

    ModelState& model_;
    MiddleElidedText* name_;
    Badge* offline_;
    Badge* raw_;
    Spinner* spinner_;
    FileDetailsLine* details_;
};

}  // namespace k58
