#pragma once
// libjpeg's error hook for our encoders and decoders: errors jump back to the caller's
// setjmp instead of ending the process. Only for the platform's own .cpp files.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace k58::detail {

struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] inline void jpegErrorJump(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

}  // namespace k58::detail
