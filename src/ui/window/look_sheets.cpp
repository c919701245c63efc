/*
 * Connects the look models to the window: it gives them the dialogs they ask for and tells the
 * presenter how to build their sheets. registerLookSheets() installs the dialog callbacks first,
 * then registers one factory per model row. No sheet is built here; a factory runs when the
 * presenter calls it with a parent. The factories hold the model by reference, so it has to
 * outlive the presenter's use of them.
 */
#include "ui/window/look_sheets.h"

#include "model/lightroom_model.h"
#include "model/model_handle.h"
#include "model/packs_model.h"
#include "model/looks_model.h"
#include "model/sheets_calls.h"
#include "model/model_row_type.h"
#include "packs/video_lut.h"
#include "ui/controls/video_lut_sheet.h"
#include "ui/sheets/camera_lut_sheet.h"
#include "ui/sheets/lightroom_handoff_sheet.h"
#include "ui/sheets/look_pack_sheet.h"
#include "ui/sheets/look_work_sheet.h"
#include "ui/sheets/promo_sheet.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/sheets/versions_sheet.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace k58 {

namespace fs = std::filesystem;

namespace {

void installLookPanels(ModelState& model, QWidget* window) {
    // The callbacks are stored in the models and may outlive the window. The guarded pointer then
    // turns null, and a dialog opens without a parent instead of using a dead one.
    QPointer<QWidget> parent(window);
    // Shared by the packs and Lightroom models. folderPanel() is asked at each call, not once at
    // installation.
    auto folder = [parent](const std::string& message, const std::string& button) {
        return folderPanel()(parent, QString::fromStdString(message), QString::fromStdString(button));
    };
    if (!core_calls::packsModel(model).chooseFolder) core_calls::packsModel(model).chooseFolder = folder;
    if (!core_calls::lightroomModel(model).chooseFolder) core_calls::lightroomModel(model).chooseFolder = folder;
    if (!core_calls::lightroomModel(model).chooseImports)
        core_calls::lightroomModel(model).chooseImports = [parent](const std::string& message) {
            QFileDialog panel(parent, QString::fromStdString(message));
            // Files and folders both: the non-native panel lets a folder be chosen as well.
            panel.setFileMode(QFileDialog::ExistingFiles);
            panel.setOption(QFileDialog::DontUseNativeDialog);
            panel.setNameFilters({QStringLiteral("Lightroom presets and profiles (*.xmp *.XMP)"), QStringLiteral("All files (*)")});
            // Stays empty when the panel is cancelled, so the caller sees a cancel as nothing
            // chosen.
            std::vector<fs::path> chosen;
            if (panel.exec() != QDialog::Accepted) return chosen;
            for (const QString& f : panel.selectedFiles()) chosen.push_back(fs::path(f.toStdString()));
            return chosen;
        };
    if (!core_calls::lightroomModel(model).confirmSaveBack)
        core_calls::lightroomModel(model).confirmSaveBack = [parent](const std::string& fileName) {
            QMessageBox ask(parent);
            ask.setIcon(QMessageBox::Question);
            // Plain text, because the message contains a file name: Qt could otherwise take a name
            // such as "<b>x</b>.tif" for markup and hide part of it.
            ask.setTextFormat(Qt::PlainText);
            ask.setText(QString::fromStdString("Save your edit into \u201C" + fileName + "\u201D?"));
            ask.setInformativeText(QStringLiteral("This replaces the file's pixels, so Lightroom picks up the change. Use "
                                                  "it for photos sent with Lightroom's Edit In."));
            QPushButton* save = ask.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
            ask.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            // Return answers Save.
            ask.setDefaultButton(save);
            ask.exec();
            // Compares with the Save button itself, so Cancel, Escape and closing the box all give
            // false.
            return ask.clickedButton() == save;
        };
}

}  // namespace

// The presenter's parent becomes the parent of the dialogs. If it is not a widget the cast gives
// null, and they open without one.
void registerLookSheets(SheetPresenter& presenter, ModelState& model) {
    installLookPanels(model, qobject_cast<QWidget*>(presenter.parent()));
    presenter.registerSheet(LooksProp::exportingLUTs, [&model](QWidget* parent) {
        // The sheet's callback keeps a handle instead of the bare reference and tests it before
        // exporting, so an export asked for after the model has gone does nothing.
        ModelHandle m(model);
        return new VideoLUTSheet(
            model,
            [m](const VideoLUTChoice& c) {
                // Translates the sheet's choice into the packs' own format type. Values other than
                // dctl and both end up as cube.
                const VideoLUT::Format format = c.format == VideoLUTFormat::dctl   ? VideoLUT::Format::dctl
                                                : c.format == VideoLUTFormat::both ? VideoLUT::Format::both
                                                                                   : VideoLUT::Format::cube;
                if (m) core_calls::packsModel(*m).exportVideoLUTs(c.inputs, format, c.size);
            },
            parent);
    });
    presenter.registerSheet(sheets_calls::row("showingCameraLUTs"), [&model](QWidget* parent) { return new CameraLUTSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingPackSheet"), [&model](QWidget* parent) {
        return new LookPackSheet(model, parent);
    });
    presenter.registerSheet(sheets_calls::row("showingPromoSheet"), [&model](QWidget* parent) { return new PromoSheet(model, parent); });
    // The row can be presented while the model holds no look for it; the factory then returns null
    // instead of reading an empty value. The return type is spelled out because the two returns
    // differ in type.
    presenter.registerSheet(LooksProp::versionsLook, [&model](QWidget* parent) -> QDialog* {
        if (!core_calls::looksModel(model).versionsLook()) return nullptr;
        return new VersionsSheet(model, *core_calls::looksModel(model).versionsLook(), parent);
    });
    // Same rule as for the versions: no handoff in the model, no sheet.
    presenter.registerSheet(LooksProp::lightroomHandoff, [&model](QWidget* parent) -> QDialog* {
        if (!core_calls::looksModel(model).lightroomHandoff()) return nullptr;
        return new LightroomHandoffSheet(model, *core_calls::looksModel(model).lightroomHandoff(), parent);
    });
    presenter.registerSheet(LooksProp::lookWork, [&model](QWidget* parent) { return new LookWorkSheet(model, parent); });
}

}  // namespace k58
