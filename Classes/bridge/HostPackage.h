// The Java package of the host classes, in its two forms: the class-name path that FindClass
// takes and the mangled form in exported JNI symbol names. A check keeps the two in step.
#pragma once

#include <cstddef>

// The host classes live in com.numbaroo.host. Change both lines together.
#define NUMBAROO_HOST_PACKAGE_PATH "com/numbaroo/host"
#define NUMBAROO_HOST_PACKAGE_MANGLED com_numbaroo_host

// NUMBAROO_JNI(MoxGameMsgBox, onMoxGameMsgBoxResult) is the exported name of that native method.
#define NUMBAROO_JNI_CAT3(pkg, cls, method) Java_##pkg##_##cls##_##method
#define NUMBAROO_JNI_EXPAND(pkg, cls, method) NUMBAROO_JNI_CAT3(pkg, cls, method)
#define NUMBAROO_JNI(cls, method) NUMBAROO_JNI_EXPAND(NUMBAROO_HOST_PACKAGE_MANGLED, cls, method)

namespace bridge {

constexpr const char* kHostPackage = NUMBAROO_HOST_PACKAGE_PATH;

// The simple names of every host class; the JNI channel resolves them all when the library
// loads, while the loading class's class loader is the current one.
constexpr const char* kHostClassNames[] = {
    "MoxGameContentProxy", "MoxGameProperty",  "MoxGameUtils",     "MoxGameWebLog",
    "MoxGameMsgBox",       "MoxGameAppLaunch", "MoxGameLocalPush", "MoxGamePatcher",
    "HostClientProxy",     "MoviePlayerProxy", "CameraProxy",      "ShareHelper",
};

namespace detail {
// Whether mangled is path with '/' as '_' (package names here must not contain '_', which JNI
// would escape as "_1").
constexpr bool manglesTo(const char* path, const char* mangled) {
    for (size_t i = 0;; ++i) {
        const char p = path[i];
        const char m = mangled[i];
        if (p == '\0' || m == '\0') return p == m;
        if (p == '_') return false;
        if ((p == '/' ? '_' : p) != m) return false;
    }
}
#define NUMBAROO_STRINGIFY2(x) #x
#define NUMBAROO_STRINGIFY(x) NUMBAROO_STRINGIFY2(x)
static_assert(manglesTo(NUMBAROO_HOST_PACKAGE_PATH,
                        NUMBAROO_STRINGIFY(NUMBAROO_HOST_PACKAGE_MANGLED)),
              "the two forms of the host package disagree");
}  // namespace detail

}  // namespace bridge
