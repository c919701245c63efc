/*
 * Builds the Lab's view and the top-level window that holds it edge to edge; the window signals
 * its activation changes and survives a close, so it can be presented again.
 */
#include "ui/lab_window.h"

#include "model/app_model.h"
#include "ui/theme.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace k58 {

LabView::LabView(AppModel&, bool docked, QWidget* parent) : QWidget(parent), docked_(docked) {
    setObjectName("lab");
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel("The Lab builds looks in layers from ingredients, curves and mixes.", this);
    caption->setTextFormat(Qt::PlainText);
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
}

LabWindow::LabWindow(AppModel& model, QWidget* parent) : QWidget(parent, Qt::Window), model_(model) {
    setObjectName(windowId);
    setWindowTitle("Lab");
    setMinimumSize(1100, 700);
    resize(1440, 900);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LabView(model, false, this));
}

void LabWindow::present() {
    // Shown first, since a hidden window cannot take the activation.
    show();
    raise();
    activateWindow();
}

void LabWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) Q_EMIT keyChanged(isActiveWindow());
    QWidget::changeEvent(event);
}

void LabWindow::closeEvent(QCloseEvent* event) {
    hide();
    // Refused because hiding has already done the work. The false below is sent without waiting
    // for an activation change, so a listener may hear it twice.
    event->ignore();
    Q_EMIT keyChanged(false);
}

}  // namespace k58
