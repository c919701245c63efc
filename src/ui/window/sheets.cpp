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

namespace k58 {

void registerSheets(SheetPresenter& presenter, ModelState& model) {
    using P = ModelState::Prop;
    presenter.registerSheet(LooksProp::savingLook, [&model](QWidget* parent) { return new SaveLookSheet(model, parent); });
    presenter.registerSheet(P::importing, [&model](QWidget* parent) { return new ImportSheet(model, parent); });
    presenter.registerSheet(P::showingImportRules, [&model](QWidget* parent) { return new ImportRulesSheet(model, parent); });
    presenter.registerSheet(P::exportRequest, [&model](QWidget* parent) -> QDialog* {
        if (!model.exportRequest()) return nullptr;
        return new ExportSheet(model, *model.exportRequest(), parent);
    });
    presenter.registerSheet(P::showingDeliver, [&model](QWidget* parent) { return new DeliverSheet(model, parent); });
    presenter.registerSheet(P::showingChartCalibration,
                            [&model](QWidget* parent) { return new ChartCalibrationSheet(model, parent); });
    presenter.registerSheet(P::showingLensProfile,
                            [&model](QWidget* parent) { return new LensProfileSheet(model, parent); });
    presenter.registerSheet(P::showingCameraMatch,
                            [&model](QWidget* parent) { return new CameraMatchSheet(model, parent); });
    presenter.registerSheet(P::showingCamera, [&model](QWidget* parent) { return new CameraSheet(model, parent); });
    presenter.registerSheet(P::showingSets, [&model](QWidget* parent) { return new SetsSheet(model, parent); });
    presenter.registerSheet(P::showingAutomation, [&model](QWidget* parent) { return new AutomationSheet(model, parent); });
    installWindowPanels(model, qobject_cast<QWidget*>(presenter.parent()));
    presenter.registerSheet(P::showingShortcuts, [](QWidget* parent) { return new ShortcutsSheet(parent); });
    presenter.registerSheet(P::showingWhatsNew, [&model](QWidget* parent) { return new WhatsNewSheet(model, parent); });
    presenter.registerSheet(SnapshotsProp::renamingSnapshot, [&model](QWidget* parent) -> QDialog* {
        if (!model.snapshotsModel().renamingSnapshot()) return nullptr;
        return new SnapshotRenameAlert(model, *model.snapshotsModel().renamingSnapshot(), parent);
    });
    presenter.registerSheet(LooksProp::inspectingLUT, [&model](QWidget* parent) -> QDialog* {
        if (!model.looksModel().inspectingLUT()) return nullptr;
        return new LUTInspector(model, *model.looksModel().inspectingLUT(), parent);
    });
    presenter.registerSheet(P::showingShotList, [&model](QWidget* parent) {
        return new ShotListSheet(model, parent);
    });
    presenter.registerSheet(P::showingNewProject, [&model](QWidget* parent) { return new NewProjectSheet(model, parent); });
    presenter.registerSheet(P::showingProject, [&model](QWidget* parent) { return new ProjectSheet(model, parent); });
    presenter.registerSheet(P::namingForProject, [&model](QWidget* parent) -> QDialog* {
        if (!model.namingForProject()) return nullptr;
        return new ProjectNameSheet(model, parent);
    });
    presenter.registerSheet(P::showingStressTest, [&model](QWidget* parent) { return new StressTestSheet(model, parent); });
    presenter.registerSheet(P::showingVariations, [&model](QWidget* parent) { return new VariationsSheet(model, parent); });
    presenter.registerSheet(P::showingBlend, [&model](QWidget* parent) { return new BlendLooksSheet(model, parent); });
    presenter.registerSheet(P::showingPrint, [&model](QWidget* parent) { return new PrintSheet(model, parent); });
    presenter.registerSheet(P::proofSheet, [&model](QWidget* parent) -> QDialog* {
        if (!model.proofSheet()) return nullptr;
        return new ProofSheet(model, *model.proofSheet(), parent);
    });
    presenter.registerSheet(P::groupSheet, [&model](QWidget* parent) -> QDialog* {
        if (!model.groupSheet()) return nullptr;
        return new EditGroupsSheet(model, *model.groupSheet(), parent);
    });
    registerLookSheets(presenter, model);
    presenter.registerSheet(P::showingRetail, [&model](QWidget* parent) { return new RetailSheet(model, parent); });
    presenter.registerSheet(P::showingConsistency, [&model](QWidget* parent) { return new ConsistencySheet(model, parent); });
    presenter.registerSheet(P::showingLint, [&model](QWidget* parent) { return new LintSheet(model, parent); });
    presenter.registerSheet(P::showingGhost, [&model](QWidget* parent) { return new GhostSheet(model, parent); });
    presenter.registerSheet(P::showingColourways, [&model](QWidget* parent) { return new ColourwaySheet(model, parent); });
}

}  // namespace k58
