#include "platform/ffmpeg_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace k58::ffmpeg {

namespace {

// The major versions of the headers built against: another major has another ABI.
constexpr const char* kFormat = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kScale = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

void* openLibrary(const char* name) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("FFmpeg could not be loaded (") + name + "): " + (why ? why : "not found"));
    }
    return handle;
}

Library load() {
    // The handle of libavformat finds what libavcodec and libavutil define too: they are its
    // own dependencies.
    void* const format = openLibrary(kFormat);
    void* const scale = openLibrary(kScale);
    const auto find = [&](const char* name) {
        void* f = dlsym(format, name);
        if (!f) f = dlsym(scale, name);
        if (!f) throw std::runtime_error(std::string("FFmpeg's libraries lack ") + name);
        return f;
    };
    Library l;
#define K58_FFMPEG_FIND(name) l.name = reinterpret_cast<decltype(l.name)>(find(#name));
    K58_FFMPEG_FUNCTIONS(K58_FFMPEG_FIND)
#undef K58_FFMPEG_FIND
    return l;
}

}  // namespace

const Library& lib() {
    // A failed load throws out of the initialiser, so the next call tries again.
    static const Library loaded = load();
    return loaded;
}

}  // namespace k58::ffmpeg
