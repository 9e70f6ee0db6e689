// The exported JNI symbols: JNI_OnLoad and the native methods of the host classes. Each one
// converts its Java arguments and calls the plain entry point of the same name.
#include "Classes/bridge/HostEntryPoints.h"
#include "Classes/bridge/HostPackage.h"
#include "Classes/bridge/JniHostChannel.h"

#include <jni.h>

#include <vector>

using bridge::fromJavaString;

extern "C" {

// Turns calls from Java into calls of the plain C++ entry points. JNI_OnLoad runs first, when the
// library is loaded, and stores the VM and preloads the host classes. After that each exported
// function converts its arguments on the calling Java thread, while its JNIEnv and local
// references are valid, and passes on only C++ values. That order matters because the entry points
// may post the work to another thread, where neither the JNIEnv nor the references could be used.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
    bridge::JavaVmHolder::setJavaVM(vm);
    JNIEnv* env = nullptr;
    // If no JNIEnv is available, only the preloading is skipped; the library still loads.
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) == JNI_OK && env) {
        bridge::JniHostChannel::instance()->preloadClasses(env);
    }
    // The VM refuses to load the library if it does not support the version returned here.
    return JNI_VERSION_1_4;
}

// The macro expands to
// Java_com_numbaroo_host_MoxGameContentProxy_onMoxGameContentProxyDownloadState. The VM finds the
// function by that name, so the class and method given here must match the Java declaration; a
// mismatch shows up only when Java calls the method. The jclass parameter marks a static native
// method.
JNIEXPORT void JNICALL NUMBAROO_JNI(MoxGameContentProxy, onMoxGameContentProxyDownloadState)(
    JNIEnv* env, jclass, jstring url, jlong bytesSoFar, jlong totalBytes, jint state) {
    bridge::entry::MoxGameContentProxy_onMoxGameContentProxyDownloadState(
        fromJavaString(env, url), bytesSoFar, totalBytes, state);
}

// Plain numbers need no conversion, so the JNIEnv stays unnamed here and in the similar exports
// below.
JNIEXPORT void JNICALL NUMBAROO_JNI(MoxGameMsgBox, onMoxGameMsgBoxResult)(JNIEnv*, jclass,
                                                                          jint sequenceId,
                                                                          jint buttonIndex) {
    bridge::entry::MoxGameMsgBox_onMoxGameMsgBoxResult(sequenceId, buttonIndex);
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoxGameMsgBox, onMoxGameMsgInputBoxResult)(JNIEnv* env, jclass,
                                                                               jint sequenceId,
                                                                               jint buttonIndex,
                                                                               jstring text) {
    // The string is converted before the entry point is entered, so a posted task never holds a
    // jstring.
    bridge::entry::MoxGameMsgBox_onMoxGameMsgInputBoxResult(sequenceId, buttonIndex,
                                                            fromJavaString(env, text));
}

JNIEXPORT jstring JNICALL NUMBAROO_JNI(MoxGamePatcher, onCheckToBeUpdatedFile)(JNIEnv* env, jclass,
                                                                               jstring path) {
    // The entry point answers on this same thread, so env is still the right one for building the
    // Java string below.
    const std::string answer =
        bridge::entry::MoxGamePatcher_onCheckToBeUpdatedFile(fromJavaString(env, path));
    return bridge::newJavaString(env, answer, "MoxGamePatcher");
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoxGamePatcher, onEventPopupClosed)(JNIEnv*, jclass,
                                                                        jboolean flag) {
    // jboolean is an 8-bit number; the comparison turns every nonzero value into true.
    bridge::entry::MoxGamePatcher_onEventPopupClosed(flag != JNI_FALSE);
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoxGamePatcher, onPatchComplete)(JNIEnv*, jclass) {
    bridge::entry::MoxGamePatcher_onPatchComplete();
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoxGamePatcher, onNotiDownloadStatus)(JNIEnv*, jclass,
                                                                          jint done, jint total) {
    bridge::entry::MoxGamePatcher_onNotiDownloadStatus(done, total);
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoxGamePatcher, onFirstTimeAppInstall)(JNIEnv*, jclass) {
    bridge::entry::MoxGamePatcher_onFirstTimeAppInstall();
}

// Flag, position and duration go on in the order Java passes them. Position and duration are both
// jint, so the compiler would not notice if they were swapped.
JNIEXPORT void JNICALL NUMBAROO_JNI(MoviePlayerProxy,
                                    nativeNotifyOnPrepareComplete)(JNIEnv*, jclass, jboolean flag,
                                                                   jint position, jint duration) {
    bridge::entry::MoviePlayerProxy_nativeNotifyOnPrepareComplete(flag != JNI_FALSE, position,
                                                                  duration);
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoviePlayerProxy,
                                    nativeNotifyOnPlayingInfo)(JNIEnv*, jclass, jboolean flag,
                                                               jint position, jint duration) {
    bridge::entry::MoviePlayerProxy_nativeNotifyOnPlayingInfo(flag != JNI_FALSE, position,
                                                              duration);
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoviePlayerProxy, nativeNotifyOnMoviePlayerComplete)(JNIEnv*,
                                                                                         jclass) {
    bridge::entry::MoviePlayerProxy_nativeNotifyOnMoviePlayerComplete();
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoviePlayerProxy, nativeNotifyOnMoviePlayerError)(JNIEnv*,
                                                                                      jclass) {
    bridge::entry::MoviePlayerProxy_nativeNotifyOnMoviePlayerError();
}

JNIEXPORT void JNICALL NUMBAROO_JNI(MoviePlayerProxy,
                                    nativeNotifyOnScreenShotReceived)(JNIEnv* env, jclass,
                                                                      jbyteArray image) {
    // Owns the image bytes for the length of this call. The entry point makes its own copy when
    // the delivery may be posted.
    std::vector<uint8_t> bytes;
    // A null array leaves the vector empty, and the delivery still takes place with length 0.
    if (image) {
        bytes.resize(static_cast<size_t>(env->GetArrayLength(image)));
        // An empty vector may have a null data pointer, so the copy is skipped for a zero-length
        // array.
        if (!bytes.empty()) {
            // Copies into our own buffer, so there are no array elements to release afterwards.
            // jbyte is signed, hence the cast; the bits stay the same.
            env->GetByteArrayRegion(image, 0, static_cast<jsize>(bytes.size()),
                                    reinterpret_cast<jbyte*>(bytes.data()));
        }
    }
    bridge::entry::MoviePlayerProxy_nativeNotifyOnScreenShotReceived(bytes.data(), bytes.size());
}

JNIEXPORT void JNICALL NUMBAROO_JNI(CameraProxy, nativeNotifyOnCameraProxyState)(JNIEnv*, jclass,
                                                                                 jint state) {
    bridge::entry::CameraProxy_nativeNotifyOnCameraProxyState(state);
}

// Both strings are converted whether or not the capture succeeded, so the receiver gets path and
// text in either case.
JNIEXPORT void JNICALL NUMBAROO_JNI(CameraProxy, nativeNotifyOnCameraProxyCaptureComplete)(
    JNIEnv* env, jclass, jstring path, jboolean success, jstring text) {
    bridge::entry::CameraProxy_nativeNotifyOnCameraProxyCaptureComplete(
        fromJavaString(env, path), success != JNI_FALSE, fromJavaString(env, text));
}

JNIEXPORT void JNICALL NUMBAROO_JNI(
    CameraProxy, nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete)(JNIEnv* env, jclass,
                                                                      jstring path, jint result) {
    // The path becomes a C++ string here, while the result code goes on as it came, without being
    // interpreted.
    bridge::entry::CameraProxy_nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete(
        fromJavaString(env, path), result);
}

JNIEXPORT void JNICALL NUMBAROO_JNI(ShareHelper, nativeOnShareImageResult)(JNIEnv*, jclass,
                                                                           jint result) {
    // The code is not checked against a range; its meaning is left to ShareHelper.
    bridge::entry::ShareHelper_nativeOnShareImageResult(result);
}

// The way in for host messages: from here the two texts go through the entry point to
// HostClientProxy::deliverMessage, which calls the registered handlers. With a queue set and a
// call from another thread, this returns to Java without waiting for them.
JNIEXPORT void JNICALL NUMBAROO_JNI(HostClientProxy, nativeSendMessageToClient)(JNIEnv* env, jclass,
                                                                                jstring name,
                                                                                jstring data) {
    bridge::entry::HostClientProxy_nativeSendMessageToClient(fromJavaString(env, name),
                                                             fromJavaString(env, data));
}

}  // extern "C"
