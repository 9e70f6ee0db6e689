// The one place the engine includes the GLES 2 headers, plus the debug-only error check that
// wraps GL calls while developing.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace engine {

// Logs (tag "gl:") every pending GL error with the call site; answers whether there was one.
bool checkGLError(const char* what, const char* file, int line);

}  // namespace engine

// Debug builds check after the call; release builds compile to the bare call.
#ifndef NDEBUG
#define GL_CHECK(call)                                     \
    do {                                                   \
        call;                                              \
        ::engine::checkGLError(#call, __FILE__, __LINE__); \
    } while (0)
#else
#define GL_CHECK(call) \
    do {               \
        call;          \
    } while (0)
#endif
