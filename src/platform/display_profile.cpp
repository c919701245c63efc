#include "platform/display_profile.h"

#include <cstdlib>
#include <cstring>

#include <memory>

#include <QGuiApplication>
#include <lcms2.h>
#include <tbb/parallel_for.h>
#include <xcb/xcb.h>

namespace k58 {

std::vector<std::uint8_t> screenProfile() {
    std::vector<std::uint8_t> out;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return out;
    const char* name = "_ICC_PROFILE";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!atom) return out;
    const xcb_atom_t property = atom->atom;
    std::free(atom);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (property == XCB_ATOM_NONE || !screen) return out;
    // Up to 16 MB, far beyond any display profile.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, property, XCB_ATOM_CARDINAL, 0, 4u << 20), nullptr);
    if (!reply) return out;
    if (reply->format == 8) {
        const auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        out.assign(bytes, bytes + xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return out;
}

bool convertRgba8(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to, std::uint8_t* pixels,
                  int width, int height, std::size_t stride) {
    const auto open = [](const std::vector<std::uint8_t>& bytes) {
        cmsHPROFILE p = bytes.size() >= 132 ? cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())) : nullptr;
        if (p && cmsGetColorSpace(p) != cmsSigRgbData) {
            cmsCloseProfile(p);
            p = nullptr;
        }
        return std::unique_ptr<void, decltype(&cmsCloseProfile)>(p, &cmsCloseProfile);
    };
    const auto in = open(from), out = open(to);
    if (!in || !out) return false;
    const std::unique_ptr<void, decltype(&cmsDeleteTransform)> t(
        cmsCreateTransform(in.get(), TYPE_RGBA_8, out.get(), TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_COPY_ALPHA),
        &cmsDeleteTransform);
    if (!t) return false;
    tbb::parallel_for(0, height, [&](int y) {
        std::uint8_t* row = pixels + std::size_t(y) * stride;
        cmsDoTransform(t.get(), row, row, cmsUInt32Number(width));
    });
    return true;
}

}  // namespace k58
