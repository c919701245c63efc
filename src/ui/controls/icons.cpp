#include "ui/controls/icons.h"

#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

#include <map>
#include <string>

namespace k58 {

const std::vector<SymbolIcon>& symbolIconTable() {
    static const std::vector<SymbolIcon> table{
        // the inspector's tab row
        {"line.3.horizontal.decrease", {"view-filter", "view-sort-descending-symbolic", "view-sort-descending"}},
        {"magnifyingglass", {"edit-find-symbolic", "edit-find", "system-search"}},
        // the clip timeline
        {"play.fill", {"media-playback-start-symbolic", "media-playback-start"}},
        {"pause.fill", {"media-playback-pause-symbolic", "media-playback-pause"}},
        {"timeline.selection", {"edit-cut-symbolic", "edit-cut"}},
        // the command palette's rows
        {"bag", {"package-x-generic-symbolic", "package-x-generic"}},
        {"bandage", {"edit-clear-symbolic", "edit-clear"}},
        {"bubble.left.and.bubble.right", {"user-available-symbolic", "mail-unread-symbolic"}},
        {"camera", {"camera-photo-symbolic", "camera-photo"}},
        {"camera.fill", {"camera-photo-symbolic", "camera-photo"}},
        {"camera.aperture", {"camera-photo-symbolic", "camera-photo"}},
        {"camera.filters", {"applications-graphics-symbolic", "applications-graphics"}},
        {"camera.on.rectangle", {"camera-web-symbolic", "camera-photo-symbolic"}},
        {"camera.viewfinder", {"camera-web-symbolic", "camera-photo-symbolic"}},
        {"checklist", {"checkbox-checked-symbolic", "object-select-symbolic"}},
        {"checkmark.rectangle.stack", {"object-select-symbolic", "emblem-default-symbolic"}},
        {"circle.dashed", {"content-loading-symbolic", "radio-symbolic"}},
        {"circle.lefthalf.filled", {"display-brightness-symbolic", "preferences-color-symbolic"}},
        {"crop", {"transform-crop", "image-crop", "zoom-fit-best-symbolic"}},
        {"doc.badge.arrow.up", {"document-send-symbolic", "document-send"}},
        {"doc.richtext", {"x-office-document-symbolic", "x-office-document"}},
        {"eraser", {"edit-clear-symbolic", "edit-clear"}},
        {"exclamationmark.triangle", {"dialog-warning-symbolic", "dialog-warning"}},
        {"externaldrive.badge.checkmark", {"drive-harddisk-symbolic", "drive-harddisk"}},
        {"eyedropper", {"color-select-symbolic", "color-picker"}},
        {"sun.max.fill", {"weather-clear-symbolic", "weather-clear"}},
        {"moon.fill", {"weather-clear-night-symbolic", "weather-clear-night"}},
        {"paintpalette.fill", {"preferences-color-symbolic", "applications-graphics"}},
        {"cloud.fill", {"weather-overcast-symbolic", "weather-overcast"}},
        {"checkmark.circle.fill", {"emblem-ok-symbolic", "object-select-symbolic", "emblem-default"}},
        {"arrow.right", {"go-next-symbolic", "go-next"}},
        {"face.smiling", {"face-smile-symbolic", "face-smile"}},
        {"film", {"camera-video-symbolic", "applications-multimedia-symbolic"}},
        {"film.stack", {"camera-video-symbolic", "applications-multimedia-symbolic"}},
        {"flag", {"emblem-important-symbolic", "emblem-important"}},
        {"folder", {"folder-symbolic", "folder"}},
        {"folder.badge.questionmark", {"dialog-question-symbolic", "folder-symbolic"}},
        {"gearshape", {"emblem-system-symbolic", "preferences-system"}},
        {"gearshape.2", {"emblem-system-symbolic", "preferences-system"}},
        {"globe", {"web-browser-symbolic", "web-browser"}},
        {"heart", {"emblem-favorite-symbolic", "emblem-favorite"}},
        {"keyboard", {"preferences-desktop-keyboard-shortcuts-symbolic", "input-keyboard-symbolic", "input-keyboard"}},
        {"lightbulb", {"dialog-information-symbolic", "dialog-information"}},
        {"list.bullet.rectangle", {"view-list-bullet-symbolic", "view-list-symbolic"}},
        {"paintpalette", {"preferences-color-symbolic", "applications-graphics"}},
        {"pano", {"view-continuous-symbolic", "image-x-generic-symbolic"}},
        {"person.2", {"system-users-symbolic", "system-users"}},
        {"photo.on.rectangle", {"image-x-generic-symbolic", "image-x-generic"}},
        {"photo.on.rectangle.angled", {"emblem-photos-symbolic", "image-x-generic-symbolic"}},
        {"plus", {"list-add-symbolic", "list-add"}},
        {"plus.square.on.square", {"edit-copy-symbolic", "edit-copy"}},
        {"printer", {"printer-symbolic", "document-print"}},
        {"printer.filled.and.paper", {"document-print-symbolic", "document-print"}},
        {"rectangle.bottomthird.inset.filled", {"view-paged-symbolic", "view-fullscreen-symbolic"}},
        {"rectangle.inset.filled", {"view-fullscreen-symbolic", "view-fullscreen"}},
        {"rectangle.split.2x1", {"view-dual-symbolic", "view-dual"}},
        {"shuffle", {"media-playlist-shuffle-symbolic", "media-playlist-shuffle"}},
        {"rectangle.stack", {"view-paged-symbolic", "edit-copy-symbolic"}},
        {"sdcard", {"media-flash-symbolic", "media-flash"}},
        {"shippingbox", {"package-x-generic-symbolic", "package-x-generic"}},
        {"shippingbox.fill", {"package-x-generic-symbolic", "package-x-generic"}},
        {"sidebar.left", {"sidebar-show-symbolic", "view-dual-symbolic"}},
        {"sidebar.right", {"sidebar-show-right-symbolic", "view-dual-symbolic"}},
        {"slider.horizontal.3", {"preferences-system-symbolic", "emblem-system-symbolic"}},
        {"sparkle.magnifyingglass", {"edit-find-symbolic", "edit-find"}},
        {"square.3.layers.3d", {"view-paged-symbolic", "edit-copy-symbolic"}},
        {"square.and.arrow.down", {"document-save-symbolic", "document-save"}},
        {"square.and.arrow.up", {"send-to-symbolic", "document-send-symbolic"}},
        {"square.and.arrow.up.on.square", {"document-send-symbolic", "send-to-symbolic"}},
        {"square.dashed", {"selection-mode-symbolic", "edit-select-all-symbolic"}},
        {"square.grid.2x2", {"view-grid-symbolic", "view-app-grid-symbolic"}},
        {"square.grid.3x2", {"view-app-grid-symbolic", "view-grid-symbolic"}},
        {"square.grid.3x3", {"view-app-grid-symbolic", "view-grid-symbolic"}},
        {"square.on.square", {"edit-copy-symbolic", "edit-copy"}},
        {"star", {"starred-symbolic", "starred"}},
        {"text.quote", {"insert-text-symbolic", "format-text-italic"}},
        {"textformat.size", {"preferences-desktop-font-symbolic", "preferences-desktop-font"}},
        {"thermometer.sun", {"weather-clear-symbolic", "weather-clear"}},
        {"tshirt", {"applications-graphics-symbolic", "applications-graphics"}},
        {"wand.and.stars", {"starred-symbolic", "applications-graphics-symbolic"}},
        // the header, the centre's bars and the panel sections
        {"arrow.uturn.backward", {"edit-undo-symbolic", "edit-undo"}},
        {"arrow.uturn.forward", {"edit-redo-symbolic", "edit-redo"}},
        {"clock.arrow.circlepath", {"document-open-recent-symbolic", "document-open-recent"}},
        {"checkmark.circle", {"emblem-ok-symbolic", "object-select-symbolic"}},
        {"chevron.up", {"pan-up-symbolic", "go-up-symbolic"}},
        {"chevron.down", {"pan-down-symbolic", "go-down-symbolic"}},
        {"chevron.right", {"pan-end-symbolic", "go-next-symbolic"}},
        {"chevron.left", {"pan-start-symbolic", "go-previous-symbolic"}},
        // the history, snapshots and compare views
        {"circle", {"radio-symbolic"}},
        {"circle.inset.filled", {"radio-checked-symbolic"}},
        {"pin", {"view-pin-symbolic"}},
        {"pin.fill", {"view-pin-symbolic"}},
        {"xmark", {"window-close-symbolic", "process-stop-symbolic"}},
        {"rectangle.split.1x2", {"view-continuous-symbolic", "view-dual-symbolic"}},
        {"rectangle.split.2x1.fill", {"view-dual-symbolic"}},
        {"hand.tap", {"input-touchpad-symbolic", "input-mouse-symbolic"}},
        {"slider.horizontal.below.rectangle", {"preferences-system-symbolic", "emblem-system-symbolic"}},
        {"square.split.2x1", {"view-dual-symbolic"}},
        {"flag.fill", {"emblem-important-symbolic", "emblem-important"}},
        {"xmark.circle.fill", {"window-close-symbolic", "process-stop-symbolic"}},
        {"eye", {"view-reveal-symbolic"}},
        {"eye.slash", {"view-conceal-symbolic"}},
        {"arrow.counterclockwise", {"edit-undo-symbolic", "view-refresh-symbolic"}},
        {"arrow.triangle.2.circlepath", {"view-refresh-symbolic", "view-refresh"}},
        {"scissors", {"edit-cut-symbolic", "edit-cut"}},
        {"app.connected.to.app.below.fill", {"applications-system-symbolic", "applications-other"}},
        {"person.crop.rectangle", {"avatar-default-symbolic", "user-info-symbolic"}},
        {"person.crop.circle", {"avatar-default-symbolic", "user-info-symbolic"}},
        {"rectangle.stack.badge.magnifyingglass", {"edit-find-symbolic", "system-search-symbolic"}},
        // the Colour tab
        {"arrow.up.and.down.and.arrow.left.and.right", {"object-move-symbolic", "view-fullscreen-symbolic"}},
        {"arrow.up.and.down", {"object-flip-vertical-symbolic", "go-up-symbolic"}},
        {"scope", {"find-location-symbolic", "mark-location-symbolic"}},
        {"arrow.right", {"go-next-symbolic", "pan-end-symbolic"}},
        {"eyedropper.halffull", {"color-select-symbolic", "color-picker"}},
        // the colour volume's toolbar
        {"cube.transparent", {"view-app-grid-symbolic", "view-grid-symbolic"}},
        {"lasso", {"selection-mode-symbolic", "edit-select-all-symbolic"}},
        {"ellipsis", {"view-more-symbolic"}},
        {"arrow.up.left.and.arrow.down.right", {"view-fullscreen-symbolic", "view-fullscreen"}},
        {"arrow.down.right.and.arrow.up.left", {"view-restore-symbolic", "view-restore"}},
        {"checkmark", {"object-select-symbolic"}},
        // the Lab
        {"arrow.up", {"go-up-symbolic"}},
        {"arrow.down", {"go-down-symbolic"}},
        {"plus", {"list-add-symbolic"}},
        {"trash", {"user-trash-symbolic", "edit-delete-symbolic"}},
        {"folder.badge.plus", {"folder-new-symbolic", "folder-symbolic"}},
        {"folder.badge.minus", {"folder-open-symbolic", "folder-symbolic"}},
        {"eye.fill", {"view-reveal-symbolic"}},
        {"plus.magnifyingglass", {"zoom-in-symbolic"}},
        {"macwindow.on.rectangle", {"window-new-symbolic", "window-maximize-symbolic"}},
        {"rectangle.inset.topleft.filled", {"view-restore-symbolic", "focus-windows-symbolic"}},
        {"rectangle.lefthalf.inset.filled", {"view-dual-symbolic"}},
        {"paintbrush.pointed", {"applications-graphics-symbolic", "preferences-color-symbolic"}},
        {"circle.lefthalf.filled.inverse", {"display-brightness-symbolic"}},
        {"point.3.connected.trianglepath.dotted", {"view-continuous-symbolic"}},
        {"point.topleft.down.to.point.bottomright.curvepath", {"view-continuous-symbolic"}},
        {"circle.lefthalf.striped.horizontal", {"display-brightness-symbolic"}},
        {"circle.righthalf.filled", {"display-brightness-symbolic"}},
        {"circle.grid.cross", {"view-grid-symbolic"}},
        {"square.bottomhalf.filled", {"go-bottom-symbolic"}},
        {"square.tophalf.filled", {"go-top-symbolic"}},
        {"square.stack", {"edit-copy-symbolic"}},
        {"sun.haze", {"weather-fog-symbolic"}},
        {"sun.max", {"weather-clear-symbolic"}},
        {"thermometer.snowflake", {"weather-snow-symbolic"}},
        {"drop", {"media-record-symbolic"}},
        {"drop.halffull", {"radio-symbolic", "media-record-symbolic"}},
        {"leaf", {"emoji-nature-symbolic"}},
        {"arrow.triangle.swap", {"media-playlist-shuffle-symbolic"}},
        {"photo.stack", {"emblem-photos-symbolic", "image-x-generic-symbolic"}},
        {"exclamationmark.triangle.fill", {"dialog-warning-symbolic", "dialog-warning"}},
        {"dial.medium", {"emblem-system-symbolic", "preferences-system-symbolic"}},
        // A protractor: the themes have no ruler.
        {"ruler", {"applications-engineering-symbolic", "preferences-system-symbolic"}},
    };
    return table;
}

std::vector<std::string_view> iconNamesOf(std::string_view symbol) {
    for (const SymbolIcon& e : symbolIconTable())
        if (e.symbol == symbol) return e.names;
    return {};
}

namespace {

QIcon themeIcon(std::string_view symbol) {
    static const bool fallback = [] {
        // Platforms without a desktop theme (offscreen, a bare X server) search no icon
        // folders at all: the XDG data folders' icons, then Adwaita as the theme.
        QStringList paths = QIcon::themeSearchPaths();
        QStringList data = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        for (const QString& dir : data)
            if (!paths.contains(dir + "/icons")) paths << dir + "/icons";
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
        else if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
            QIcon::setFallbackThemeName("Adwaita");
        return true;
    }();
    (void)fallback;
    for (std::string_view name : iconNamesOf(symbol)) {
        QIcon icon = QIcon::fromTheme(QString::fromUtf8(name.data(), qsizetype(name.size())));
        if (!icon.isNull()) return icon;
    }
    return {};
}

// The icon's shape filled with one colour.
QPixmap tinted(const QPixmap& source, const QColor& colour) {
    QPixmap out(source.size());
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, source);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colour);
    return out;
}

}  // namespace

QIcon symbolIcon(std::string_view symbol, const QColor& colour) {
    static std::map<std::pair<std::string, QRgb>, QIcon> cache;
    auto key = std::make_pair(std::string(symbol), colour.rgba());
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    QIcon source = themeIcon(symbol);
    QIcon out;
    if (!source.isNull())
        for (int size : {16, 24, 32, 48}) {
            QPixmap pm = source.pixmap(QSize(size, size));
            if (!pm.isNull()) out.addPixmap(tinted(pm, colour));
        }
    cache.emplace(key, out);
    return out;
}

}  // namespace k58
