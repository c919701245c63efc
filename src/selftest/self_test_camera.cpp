// The checks of cameras on a cable: the palette and the camera browser, the PTP containers
// of the Sony remote connection, studio sets and the shoot overlay.
#include "selftest/self_test.h"

#include "camera/camera_browser.h"
#include "camera/ptp.h"
#include "camera/shoot_overlay.h"
#include "camera/sony.h"
#include "camera/studio_set.h"
#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "model/camera_model.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_current_url.h"
#include "platform/video.h"
#include "ui/commands/palette_items.h"
#include "ui/commands/palette_search.h"

#include <algorithm>
#include <cstdio>

namespace k58 {

namespace {

// Builds PTP blocks by hand and compares them with what the PTP code writes or reads. The helpers
// append to one buffer, low byte first, so the order of the calls is the layout. The set checks
// work on the live model instead: they put the earlier edit back and take the test set out, while
// the stored overlay ends at its default.
void put16(PtpBytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}

// The low byte goes first, so 0x11 becomes 11 00 00 00.
void put32(PtpBytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// A PTP string: the count of UTF-16 units with the closing zero, the units, the zero.
void putString(PtpBytes& b, const std::string& ascii) {
    // The count is one byte and includes the closing zero, so the text may have at most 254
    // characters. "Sony PTP Extensions" has 19: the count is 20 and the string takes 1 + 40 = 41
    // bytes.
    b.push_back(std::uint8_t(ascii.size() + 1));
    for (char c : ascii) put16(b, std::uint16_t(static_cast<unsigned char>(c)));
    put16(b, 0);
}

}  // namespace

Task SelfTest::paletteAndCameraTests(ModelState& m) {
    const auto a = PaletteSearch::score("hdr", "Merge to HDR");
    const auto b = PaletteSearch::score("hdr", "Show Clipping");
    check(a && *a >= 1 && !b, "the palette finds \u201CMerge to HDR\u201D from \u201Chdr\u201D");
    const auto c = PaletteSearch::score("mtp", "Merge to Panorama");
    check(c && *c > 0, "\u2026and from the letters in order (\u201Cmtp\u201D)");
    const std::vector<PaletteItem> items = paletteItems(m, nullptr);
    const bool deliver = std::any_of(items.begin(), items.end(), [](const PaletteItem& i) { return i.title == "Deliver\u2026"; });
    const bool look = deliver && std::any_of(items.begin(), items.end(),
                                             [](const PaletteItem& i) { return i.kind == PaletteItem::Kind::look; });
    // Each search runs only if the one before it succeeded, so this last flag stands for all
    // three.
    const bool place = look && std::any_of(items.begin(), items.end(),
                                           [](const PaletteItem& i) { return i.kind == PaletteItem::Kind::place; });
    check(place, "the palette lists actions, looks and places (" + std::to_string(items.size()) + " items)");
    CameraBrowser& browser = core_calls::cameraModel(m).browser();
    browser.start();
    // The pause gives the browser time to find cameras before the count is read; a count of zero
    // is still a pass.
    co_await sleep(1);
    const std::size_t n = browser.cameras().size();
    print("PASS  the camera browser starts (" + std::to_string(n) + " camera" + (n == 1 ? "" : "s") + " on a cable)");
    browser.stop();
}

void SelfTest::sonyPTPTests() {
    PtpBytes expected;
    // The length counts itself: 4 for the length, 2 for the type, 2 for the code and 4 × 4 for the
    // transaction number and three parameters make 24.
    for (std::uint32_t v : {24u}) put32(expected, v);
    put16(expected, 1);
    put16(expected, 0x9201);
    for (std::uint32_t v : {0u, 2u, 0u, 0u}) put32(expected, v);
    check(PTP::command(0x9201, {2, 0, 0}) == expected, "PTP: a command block is laid out as cameras expect");

    PtpBytes info;
    put16(info, 100);
    put32(info, 0x11);
    put16(info, 100);
    putString(info, "Sony PTP Extensions");
    put16(info, 0);
    const std::vector<std::uint16_t> ops{0x1001, 0x1002, 0x1008, 0x1009, 0x9201, 0x9202, 0x9207, 0x9209};
    put32(info, std::uint32_t(ops.size()));
    for (std::uint16_t op : ops) put16(info, op);
    put32(info, 0);
    const auto device = PTP::deviceInfo(info);
    // The size test guards the fixture itself: 8 bytes before the string, 41 for it, 2 after it, 4
    // + 16 for the eight operations and 4 for an empty list make 75.
    check(info.size() == 75 && device && device->vendor == 0x11 &&
              device->operations == std::set<std::uint16_t>(ops.begin(), ops.end()),
          "PTP: reads a Sony's vendor and the operations it supports");

    PtpBytes object(52, 0);
    // The size sits at offset 8, low byte first: 00 10 9A 01 is 0x019A1000, or 26873856. The name
    // has to follow the 52 fixed bytes.
    object[8] = 0x00, object[9] = 0x10, object[10] = 0x9A, object[11] = 0x01;
    putString(object, "DSC01234.ARW");
    const auto frame = PTP::objectInfo(object);
    check(frame && frame->name == "DSC01234.ARW" && frame->size == 26873856,
          "PTP: reads a frame's name and size (" + (frame ? frame->name : std::string("nothing")) + ")");

    PtpBytes response;
    // A response without parameters is 4 + 2 + 2 + 4 = 12 bytes; the event below carries one
    // 32-bit parameter and so has 16.
    put32(response, 12);
    put16(response, 3);
    put16(response, 0x2001);
    put32(response, 7);
    PtpBytes event;
    put32(event, 16);
    put16(event, 4);
    put16(event, 0xC201);
    put32(event, 0);
    put32(event, 0xFFFFC001);
    bool read = PTP::responseCode(response) == std::optional<std::uint16_t>(0x2001);
    if (read) {
        const auto e = PTP::event(event);
        read = e && e->code == 0xC201 && e->param == std::optional<std::uint32_t>(0xFFFFC001);
    }
    check(read, "PTP: reads response codes and Sony's frame-added event");

    const PtpBytes broken{0x01, 0x02, 0x03};
    bool refused = !PTP::deviceInfo(broken);
    // Twenty bytes end before the 52 that precede a frame's name, so the reader must return
    // nothing.
    if (refused) refused = !PTP::objectInfo(PtpBytes(20, 0));
    check(refused, "PTP: short or broken replies are refused, not misread");
}

void SelfTest::setsAndOverlayTests(ModelState& m) {
    CameraModel& cm = core_calls::cameraModel(m);
    const auto url = core_calls::currentURL(m);
    const bool video = url && Video::isVideo(url->toLocalFile().toStdString());
    // Only the set checks need a still photo; the overlay and live-view checks below run in any
    // case.
    if (core_calls::hasPhoto(m) && !video) {
        const EditSettings kept = core_calls::settings(m);
        core_calls::editModel(m).commit();
        EditSettings withSet = core_calls::settings(m);
        withSet.exposure = 0.3;
        core_calls::setSettings(m, withSet);
        core_calls::editModel(m).commit();
        const std::size_t before = SetStore::load().size();
        cm.saveSetFromCurrent("Studio test set", "Client", "Key 45\u00B0 left, \u00BD power");
        const std::vector<StudioSet> saved = SetStore::load();
        // The new set is expected at the front, and is taken only when the list has grown, so that
        // an older set is not used if nothing was saved.
        const std::optional<StudioSet> made =
            saved.size() > before && !saved.empty() ? std::optional(saved.front()) : std::nullopt;
        const std::string camera = made ? made->camera : std::string();
        // The set holds the open photo's camera line (a photo without camera facts has none).
        const std::string photoCamera = core_calls::info(m) ? core_calls::info(m)->camera : std::string();
        check(made && made->name == "Studio test set" && made->settings && made->settings->exposure == 0.3 &&
                  camera == photoCamera,
              "set recall: saved with the edit and the camera settings (" + camera + ")");
        core_calls::editModel(m).commit();
        EditSettings plain = core_calls::settings(m);
        // The exposure goes to 0 first, so the 0.3 checked below has to come from useSet.
        plain.exposure = 0;
        core_calls::setSettings(m, plain);
        core_calls::editModel(m).commit();
        if (made) cm.useSet(*made);
        check(core_calls::settings(m).exposure == 0.3, "set recall: using a set brings its edit back");
        std::vector<StudioSet> rest;
        // Removal goes by name, so a test set left by an interrupted run goes too.
        for (const StudioSet& s : SetStore::load())
            if (s.name != "Studio test set") rest.push_back(s);
        cm.setSets(std::move(rest));
        core_calls::editModel(m).commit();
        core_calls::setSettings(m, kept);
        core_calls::editModel(m).commit();
    }

    ShootOverlay ghost;
    ghost.kind = OverlayKind::ghost;
    ghost.opacity = 0.6;
    ghost.save(core_calls::defaults(m));
    check(ShootOverlay::load(core_calls::defaults(m)) == ghost, "overlay: the choice is kept");
    const ShootOverlay standard;
    standard.save(core_calls::defaults(m));
    cm.setOverlay(standard);

    // Twelve bytes stand before the JPEG and three zeros after it, so both ends must be cut: the
    // result has to be exactly the 11 bytes from FF D8 to FF D9.
    PtpBytes frame{0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04};
    const PtpBytes jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x09, 0x09, 0x09, 0xFF, 0xD9};
    frame.insert(frame.end(), jpeg.begin(), jpeg.end());
    frame.insert(frame.end(), {0x00, 0x00, 0x00});
    const auto found = Sony::liveJPEG(frame);
    check(found && *found == jpeg, "Sony live view: the JPEG inside a live-view frame is found");
}

}  // namespace k58
