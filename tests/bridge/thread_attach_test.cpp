// Host calls from native threads: each thread is attached to the Java VM on its first call,
// stays attached for the calls after it, and is detached once when it ends; threads calling at
// the same time share the one cached host class.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Classes/bridge/JniHostChannel.h"
#include "Classes/bridge/MoxGameUtils.h"

namespace {

// A Java VM that knows which threads it attached, with an environment whose host class has
// one static int method answering kAnswer.
struct CountingVm {
    static constexpr jint kAnswer = 7;
    static std::atomic<int> attaches;
    static std::atomic<int> detaches;
    static std::atomic<int> classLookups;
    static thread_local bool attached;
    static JNIEnv env;

    static jint JNICALL getEnv(JavaVM*, void** out, jint) {
        *out = attached ? &env : nullptr;
        return attached ? JNI_OK : JNI_EDETACHED;
    }
    static jint JNICALL attach(JavaVM*, void** out, void*) {
        attached = true;
        ++attaches;
        *out = &env;
        return JNI_OK;
    }
    static jint JNICALL detach(JavaVM*) {
        attached = false;
        ++detaches;
        return JNI_OK;
    }

    // Any distinct non-null handles do: nothing dereferences them.
    static jclass JNICALL findClass(JNIEnv*, const char*) {
        ++classLookups;
        return reinterpret_cast<jclass>(&classLookups);
    }
    static jobject JNICALL newGlobalRef(JNIEnv*, jobject ref) { return ref; }
    static void JNICALL deleteRef(JNIEnv*, jobject) {}
    static jmethodID JNICALL getStaticMethodId(JNIEnv*, jclass, const char*, const char*) {
        return reinterpret_cast<jmethodID>(&attaches);
    }
    static jint JNICALL callStaticInt(JNIEnv*, jclass, jmethodID, const jvalue*) { return kAnswer; }
    static jboolean JNICALL exceptionCheck(JNIEnv*) { return JNI_FALSE; }
};
std::atomic<int> CountingVm::attaches{0};
std::atomic<int> CountingVm::detaches{0};
std::atomic<int> CountingVm::classLookups{0};
thread_local bool CountingVm::attached = false;
JNIEnv CountingVm::env;

TEST(HostChannel, EachNativeThreadIsAttachedOnceAndDetachedWhenItEnds) {
    JNINativeInterface_ envFunctions{};
    envFunctions.FindClass = &CountingVm::findClass;
    envFunctions.NewGlobalRef = &CountingVm::newGlobalRef;
    envFunctions.DeleteLocalRef = &CountingVm::deleteRef;
    envFunctions.DeleteGlobalRef = &CountingVm::deleteRef;
    envFunctions.GetStaticMethodID = &CountingVm::getStaticMethodId;
    envFunctions.CallStaticIntMethodA = &CountingVm::callStaticInt;
    envFunctions.ExceptionCheck = &CountingVm::exceptionCheck;
    CountingVm::env.functions = &envFunctions;
    JNIInvokeInterface_ vmFunctions{};
    vmFunctions.GetEnv = &CountingVm::getEnv;
    vmFunctions.AttachCurrentThread = &CountingVm::attach;
    vmFunctions.DetachCurrentThread = &CountingVm::detach;
    JavaVM vm;
    vm.functions = &vmFunctions;
    bridge::JavaVmHolder::setJavaVM(&vm);

    constexpr int kThreads = 4;
    constexpr int kCallsEach = 3;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&answered] {
            for (int i = 0; i < kCallsEach; ++i) {
                if (MoxGameUtils::sharedInstance()->getNetworkState() == CountingVm::kAnswer) {
                    ++answered;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    bridge::JavaVmHolder::setJavaVM(nullptr);

    EXPECT_EQ(answered.load(), kThreads * kCallsEach);
    EXPECT_EQ(CountingVm::attaches.load(), kThreads);
    EXPECT_EQ(CountingVm::detaches.load(), kThreads);
    // Found at most by each of the first callers racing for it; the cache keeps one.
    EXPECT_LE(CountingVm::classLookups.load(), kThreads);
    EXPECT_FALSE(CountingVm::attached);  // the test's own thread never called
}

}  // namespace
