// The renderer hook as the host's native method: the host's renderer class calls it with its
// surface size and the environment settings every time it has made its drawing surface.
#include <jni.h>

#include "Classes/app/GameApplication.h"
#include "Classes/bridge/HostPackage.h"
#include "Classes/bridge/JniHostChannel.h"

extern "C" {

JNIEXPORT void JNICALL NUMBAROO_JNI(NumbarooRenderer, nativeInit)(JNIEnv* env, jclass, jint width,
                                                                  jint height, jstring settings) {
    app::nativeInit(width, height, bridge::fromJavaString(env, settings));
}

}  // extern "C"
