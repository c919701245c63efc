#pragma once
// Owning handles for libheif's objects, for the sources that read or write HEIF.
#include <algorithm>
#include <memory>

#include <libheif/heif.h>

#include "platform/decode_limits.h"

namespace k58::detail {

struct HeifContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct HeifEncoderFree {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct HeifOptionsFree {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextFree>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleFree>;
using HeifImage = std::unique_ptr<heif_image, HeifImageFree>;
using HeifEncoder = std::unique_ptr<heif_encoder, HeifEncoderFree>;
using HeifOptions = std::unique_ptr<heif_encoding_options, HeifOptionsFree>;

inline bool heifOk(const heif_error& e) { return e.code == heif_error_Ok; }

// A handle's picture decoded. libheif sizes what it decodes by the coded stream, which a damaged
// file can make far larger than the picture it declares (a 16 × 16 photo coded as 63,727 ×
// 65,519: gigabytes for a file of a kilobyte), so the context's limit is held to the declared
// size (before any crop or turn), with room for a coding block's rounding: such a file is
// refused before its planes are made.
inline heif_error decodeAsDeclared(heif_context* ctx, const heif_image_handle* handle, heif_image** out,
                                   heif_colorspace space, heif_chroma chroma) {
    const int side = std::max({heif_image_handle_get_width(handle), heif_image_handle_get_height(handle),
                               heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle), 0});
    heif_context_set_maximum_image_size_limit(ctx, std::min(decodeLimit::maxSide, side + 128));
    return heif_decode_image(handle, out, space, chroma, nullptr);
}

}  // namespace k58::detail
