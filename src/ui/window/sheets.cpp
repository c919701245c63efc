/*
 * Connects presenting properties to the dialogs that show them. Each registration made here hands
 * the presenter a factory, which runs when the property comes up and builds a new dialog with the
 * presenter's window as parent. Factories for sheets about a particular item first check that the
 * model still holds it and return null if not, which the presenter takes as nothing to show. The
 * factories that use the model hold it by reference, so it has to outlive the presenter's use of
 * them.
 */
#include "ui/window/sheets.h"

#include "ui/controls/save_look_sheet.h"
#include "ui/edit/edit_groups_sheet.h"
#include "ui/sheets/automation_sheet.h"
#include "ui/sheets/blend_looks_sheet.h"
#include "ui/sheets/camera_match_sheet.h"
#include "ui/sheets/camera_sheet.h"
#include "ui/sheets/sets_sheet.h"
#include "ui/sheets/chart_calibration_sheet.h"
#include "ui/sheets/colourway_sheet.h"
#include "ui/sheets/consistency_sheet.h"
#include "ui/sheets/deliver_sheet.h"
#include "ui/sheets/export_sheet.h"
#include "ui/sheets/ghost_sheet.h"
#include "ui/sheets/import_rules_sheet.h"
#include "ui/sheets/import_sheet.h"
#include "ui/sheets/lens_profile_sheet.h"
#include "ui/sheets/lint_sheet.h"
#include "ui/sheets/lut_inspector.h"
#include "ui/sheets/new_project_sheet.h"
#include "ui/sheets/project_name_sheet.h"
#include "ui/sheets/project_sheet.h"
#include "ui/sheets/shot_list_sheet.h"
#include "ui/sheets/print_sheet.h"
#include "ui/sheets/proof_sheet.h"
#include "ui/sheets/retail_sheet.h"
#include "ui/commands/shortcuts_sheet.h"
#include "ui/sheets/snapshot_rename_alert.h"
#include "ui/sheets/stress_test_sheet.h"
#include "ui/sheets/variations_sheet.h"
#include "ui/sheets/whats_new_sheet.h"
#include "ui/sheets/window_panels.h"
#include "ui/window/look_sheets.h"
#include "model/looks_calls.h"
#include "model/snapshots_calls.h"
#include "model/sheets_calls.h"
#include "model/core_calls_edit.h"
#include "model/core_ids_edit.h"
#include "model/studio_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"

namespace k58 {

// Best called in the same turn of the event loop that creates the presenter, since its queued
// startup pass lowers raised properties that have no sheet by then. Order matters for properties
// already raised: registering opens a sheet at once, so with Deliver and Print both set, Deliver
// opens and Print waits. A property absent from the presenter's table is ignored by
// registerSheet(), so a new sheet needs a row there as well as a factory here.
void registerSheets(SheetPresenter& presenter, ModelState& model) {
    namespace P = core;
    presenter.registerSheet(looks_calls::savingLookRow(), [&model](QWidget* parent) { return new SaveLookSheet(model, parent); });
    presenter.registerSheet(import_calls::importingRow(), [&model](QWidget* parent) { return new ImportSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingImportRules"), [&model](QWidget* parent) { return new ImportRulesSheet(model, parent); });
    // The return type is written out because the two returns differ, a null pointer and an
    // ExportSheet, and the lambda could not deduce one type from them. The same holds for the
    // other factories that can decline.
    presenter.registerSheet(export_calls::exportRequestRow(), [&model](QWidget* parent) -> QDialog* {
        // The request is read when the sheet opens, not when it is registered, and must be tested
        // before it is dereferenced on the next line.
        if (!export_calls::exportRequest(model)) return nullptr;
        return new ExportSheet(model, *export_calls::exportRequest(model), parent);
    });
    presenter.registerSheet(sheets_calls::row("showingDeliver"), [&model](QWidget* parent) { return new DeliverSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingChartCalibration"),
                            [&model](QWidget* parent) { return new ChartCalibrationSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingLensProfile"),
                            [&model](QWidget* parent) { return new LensProfileSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingCameraMatch"),
                            [&model](QWidget* parent) { return new CameraMatchSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingCamera"), [&model](QWidget* parent) { return new CameraSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingSets"), [&model](QWidget* parent) { return new SetsSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingAutomation"), [&model](QWidget* parent) { return new AutomationSheet(model, parent); });
    // The presenter's parent is the window given to its constructor. The panels get that window
    // and the model but not the presenter, so this call registers no factory through it.
    installWindowPanels(model, qobject_cast<QWidget*>(presenter.parent()));
    // The one factory here that takes nothing from the model, so it has no capture.
    presenter.registerSheet(sheets_calls::row("showingShortcuts"), [](QWidget* parent) { return new ShortcutsSheet(parent); });
    presenter.registerSheet(sheets_calls::row("showingWhatsNew"), [&model](QWidget* parent) { return new WhatsNewSheet(model, parent); });
    presenter.registerSheet(snapshots_calls::renamingSnapshotRow(), [&model](QWidget* parent) -> QDialog* {
        // Looked up anew at each opening, so a rename sheet that waited behind another one gets
        // the snapshot named at that time. Null means there is none to rename, and no alert is
        // made.
        const GradeSnapshot* snapshot = snapshots_calls::renamingSnapshot(model);
        if (!snapshot) return nullptr;
        return new SnapshotRenameAlert(model, *snapshot, parent);
    });
    presenter.registerSheet(looks_calls::inspectingLUTRow(), [&model](QWidget* parent) -> QDialog* {
        // The request is passed by reference to the inspector's constructor, so the null test has
        // to come before it.
        const LUTInspectRequest* request = looks_calls::inspectingLUT(model);
        if (!request) return nullptr;
        return new LUTInspector(model, *request, parent);
    });
    presenter.registerSheet(sheets_calls::row("showingShotList"), [&model](QWidget* parent) {
        return new ShotListSheet(model, parent);
    });
    presenter.registerSheet(sheets_calls::row("showingNewProject"), [&model](QWidget* parent) { return new NewProjectSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingProject"), [&model](QWidget* parent) { return new ProjectSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("namingForProject"), [&model](QWidget* parent) -> QDialog* {
        // Only tests that there is something to name; the sheet itself is given the model and not
        // the item.
        if (!sheets_calls::namingForProject(model)) return nullptr;
        return new ProjectNameSheet(model, parent);
    });
    presenter.registerSheet(sheets_calls::row("showingStressTest"), [&model](QWidget* parent) { return new StressTestSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingVariations"), [&model](QWidget* parent) { return new VariationsSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingBlend"), [&model](QWidget* parent) { return new BlendLooksSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingPrint"), [&model](QWidget* parent) { return new PrintSheet(model, parent); });
    presenter.registerSheet(studio_calls::proofSheetRow(), [&model](QWidget* parent) -> QDialog* {
        // Guards the dereference below, as the proof sheet is built for one particular value.
        if (!studio_calls::proofSheet(model)) return nullptr;
        return new ProofSheet(model, *studio_calls::proofSheet(model), parent);
    });
    // Runs again when the group changes while its sheet is up. If the sheet was opened for
    // identity "0" and the model now gives "1", the presenter rejects the old dialog and calls
    // this factory, which reads the new group.
    presenter.registerSheet(P::groupSheet, [&model](QWidget* parent) -> QDialog* {
        if (!core_calls::groupSheet(model)) return nullptr;
        return new EditGroupsSheet(model, *core_calls::groupSheet(model), parent);
    });
    // Takes the same presenter, so what it registers follows the same rules: a later registration
    // for the same property replaces the earlier one, and a property already raised opens or
    // queues here, ahead of the five registered below.
    registerLookSheets(presenter, model);
    presenter.registerSheet(sheets_calls::row("showingRetail"), [&model](QWidget* parent) { return new RetailSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingConsistency"), [&model](QWidget* parent) { return new ConsistencySheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingLint"), [&model](QWidget* parent) { return new LintSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingGhost"), [&model](QWidget* parent) { return new GhostSheet(model, parent); });
    presenter.registerSheet(sheets_calls::row("showingColourways"), [&model](QWidget* parent) { return new ColourwaySheet(model, parent); });
}

}  // namespace k58
