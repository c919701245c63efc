#pragma once
// Owning handles for libheif's objects, for the sources that read or write HEIF.
#include <memory>

#include <libheif/heif.h>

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

}  // namespace k58::detail
