/*
 * Builds the main window and decides which of its columns, panels and workspaces show at what
 * width. The constructor creates the widgets once and subscribes to the model; after that, layout
 * changes run through relayout(), which reads the model afresh and sets everything from it.
 * Dragging a column edge follows the same path: the edge writes a width to the model, whose change
 * calls relayout(). Menus get their context from menuContext() when they need it, so a host set
 * later is picked up. The window's frame is saved on closing and brought back by showAsLastTime().
 */
#include "ui/window/main_window.h"

#include "model/core_calls.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/core_services.h"
#include "model/masks_calls.h"
#include "platform/defaults_store.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/column_edge.h"
#include "ui/photo/overlays/brush_overlay.h"
#include "ui/photo/overlays/retouch_overlay.h"
#include "ui/photo/overlays/pin_overlay.h"
#include "ui/photo/overlays/mask_overlay.h"
#include "ui/photo/overlays/match_pick_overlay.h"
#include "ui/photo/overlays/white_pick_overlay.h"
#include "ui/crop/crop_bar.h"
#include "ui/photo/overlays/crop_overlay.h"
#include "ui/window/dial_bank.h"
#include "ui/edit/builder_workspace.h"
#include "ui/inspector/inspector.h"
#include "ui/library/library_grid.h"
#include "ui/library/library_sidebar.h"
#include "ui/library/missing_folders_sheet.h"
#include "ui/library/welcome_view.h"
#include "ui/window/look_column.h"
#include "ui/controls/panel_find.h"
#include "ui/photo/compare_bar.h"
#include "ui/photo/photo_stage.h"
#include "ui/photo/overlays/remove_paint_overlay.h"
#include "ui/photo/shot_display.h"
#include "ui/photo/side_by_side_compare.h"
#include "ui/photo/video_player_view.h"
#include "ui/photo/photo_area.h"
#include "ui/controls/segmented.h"
#include "ui/sheets/export_queue_view.h"
#include "ui/strip/photo_strip.h"
#include "ui/window/centre_area.h"
#include "ui/window/match_bar.h"
#include "ui/window/proof_bar.h"
#include "ui/controls/hairline.h"
#include "ui/colour/colour_volume_view.h"
#include "ui/window/header.h"
#include "ui/window/history_panel.h"
#include "ui/window/reference_pane.h"
#include "ui/window/survey_view.h"
#include "ui/window/output_panel.h"
#include "ui/studio/live_view_window.h"
#include "ui/studio/overlay_menu_button.h"
#include "ui/photo/overlays/shoot_overlay_view.h"
#include "ui/studio/shoot_panel.h"
#include "model/camera_model.h"
#include "model/sheets_calls.h"
#include "model/export_calls.h"
#include "model/library_model_calls.h"
#include "ui/window/overlays.h"
#include "ui/controls/pane_motion.h"
#include "ui/controls/reveal.h"
#include "ui/window/selection_bar.h"
#include "ui/window/video_timeline.h"
#include "ui/window/sheets.h"
#include "ui/commands/window_menus.h"
#include "ui/window/window_reactions.h"
#include "ui/window/text_focus_guard.h"
#include "ui/controls/window_rules.h"
#include "ui/controls/window_frame.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QFileDialog>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

// The order matters in places: the menus and header ask sheets_ what is registered, so it is
// filled before they are set up, and relayout() comes last because it touches nearly every widget
// made here.
MainWindow::MainWindow(ModelState& model, QWidget* parent) : QMainWindow(parent), model_(model) {
    setWindowTitle("K-58 Vela");
    setMinimumSize(1180, 760);
    resize(1500, 940);
    // The header and its rule over the column row; the overlays over everything.
    auto* frame = new QWidget(this);
    auto* stack = columnLayout(frame, {0, 0, 0, 0}, 0);
    header_ = new Header(model_, frame);
    stack->addWidget(header_);
    headerRule_ = new Hairline(frame);
    stack->addWidget(headerRule_);
    auto* content = new QWidget(frame);
    // content_ and builder_ share the space under the header, and relayout() shows one of them at
    // a time.
    content_ = content;
    stack->addWidget(content, 1);
    builder_ = new BuilderWorkspace(model_, frame);
    stack->addWidget(builder_, 1);
    auto* row = rowLayout(content, {0, 0, 0, 0}, 0);

    // The left column holds the switch and the looks. In the compact layout relayout() can move
    // the inspector in here too.
    left_ = new QWidget(content);
    auto* leftLayout = columnLayout(left_, {0, 0, 0, 0}, 0);
    compactSwitch_ = new Segmented(left_);
    compactSwitch_->setItems({"Look", "Adjust"});
    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(16, 14, 16, 0);
    switchRow->addWidget(compactSwitch_);
    leftLayout->addLayout(switchRow);
    looks_ = new LookColumn(model_, left_);
    leftLayout->addWidget(looks_, 1);

    // The edge reads and writes the model's width through the two callbacks. These limits are a
    // start; relayout() replaces them to suit the layout.
    leftEdge_ = new ColumnEdge([this] { return core_calls::lookWidth(model_); }, [this](double w) { core_calls::setLookWidth(model_, w); }, 240,
                               400, true, content);

    auto* stage = new PhotoStage(model_);
    photo_ = stage;
    // The overlays are not kept in members; they are handed the stage, and their lifetime rests on
    // it. Qt puts a newer sibling above older ones, so the order of these lines is also their
    // stacking order unless one raises itself.
    new CropOverlay(model_, stage);
    new BrushOverlay(model_, stage);
    new FilmBasePickOverlay(model_, stage);
    new WhitePickOverlay(model_, stage);
    new MatchPickOverlay(model_, stage);
    new PinOverlay(model_, stage);
    new RetouchOverlay(model_, stage);
    // The rectangle is passed as a callback so the overlay can ask for the current one, since the
    // photo moves and scales.
    new MaskOverlay(model_, stage, [stage] { return stage->photoRect(); }, &stage->spaceToPan());
    new RemovePaintOverlay(model_, stage);
    new ShootOverlayView(model_, stage);
    new SideBySideCompare(model_, stage);
    new VideoPlayerView(model_, stage);
    new ShotDisplay(model_, stage);
    new CompareBar(model_, stage);
    dials_ = new DialBank(model_);
    centre_ = new CentreArea(model_, photo_, dials_, content);
    centre_->setSlot(CentreArea::Slot::cropBar, new CropBar(model_));
    centre_->setSlot(CentreArea::Slot::matchBar, new MatchBar(model_));
    centre_->setSlot(CentreArea::Slot::timeline, new VideoTimeline(model_));
    centre_->setSlot(CentreArea::Slot::proofBar, new ProofBar(model_));
    // The strip and the grid are kept as locals because their menus are connected further down,
    // once sheets_ exists.
    auto* strip = new PhotoStrip(model_);
    centre_->setSlot(CentreArea::Slot::strip, strip);
    welcome_ = new WelcomeView(model_);
    centre_->setSlot(CentreArea::Slot::welcome, welcome_);
    auto* grid = new LibraryGrid(model_);
    centre_->setSlot(CentreArea::Slot::grid, grid);
    centre_->setSlot(CentreArea::Slot::survey, new SurveyView(model_));
    centre_->setSlot(CentreArea::Slot::reference, new ReferencePane(model_));
    centre_->setSlot(CentreArea::Slot::volume, new ColorVolumeView(model_, true));
    auto* centre = centre_;

    rightEdge_ = new ColumnEdge([this] { return core_calls::panelWidth(model_); }, [this](double w) { core_calls::setPanelWidth(model_, w); }, 300,
                                520, false, content);
    right_ = new QWidget(content);
    auto* rightLayout = new QVBoxLayout(right_);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // The inspector starts in the right column, next to the output and shoot panels it takes turns
    // with. relayout() may give it another parent.
    inspector_ = new Inspector(model_, right_);
    rightLayout->addWidget(inspector_);
    // The context is fetched by callback, as neither sheets_ nor the menu host is set at this
    // point.
    output_ = new OutputPanel(model_, [this] { return menuContext(); }, right_);
    rightLayout->addWidget(output_);
    shoot_ = new ShootPanel(model_, [this] { return menuContext(); }, right_);
    rightLayout->addWidget(shoot_);

    sidebar_ = new LibrarySidebar(model_, content);
    // The row holds the slide frames, not the panels themselves, so a panel can slide in and out
    // while keeping its own width.
    sidebarSlide_ = new SlideFrame(sidebar_, Qt::LeftEdge, content);
    row->addWidget(sidebarSlide_);
    leftSlide_ = new SlideFrame(left_, Qt::LeftEdge, content);
    rightSlide_ = new SlideFrame(right_, Qt::RightEdge, content);
    row->addWidget(leftSlide_);
    row->addWidget(leftEdge_);
    // The one stretching item: the centre takes what the columns leave.
    row->addWidget(centre, 1);
    row->addWidget(rightEdge_);
    row->addWidget(rightSlide_);
    setCentralWidget(frame);
    overlays_ = new Overlays(model_, frame);
    sheets_ = new SheetPresenter(model_, this);
    registerSheets(*sheets_, model_);
    sheets_->registerSheet(sheets_calls::missingFoldersRow(),
                           [this](QWidget* parent) { return new MissingFoldersSheet(model_, parent); });
    // Asked after registerSheets(), as hasSheet() reflects what has been registered so far.
    header_->setExportAvailable(sheets_->hasSheet(export_calls::exportRequestRow()));
    header_->setHistoryContent([this](QWidget* parent) { return new HistoryPanel(model_, parent); });
    header_->setSlot(Header::Slot::overlayMenu, new OverlayMenuButton(model_));
    // Cancelling gives no path, which is different from an empty one.
    core_calls::cameraModel(model_).pngPanel = [this]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("My Overlay (PNG)"), QString(),
                                                          QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.tif *.tiff)"));
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    // The live view's own window comes and goes with the model's live view.
    connect(&core_calls::cameraModel(model_), &CameraModel::changed, this, [this] {
        // The window is created the first time there is a live view and then kept. follow() is
        // called also when the live view has gone, so the window can react to its end.
        LiveView* live = core_calls::cameraModel(model_).liveView();
        if (live && !liveView_) liveView_ = new LiveViewWindow(model_, this);
        if (liveView_) liveView_->follow();
    });
    connect(&core_calls::cameraModel(model_), &CameraModel::liveFrame, this, [this] {
        if (liveView_) liveView_->follow();
    });
    // Gives the header its first context, with no host yet. It has to come after sheets_ is
    // created, since the test it hands on uses sheets_ without checking for null.
    setMenuHost(nullptr);
    centre_->setSlot(CentreArea::Slot::selectionBar, new SelectionBar(model_, [this] { return menuContext(); }));
    strip->setMenuContext([this] { return menuContext(); });
    welcome_->setMenuContext([this] { return menuContext(); });
    builder_->strip()->setMenuContext([this] { return menuContext(); });
    stage->setContextMenu([this](QPoint at) {
        auto url = core_calls::currentURL(model_);
        // No open photo, no menu.
        if (!url) return;
        MenuContext context = menuContext();
        auto* menu = new QMenu(this);
        // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(menu, photoActionItems(context, *url, true), context.state());
        menu->popup(at);
    });
    // Here the view supplies the menu and the photo under the pointer, and the window just adds
    // the actions.
    grid->view()->setPhotoActions([this](QMenu* menu, const QUrl& url) {
        MenuContext context{model_, host_, [this](ModelRow p) { return sheets_->hasSheet(p); }};
        fillMenu(menu, photoActionItems(context, url, false), context.state());
    });
    // A function that is already set is kept, here and for the scrolling below.
    if (!export_calls::revealFiles(model_)) export_calls::revealFiles(model_) = revealInFileManager;
    if (!masks_calls::scrollInspectorTo(model_))
        masks_calls::scrollInspectorTo(model_) = [](const std::string& section) { PanelFind::shared().scrollTo(section); };
    header_->setQueueContent([this](QWidget* parent) { return new ExportQueueView(model_, parent); });
    reactions_ = new WindowReactions(model_, this);
    new TextFocusGuard(this);

    // Segment 0 is "Look" and 1 is "Adjust"; relayout() uses the same numbering to set the switch
    // from the model.
    connect(compactSwitch_, &Segmented::chosen, this, [this](int i) { core_calls::setCompactShowsLook(model_, i == 0); });
    core_calls::onChanged(model_, ChangeGroup::window, this, [this](CoreProp p) {
        namespace P = core;
        // Changes that bring columns in or out slide over 250 ms. Widths and the panel's mode pass
        // no time of their own, and the widths also arrive while an edge is being dragged.
        if (p == P::layout || p == P::showLookColumn || p == P::showUI || p == P::showSidebar) relayout(250);
        else if (p == P::compactShowsLook || p == P::panelWidth || p == P::lookWidth || p == P::panelMode) relayout();
    });
    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == core::photos) relayout(300);
        else if (p == core::hasPhoto) relayout();
    });
    // The grid decides whether the sidebar or the looks stand at the left.
    library_model_calls::onChanged(model_, this, [this](ModelRow p) {
        if (p == library_model_calls::gridModeRow()) relayout();
    });
    relayout();
}

// Makes a new context at each call with the present host. The sheet test copes with sheets_ still
// being null, as panels receive this function before sheets_ is made.
MenuContext MainWindow::menuContext() {
    return MenuContext{model_, host_, [this](ModelRow p) { return sheets_ && sheets_->hasSheet(p); }};
}

// Widgets that fetch menuContext() see the new host by themselves; the header is given the host
// directly, so it has to be told again.
void MainWindow::setMenuHost(MenuHost* host) {
    host_ = host;
    header_->setMenuContext(host, [this](ModelRow p) { return sheets_->hasSheet(p); });
    if (welcome_) welcome_->setMenuContext([this] { return menuContext(); });
}

// The width the slide is heading for, not the one it has reached, so callers get a steady answer
// during a slide.
int MainWindow::leftWidth() const { return leftSlide_->targetWidth(); }
int MainWindow::rightWidth() const { return rightSlide_->targetWidth(); }

// Sets the whole layout from the model and can be called at any time after construction; ms is the
// length of the slides and fades. It works in this order: which parts show, where the inspector
// lives, how wide the columns are, and last what the edges may change.
void MainWindow::relayout(int ms) {
    const ModelState& m = model_;
    // The Looks workspace: the Lab takes everything under the header.
    const bool lab = paneLayout(m).lab;
    if (builder_) builder_->setVisible(lab);
    if (content_) content_->setVisible(!lab);
    // No columns without the interface or without photos.
    bool columns = core_calls::showUI(m) && !core_calls::photos(m).empty();
    bool compact = core_calls::layout(m) == WindowLayout::compact;
    bool spread = core_calls::layout(m) == WindowLayout::spread;
    // In the grid the library's sidebar stands at the left instead of the looks.
    bool showLeft = columns && (compact || core_calls::showLookColumn(m)) && !(library_model_calls::gridMode(m) && core_calls::showSidebar(m) && !compact);
    // The output and shoot workspaces have their own panels on the right in every layout.
    const bool output = sidePanelMode(m) == Workspace::output;
    const bool shoot = sidePanelMode(m) == Workspace::shoot;
    // In the compact layout the right column appears only for the output or shoot panel, as the
    // inspector is then on the left.
    bool showRight = columns && (!compact || output || shoot);
    // Only the inspector spreads over two columns; a workspace's own panel keeps one.
    const bool spreadRight = spread && !output && !shoot;
    // The sidebar belongs to the library: beside the grid and the welcome view.
    const bool empty = core_calls::photos(m).empty();
    // Does not depend on columns, so the sidebar can also stand beside the welcome view while
    // there are no photos. In the compact grid it stands next to the left column instead of
    // replacing it.
    const bool sidebar = core_calls::showUI(m) && core_calls::showSidebar(m) && (empty || library_model_calls::gridMode(m));
    sidebarSlide_->setShown(sidebar, LibrarySidebar::width, ms);

    // In the compact layout one column shows the looks or the inspector.
    auto* leftLayout = static_cast<QVBoxLayout*>(left_->layout());
    // The casts rest on both columns having been given vertical box layouts in the constructor.
    auto* rightLayout = static_cast<QVBoxLayout*>(right_->layout());
    bool inspectorLeft = compact && !core_calls::compactShowsLook(m);
    // Moves the inspector only when its parent is the wrong one, so ordinary calls, such as those
    // from a resize, do not rebuild the layouts.
    if (inspectorLeft && inspector_->parentWidget() != left_) {
        rightLayout->removeWidget(inspector_);
        inspector_->setParent(left_);
        leftLayout->addWidget(inspector_, 1);
    } else if (!inspectorLeft && inspector_->parentWidget() != right_) {
        leftLayout->removeWidget(inspector_);
        inspector_->setParent(right_);
        rightLayout->addWidget(inspector_);
    }
    // Has to follow the move above, as setParent() hides a widget. In the compact layout with
    // "Look" chosen, the inspector stays in the right column and is hidden.
    inspector_->setVisible(inspectorLeft || (showRight && !output && !shoot));
    output_->setVisible(output);
    shoot_->setVisible(shoot);
    looks_->setVisible(!inspectorLeft);
    compactSwitch_->setVisible(compact);
    compactSwitch_->setSelected(core_calls::compactShowsLook(m) ? 0 : 1);
    inspector_->setSpread(spreadRight);
    inspector_->setEnabled(core_calls::hasPhoto(m));
    fadeWidget(header_, core_calls::showUI(m), ms);
    fadeWidget(headerRule_, core_calls::showUI(m), ms);

    // The compact column can hold the inspector, so it takes the panel's width instead of the
    // looks' width.
    double leftWanted = compact ? core_calls::panelWidth(m) : core_calls::lookWidth(m);
    // The model stores the width of one inspector column: with 360 stored, the spread layout asks
    // for 720.
    double rightWanted = spreadRight ? 2 * core_calls::panelWidth(m) : core_calls::panelWidth(m);
    // The target width, so the columns are laid out for where the sidebar will end up, not for a
    // point halfway through its slide.
    const int sidebarWidth = sidebarSlide_->targetWidth();
    // A width below the minimum is treated as the minimum. With no sidebar a narrower window is
    // laid out as 1180 wide, and a 1500 wide one as 1500.
    ColumnWidths w = layOutColumns(std::max(width(), minimumWidth()) - sidebarWidth, leftWanted, showLeft, rightWanted,
                                   showRight);
    // The compact column comes and goes without a slide.
    leftSlide_->setShown(showLeft, showLeft ? w.look : leftSlide_->content()->width(), compact ? 0 : ms);
    leftEdge_->setVisible(showLeft);
    // A column on its way out is given the width it already has, so its content does not reflow
    // while it slides.
    rightSlide_->setShown(showRight, showRight ? w.right : rightSlide_->content()->width(), ms);
    rightEdge_->setVisible(showRight);
    // The left edge changes the value the column was sized from: the panel's width between 300 and
    // 520 in the compact layout, otherwise the looks' width between 240 and 400. Limits and
    // callbacks have to be switched together.
    if (compact)
        leftEdge_->setRange(300, 520, [this] { return core_calls::panelWidth(model_); }, [this](double v) { core_calls::setPanelWidth(model_, v); });
    else
        leftEdge_->setRange(240, 400, [this] { return core_calls::lookWidth(model_); }, [this](double v) { core_calls::setLookWidth(model_, v); });
    // With two inspector columns the edge works on the double width and the model keeps the single
    // one. Dragging to 800 stores 400, which reads back as 800, and the limits are twice 300 and
    // 520.
    if (spreadRight)
        rightEdge_->setRange(600, 1040, [this] { return 2 * core_calls::panelWidth(model_); },
                             [this](double v) { core_calls::setPanelWidth(model_, v / 2); });
    else
        rightEdge_->setRange(300, 520, [this] { return core_calls::panelWidth(model_); }, [this](double v) { core_calls::setPanelWidth(model_, v); });
}

// The base class handles the event first, then the columns are fitted to the new width.
void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    relayout();
}

namespace {
// Shared by saveFrame() and showAsLastTime(); changing either text loses the frame people have
// saved.
constexpr std::string_view frameKey = "window.frame", maximisedKey = "window.maximised";
}

// Stores Qt's geometry as raw bytes, with the maximised state beside it as a value of its own.
void MainWindow::saveFrame() {
    const QByteArray frame = saveGeometry();
    core_calls::defaults(model_).set(frameKey, DefaultsData(frame.begin(), frame.end()));
    core_calls::defaults(model_).set(maximisedKey, isMaximized());
}

void MainWindow::showAsLastTime() {
    // With nothing saved, the window keeps the 1500 by 940 set in the constructor. The bytes go
    // back in just as saveGeometry() gave them.
    if (const auto frame = core_calls::defaults(model_).data(frameKey))
        restoreGeometry(QByteArray(reinterpret_cast<const char*>(frame->data()), qsizetype(frame->size())));
    // The maximised state on its own too: a window manager may not honour it from the geometry.
    if (core_calls::defaults(model_).boolean(maximisedKey).value_or(false)) showMaximized();
    else show();
}

// The frame is saved first, while the window still has it. closed() is emitted from inside the
// event, so directly connected listeners run before this function returns.
void MainWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QMainWindow::closeEvent(event);
    Q_EMIT closed();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window gets a show event each time it is shown again, and firstShown() is meant for the
    // first one.
    if (shown_) return;
    shown_ = true;
    // The zero timer waits until control is back in the event loop, so listeners run after the
    // show event is finished. Tied to this, it does not fire if the window is destroyed before
    // then.
    QTimer::singleShot(0, this, [this] { Q_EMIT firstShown(); });
}

}  // namespace k58
