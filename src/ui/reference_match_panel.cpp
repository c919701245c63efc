/*
 * Asks for one existing photo in a modal dialog and passes its URL to the model, which does the
 * matching.
 */
#include "ui/reference_match_panel.h"

#include <QFileDialog>
#include <QUrl>

#include "model/app_model.h"

namespace k58 {

void matchReferencePhoto(AppModel& model, QWidget* parent) {
    QFileDialog panel(parent, QString::fromUtf8(referenceMatchMessage));
    // Set before the other properties, so that they apply to Qt's own dialog.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Match"));
    panel.setNameFilters({QStringLiteral("Photos (*.jpg *.jpeg *.png *.tif *.tiff *.heic *.heif *.dng *.cr2 *.cr3 "
                                         "*.nef *.arw *.raf *.orf *.rw2)"),
                          QStringLiteral("All files (*)")});
    // The empty check keeps front() below off an empty list.
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty()) return;
    model.matchReference(panel.selectedUrls().front());
}

}  // namespace k58
