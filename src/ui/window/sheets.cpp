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
#include "model/looks_model.h"
#include "model/snapshots_model.h"
#include "model/sheets_model.h"

namespace k58 {

void registerSheets(SheetPresenter& presenter, ModelState& model) {
    using P = ModelState::Prop;
    presenter.registerSheet(LooksProp::savingLook, [&model](QWidget* parent) { return new SaveLookSheet(model, parent); });
    presenter.registerSheet(P::importing, [&model](QWidget* parent) { return new ImportSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingImportRules, [&model](QWidget* parent) { return new ImportRulesSheet(model, parent); });
    presenter.registerSheet(P::exportRequest, [&model](QWidget* parent) -> QDialog* {
        if (!model.exportRequest()) return nullptr;
        return new ExportSheet(model, *model.exportRequest(), parent);
    });
    presenter.registerSheet(SheetsProp::showingDeliver, [&model](QWidget* parent) { return new DeliverSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingChartCalibration,
                            [&model](QWidget* parent) { return new ChartCalibrationSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingLensProfile,
                            [&model](QWidget* parent) { return new LensProfileSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingCameraMatch,
                            [&model](QWidget* parent) { return new CameraMatchSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingCamera, [&model](QWidget* parent) { return new CameraSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingSets, [&model](QWidget* parent) { return new SetsSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingAutomation, [&model](QWidget* parent) { return new AutomationSheet(model, parent); });
    installWindowPanels(model, qobject_cast<QWidget*>(presenter.parent()));
    presenter.registerSheet(SheetsProp::showingShortcuts, [](QWidget* parent) { return new ShortcutsSheet(parent); });
    presenter.registerSheet(SheetsProp::showingWhatsNew, [&model](QWidget* parent) { return new WhatsNewSheet(model, parent); });
    presenter.registerSheet(SnapshotsProp::renamingSnapshot, [&model](QWidget* parent) -> QDialog* {
        if (!model.snapshotsModel().renamingSnapshot()) return nullptr;
        return new SnapshotRenameAlert(model, *model.snapshotsModel().renamingSnapshot(), parent);
    });
    presenter.registerSheet(LooksProp::inspectingLUT, [&model](QWidget* parent) -> QDialog* {
        if (!model.looksModel().inspectingLUT()) return nullptr;
        return new LUTInspector(model, *model.looksModel().inspectingLUT(), parent);
    });
    presenter.registerSheet(SheetsProp::showingShotList, [&model](QWidget* parent) {
        return new ShotListSheet(model, parent);
    });
    presenter.registerSheet(SheetsProp::showingNewProject, [&model](QWidget* parent) { return new NewProjectSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingProject, [&model](QWidget* parent) { return new ProjectSheet(model, parent); });
    presenter.registerSheet(SheetsProp::namingForProject, [&model](QWidget* parent) -> QDialog* {
        if (!model.sheetsModel().namingForProject()) return nullptr;
        return new ProjectNameSheet(model, parent);
    });
    presenter.registerSheet(SheetsProp::showingStressTest, [&model](QWidget* parent) { return new StressTestSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingVariations, [&model](QWidget* parent) { return new VariationsSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingBlend, [&model](QWidget* parent) { return new BlendLooksSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingPrint, [&model](QWidget* parent) { return new PrintSheet(model, parent); });
    presenter.registerSheet(P::proofSheet, [&model](QWidget* parent) -> QDialog* {
        if (!model.proofSheet()) return nullptr;
        return new ProofSheet(model, *model.proofSheet(), parent);
    });
    presenter.registerSheet(P::groupSheet, [&model](QWidget* parent) -> QDialog* {
        if (!model.groupSheet()) return nullptr;
        return new EditGroupsSheet(model, *model.groupSheet(), parent);
    });
    registerLookSheets(presenter, model);
    presenter.registerSheet(SheetsProp::showingRetail, [&model](QWidget* parent) { return new RetailSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingConsistency, [&model](QWidget* parent) { return new ConsistencySheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingLint, [&model](QWidget* parent) { return new LintSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingGhost, [&model](QWidget* parent) { return new GhostSheet(model, parent); });
    presenter.registerSheet(SheetsProp::showingColourways, [&model](QWidget* parent) { return new ColourwaySheet(model, parent); });
}

}  // namespace k58
