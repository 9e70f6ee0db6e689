// The host channel over JNI: the Java VM holder, per-thread environments with attachment, host
// classes kept as global references, and text conversion through UTF-16.
#pragma once

#include <jni.h>

#include <string>

#include "Classes/bridge/HostChannel.h"

namespace bridge {

// The process's Java VM; JNI_OnLoad fills it, every host call reads it.
class JavaVmHolder {
public:
    static void setJavaVM(JavaVM* vm);
    static JavaVM* getJavaVM();
};

class JniHostChannel : public HostChannel {
public:
    static JniHostChannel* instance();

    std::optional<HostValue> callStatic(const char* hostClass, const char* method,
                                        const char* signature, const HostArgs& args) override;

    // Finds every host class and keeps it. Called from JNI_OnLoad, where the class loader
    // that loaded the library is in force; threads attached later by native code only see the
    // system class loader and rely on these references.
    void preloadClasses(JNIEnv* env);

    // The current thread's environment at JNI 1.4, attaching the thread when needed; it then
    // stays attached until it ends. Logs with tag and answers null on failure.
    static JNIEnv* currentEnv(const char* tag);

private:
    // A global reference to the host class, found on first use; null (logged) when missing.
    jclass hostClass(JNIEnv* env, const char* simpleName, bool logFailure);
};

// A new Java string from UTF-8 (through UTF-16, so any bytes are safe). Null on failure, with
// the exception cleared and logged under tag.
jstring newJavaString(JNIEnv* env, const std::string& text, const char* tag);
// The UTF-8 of a Java string; empty for null.
std::string fromJavaString(JNIEnv* env, jstring text);

// When an exception is pending: logs it under tag with the context, clears it and answers true.
// Any further JNI call with an exception pending is an error that aborts the VM under CheckJNI,
// and a host method that throws must fail as a call, not take the app down.
bool clearPendingException(JNIEnv* env, const char* tag, const char* context);

}  // namespace bridge
