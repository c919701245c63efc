#include "platform/display_profile.h"

#include <cstdlib>
#include <cstring>

#include <algorithm>

#include <memory>
#include <mutex>

#include <QGuiApplication>
#include <QScreen>
#include <lcms2.h>
#include <tbb/parallel_for.h>
#include <xcb/xcb.h>

namespace k58 {

namespace {

// The root window's "_ICC_PROFILE" holds the first screen's profile, "_ICC_PROFILE_<n>" the
// n-th's (the ICC Profiles in X convention, numbered as Xinerama numbers the screens).
std::vector<std::uint8_t> rootWindowProfile(int screenIndex) {
    std::vector<std::uint8_t> out;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return out;
    const std::string name = screenIndex > 0 ? "_ICC_PROFILE_" + std::to_string(screenIndex) : std::string("_ICC_PROFILE");
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, std::uint16_t(name.size()), name.data()), nullptr);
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

}  // namespace

std::vector<std::uint8_t> screenProfile(const QScreen* screen) {
    if (!qGuiApp) return {};
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const int index = screen ? int(screens.indexOf(const_cast<QScreen*>(screen))) : 0;
    std::vector<std::uint8_t> out = rootWindowProfile(std::max(index, 0));
    if (!out.empty()) return out;
    // Pictures drawn for no screen at all (tests, a headless run) ask nobody.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return out;
    if (screen) out = colordProfile(screen->name().toStdString());
    return out;
}

namespace {

using Transform = std::shared_ptr<void>;

Transform makeTransform(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to,
                        cmsUInt32Number outFormat) {
    const auto open = [](const std::vector<std::uint8_t>& bytes) {
        cmsHPROFILE p = bytes.size() >= 132 ? cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size())) : nullptr;
        if (p && cmsGetColorSpace(p) != cmsSigRgbData) {
            cmsCloseProfile(p);
            p = nullptr;
        }
        return std::unique_ptr<void, decltype(&cmsCloseProfile)>(p, &cmsCloseProfile);
    };
    const auto in = open(from), out = open(to);
    if (!in || !out) return nullptr;
    cmsHTRANSFORM t = cmsCreateTransform(in.get(), TYPE_RGBA_8, out.get(), outFormat, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_COPY_ALPHA);
    return t ? Transform(t, &cmsDeleteTransform) : nullptr;
}

// Building a transform costs about as much as running it over a whole preview, and a drag
// converts a preview every frame between the same two profiles: the last few are kept.
// A transform's cache is copied per call, so one transform serves several threads at once.
Transform transformFor(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to,
                       cmsUInt32Number outFormat) {
    struct Kept {
        std::vector<std::uint8_t> from, to;
        cmsUInt32Number format = 0;
        Transform transform;
    };
    constexpr std::size_t kKept = 4;
    static std::mutex mutex;
    static std::vector<Kept> kept;  // newest last
    {
        const std::lock_guard lock(mutex);
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->format == outFormat && it->from == from && it->to == to) {
                Kept found = std::move(*it);
                kept.erase(it);
                kept.push_back(std::move(found));
                return kept.back().transform;
            }
    }
    Transform made = makeTransform(from, to, outFormat);
    if (!made) return nullptr;
    const std::lock_guard lock(mutex);
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.push_back({from, to, outFormat, made});
    return made;
}

bool convert(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to, cmsUInt32Number outFormat,
             const std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride, int width,
             int height) {
    const Transform t = transformFor(from, to, outFormat);
    if (!t) return false;
    // Long runs of clear pixels (all four bytes 0, as round the colour volume's dots) take the
    // transform's answer for one clear pixel instead of each passing through it. Both sides
    // are four bytes a pixel here (RGBA in, RGBA or BGRA out).
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    std::uint8_t clearOut[4];
    cmsDoTransform(t.get(), clear, clearOut, 1);
    constexpr int skipFrom = 16;  // shorter runs cost less converted than cut out
    tbb::parallel_for(0, height, [&](int y) {
        const std::uint8_t* row = in + std::size_t(y) * inStride;
        std::uint8_t* dst = out + std::size_t(y) * outStride;
        const auto isClear = [row](int x) {
            std::uint32_t w;
            std::memcpy(&w, row + 4 * std::size_t(x), 4);
            return w == 0;
        };
        int done = 0, x = 0;
        while (x < width) {
            if (!isClear(x)) {
                ++x;
                continue;
            }
            int end = x + 1;
            while (end < width && isClear(end)) ++end;
            if (end - x >= skipFrom) {
                if (x > done) cmsDoTransform(t.get(), row + 4 * std::size_t(done), dst + 4 * std::size_t(done), cmsUInt32Number(x - done));
                for (int i = x; i < end; ++i) std::memcpy(dst + 4 * std::size_t(i), clearOut, 4);
                done = end;
            }
            x = end;
        }
        if (width > done) cmsDoTransform(t.get(), row + 4 * std::size_t(done), dst + 4 * std::size_t(done), cmsUInt32Number(width - done));
    });
    return true;
}

}  // namespace

bool convertRgba8(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to, std::uint8_t* pixels,
                  int width, int height, std::size_t stride) {
    return convert(from, to, TYPE_RGBA_8, pixels, stride, pixels, stride, width, height);
}

bool convertRgba8ToBgra8(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to,
                         const std::uint8_t* in, std::size_t inStride, std::uint8_t* out, std::size_t outStride,
                         int width, int height) {
    return convert(from, to, TYPE_BGRA_8, in, inStride, out, outStride, width, height);
}

}  // namespace k58
