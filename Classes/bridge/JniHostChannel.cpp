// Host calls over JNI. Every failure (no VM, no environment, missing class or method, a Java
// exception) logs under the host class's name and answers nullopt so the caller's default wins.
#include "Classes/bridge/JniHostChannel.h"

#include "Classes/bridge/HostPackage.h"
#include "Classes/bridge/HostText.h"
#include "engine/base/Log.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

namespace bridge {

namespace {

// Takes a static Java call from its signature to a converted result. The VM pointer stored here
// gives the calling thread an environment, the class comes from a cache of global references, and
// arguments and result pass through jvalues chosen by parsed type. Threads share the atomic VM
// pointer and the class cache behind its mutex, while the attach guard is per thread. setJavaVM
// has to run before the first call, and preloadClasses before calls from threads that native code
// attached.
std::atomic<JavaVM*> g_javaVm{nullptr};

// Detaches the thread at its end if the bridge attached it: a thread that exits still attached
// leaves its Java thread behind, and Android requires the detach. Threads the VM created, or
// that someone else attached, never get one.
struct AttachGuard {
    JavaVM* vm = nullptr;
    ~AttachGuard() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local AttachGuard t_attachGuard;

// A function-local static is built on first use, so callers do not depend on the initialisation
// order of other translation units.
std::mutex& classMutex() {
    static std::mutex m;
    return m;
}

// Maps a simple class name to its global reference; hostClass holds classMutex for each access.
// The map is never deleted, so a thread still calling while static destructors run finds it alive.
std::map<std::string, jclass>& classCache() {
    static auto* cache = new std::map<std::string, jclass>();
    return *cache;
}

// Android's jni.h declares the first parameter as JNIEnv**, the desktop JDK's as void**, hence the
// two forms. The null argument attaches with the default thread name and group.
jint attachCurrentThread(JavaVM* vm, JNIEnv** env) {
#ifdef __ANDROID__
    return vm->AttachCurrentThread(env, nullptr);
#else
    return vm->AttachCurrentThread(reinterpret_cast<void**>(env), nullptr);
#endif
}

// Deletes the local references it holds when the call ends, on every path. A native thread
// never returns to Java, so nothing else frees them: each call would leak its strings until
// the thread's local reference table overflows.
class LocalRefs {
public:
    explicit LocalRefs(JNIEnv* env) : env_(env) {}
    ~LocalRefs() {
        for (jobject ref : refs_)
            env_->DeleteLocalRef(ref);
    }
    // A copy would delete the same references a second time.
    LocalRefs(const LocalRefs&) = delete;
    LocalRefs& operator=(const LocalRefs&) = delete;
    void add(jobject ref) {
        // callStatic adds its text result unchecked, and a Java method may return null.
        if (ref) refs_.push_back(ref);
    }

private:
    JNIEnv* env_;
    std::vector<jobject> refs_;
};

// The throwable's toString(), for the log. Runs with no exception pending.
std::string describeThrowable(JNIEnv* env, jthrowable throwable) {
    // This fallback stands when a lookup fails, or when toString throws or returns null. Each
    // failure clears its own exception at once, because the JNI calls that follow need none
    // pending.
    std::string text = "unknown exception";
    jclass objectClass = env->FindClass("java/lang/Object");
    if (!objectClass) {
        env->ExceptionClear();
        return text;
    }
    jmethodID toString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
    if (toString) {
        auto description = static_cast<jstring>(env->CallObjectMethod(throwable, toString));
        // toString is arbitrary Java code and may throw. The exception is cleared directly, since
        // clearPendingException would call this function again and could recurse without end.
        if (env->ExceptionCheck()) {
            env->ExceptionClear();
        } else if (description) {
            text = fromJavaString(env, description);
        }
        if (description) env->DeleteLocalRef(description);
    } else {
        env->ExceptionClear();
    }
    env->DeleteLocalRef(objectClass);
    return text;
}

}  // namespace

void JavaVmHolder::setJavaVM(JavaVM* vm) {
    g_javaVm.store(vm);
}

JavaVM* JavaVmHolder::getJavaVM() {
    return g_javaVm.load();
}

// Does nothing when no exception is pending, so callStatic can use it as its success test after a
// call.
bool clearPendingException(JNIEnv* env, const char* tag, const char* context) {
    if (!env->ExceptionCheck()) return false;
    // The throwable is fetched before the clear, which forgets it, and the clear comes before
    // describeThrowable, whose lookups and calls are not allowed with an exception pending.
    jthrowable throwable = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string description = throwable ? describeThrowable(env, throwable) : "unknown exception";
    if (throwable) env->DeleteLocalRef(throwable);
    ENGINE_LOGD(tag, "Java exception in %s: %s", context, description.c_str());
    return true;
}

jstring newJavaString(JNIEnv* env, const std::string& text, const char* tag) {
    // NewStringUTF would expect modified UTF-8, which encodes zero and characters above U+FFFF
    // differently. NewString takes UTF-16 units and an explicit length: U+1F600, four bytes in
    // UTF-8, becomes the pair D83D DE00 and counts as 2.
    const std::u16string utf16 = utf8ToUtf16(text);
    jstring result = env->NewString(reinterpret_cast<const jchar*>(utf16.data()),
                                    static_cast<jsize>(utf16.size()));
    if (!result) clearPendingException(env, tag, "NewString");
    return result;
}

std::string fromJavaString(JNIEnv* env, jstring text) {
    if (!text) return std::string();
    // Counts UTF-16 units, not characters. It is needed because the array from GetStringChars is
    // not guaranteed to end in a zero.
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        // The failed call leaves an OutOfMemoryError pending. It is cleared without a log, so the
        // caller sees the same empty string as for null.
        env->ExceptionClear();
        return std::string();
    }
    std::string result =
        utf16ToUtf8(reinterpret_cast<const char16_t*>(chars), static_cast<size_t>(length));
    env->ReleaseStringChars(text, chars);
    return result;
}

JniHostChannel* JniHostChannel::instance() {
    static auto* channel = new JniHostChannel();
    return channel;
}

JNIEnv* JniHostChannel::currentEnv(const char* tag) {
    JavaVM* vm = JavaVmHolder::getJavaVM();
    if (!vm) {
        ENGINE_LOGD(tag, "Failed to get JNIEnv. JavaVmHolder::getJavaVM() is null");
        return nullptr;
    }
    JNIEnv* env = nullptr;
    // An environment is valid only on its own thread, so it is asked for on each call and never
    // stored. Once a thread is attached, later calls take the JNI_OK path.
    const jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4);
    switch (rc) {
        case JNI_OK:
            return env;
        case JNI_EDETACHED:
            if (attachCurrentThread(vm, &env) < 0 || !env) {
                ENGINE_LOGD(tag, "Failed to get the environment using AttachCurrentThread()");
                return nullptr;
            }
            // The first use of the guard on this thread also arranges for its destructor to run at
            // thread exit. The JNI_OK path leaves it alone, as that attachment may belong to
            // someone else.
            t_attachGuard.vm = vm;
            return env;
        case JNI_EVERSION:
            ENGINE_LOGD(tag, "JNI interface version 1.4 not supported");
            [[fallthrough]];
        default:
            ENGINE_LOGD(tag, "Failed to get the environment using GetEnv()");
            return nullptr;
    }
}

jclass JniHostChannel::hostClass(JNIEnv* env, const char* simpleName, bool logFailure) {
    {
        std::lock_guard<std::mutex> lock(classMutex());
        auto it = classCache().find(simpleName);
        // The reference stays usable after the lock is released because entries are never replaced
        // or removed.
        if (it != classCache().end()) return it->second;
    }
    // FindClass may run the class's static initialiser, which may call back into the bridge:
    // the cache lock is not held across it.
    const std::string fullName = std::string(kHostPackage) + "/" + simpleName;
    jclass local = env->FindClass(fullName.c_str());
    if (!local) {
        if (logFailure) {
            clearPendingException(env, simpleName, "FindClass");
            ENGINE_LOGD(simpleName, "Failed to find class of %s", fullName.c_str());
        } else {
            // The exception is cleared even when nothing is logged, or the next FindClass of
            // preloadClasses would run with it pending. A miss is not cached, so a later call
            // looks again.
            env->ExceptionClear();
        }
        return nullptr;
    }
    // A local reference is good only on this thread and within the current native call; the global
    // one can be cached and used by other threads.
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!global) {
        clearPendingException(env, simpleName, "NewGlobalRef");
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(classMutex());
    // Two threads may both miss the cache and find the class. The first insertion wins; the other
    // thread deletes its own reference and returns the cached one.
    auto inserted = classCache().emplace(simpleName, global);
    if (!inserted.second) env->DeleteGlobalRef(global);
    return inserted.first->second;
}

void JniHostChannel::preloadClasses(JNIEnv* env) {
    // A missing class does not stop the loop, and the call that later needs it logs the failure.
    for (const char* name : kHostClassNames)
        hostClass(env, name, false);
}

std::optional<HostValue> JniHostChannel::callStatic(const char* hostClass, const char* method,
                                                    const char* signature, const HostArgs& args) {
    std::vector<HostValue::Type> params;
    HostValue::Type resultType;
    // The count is checked first because the loop below indexes params by argument, and the VM
    // reads one jvalue per parameter. For example, (I)V with no arguments compares 1 with 0 and is
    // refused before any JNI work.
    if (!parseSignature(signature, &params, &resultType) || params.size() != args.size()) {
        ENGINE_LOGD(hostClass, "Unsupported call %s%s", method, signature);
        return std::nullopt;
    }
    JNIEnv* env = currentEnv(hostClass);
    if (!env) return std::nullopt;
    // The parameter hostClass hides the member function of that name, so this-> is required.
    jclass klass = this->hostClass(env, hostClass, true);
    if (!klass) return std::nullopt;
    jmethodID id = env->GetStaticMethodID(klass, method, signature);
    if (!id) {
        clearPendingException(env, hostClass, method);
        ENGINE_LOGD(hostClass, "Failed to find static method id of %s", method);
        return std::nullopt;
    }

    LocalRefs refs(env);
    std::vector<jvalue> values(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        const HostValue& arg = args[i];
        // The match is exact, with no widening. jvalue is a union that the VM reads by signature:
        // an Int passed for a J parameter would set four bytes where eight are read.
        if (arg.type() != params[i]) {
            ENGINE_LOGD(hostClass, "Argument %zu of %s is not of type %s", i, method,
                        typeName(params[i]));
            return std::nullopt;
        }
        switch (arg.type()) {
            case HostValue::Type::Bool:
                values[i].z = arg.asBool() ? JNI_TRUE : JNI_FALSE;
                break;
            case HostValue::Type::Int:
                values[i].i = arg.asInt();
                break;
            case HostValue::Type::Long:
                values[i].j = arg.asLong();
                break;
            case HostValue::Type::Float:
                values[i].f = arg.asFloat();
                break;
            case HostValue::Type::Double:
                values[i].d = arg.asDouble();
                break;
            case HostValue::Type::Text: {
                jstring text = newJavaString(env, arg.text(), hostClass);
                // On this return, refs still releases the strings made for earlier arguments.
                if (!text) return std::nullopt;
                refs.add(text);
                values[i].l = text;
                break;
            }
            case HostValue::Type::Void:
                return std::nullopt;
        }
    }

    const jvalue* argv = values.empty() ? nullptr : values.data();
    // A void call returns this default value, so its success still differs from nullopt.
    HostValue result;
    switch (resultType) {
        case HostValue::Type::Void:
            env->CallStaticVoidMethodA(klass, id, argv);
            break;
        case HostValue::Type::Bool:
            result = HostValue::ofBool(env->CallStaticBooleanMethodA(klass, id, argv) != JNI_FALSE);
            break;
        case HostValue::Type::Int:
            result = HostValue::ofInt(env->CallStaticIntMethodA(klass, id, argv));
            break;
        case HostValue::Type::Long:
            result = HostValue::ofLong(env->CallStaticLongMethodA(klass, id, argv));
            break;
        case HostValue::Type::Float:
            result = HostValue::ofFloat(env->CallStaticFloatMethodA(klass, id, argv));
            break;
        case HostValue::Type::Double:
            result = HostValue::ofDouble(env->CallStaticDoubleMethodA(klass, id, argv));
            break;
        case HostValue::Type::Text: {
            jobject text = env->CallStaticObjectMethodA(klass, id, argv);
            refs.add(text);
            // After a throw the returned reference means nothing and string calls are not allowed,
            // so the conversion is skipped and the exception left for the check below. A null
            // returned without an exception becomes empty text.
            if (!env->ExceptionCheck()) {
                result = HostValue::ofText(fromJavaString(env, static_cast<jstring>(text)));
            }
            break;
        }
    }
    // One check covers each result type: after a throw a primitive result is undefined too, so
    // whatever was stored is dropped.
    if (clearPendingException(env, hostClass, method)) return std::nullopt;
    return result;
}

}  // namespace bridge
