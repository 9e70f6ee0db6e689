// The host-call layer without a host: the JNI channel with no Java VM logs and answers the
// default, and calls whose arguments or results do not fit the signature never go through.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "Classes/bridge/HostChannel.h"
#include "Classes/bridge/JniHostChannel.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "FakeHost.h"
#include "tests/support/TestSupport.h"

namespace {

using bridge::HostValue;

TEST(HostChannel, WithoutAJavaVmEveryCallLogsAndAnswersItsDefault) {
    // The test's premises: no VM is set and no fake host has replaced the JNI channel. If either
    // failed, the expectations below would be testing something else.
    ASSERT_EQ(bridge::JavaVmHolder::getJavaVM(), nullptr);
    ASSERT_EQ(bridge::hostChannel(), bridge::JniHostChannel::instance());
    testing_support::LogCapture log;
    // The 3 is the caller's own default, yet a call that cannot be made answers -1 instead.
    EXPECT_EQ(MoxGameProperty::sharedInstance()->getInt("k", 3), -1);
    EXPECT_EQ(MoxGameUtils::sharedInstance()->getCountryCode(), "");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Debug);
    EXPECT_EQ(log.lines()[0].tag, "MoxGameProperty");
    // rfind with position 0 can only match at the start, so this checks a prefix and leaves the
    // rest of the line free.
    EXPECT_EQ(log.lines()[0].text.rfind("Failed to get JNIEnv.", 0), 0u);
    EXPECT_NE(log.lines()[0].text.find("JavaVmHolder::getJavaVM()"), std::string::npos);
    EXPECT_EQ(log.lines()[1].tag, "MoxGameUtils");
}

// A Java VM whose GetEnv and AttachCurrentThread answer what the test says.
struct ScriptedVm {
    // The results are static because JNI's function table holds plain function pointers, which
    // have no object to carry per-test state.
    static jint getEnvResult;
    static jint attachResult;
    static jint JNICALL getEnv(JavaVM*, void** env, jint) {
        *env = nullptr;
        // The environment is left null whatever the result, so a result code of success alone
        // never yields a usable one.
        return getEnvResult;
    }
    static jint JNICALL attach(JavaVM*, void** env, void*) {
        *env = nullptr;
        return attachResult;
    }
};
jint ScriptedVm::getEnvResult = JNI_OK;
jint ScriptedVm::attachResult = JNI_OK;

TEST(HostChannel, EnvironmentFailuresLogTheirLinesAndAnswerTheDefault) {
    // The braces zero the whole table and only two entries are filled in, so the code under test
    // may call no other function of this VM.
    JNIInvokeInterface_ functions{};
    functions.GetEnv = &ScriptedVm::getEnv;
    functions.AttachCurrentThread = &ScriptedVm::attach;
    JavaVM vm;
    vm.functions = &functions;
    // The holder keeps a pointer to locals of this test, so it must be cleared again before they
    // go out of scope.
    bridge::JavaVmHolder::setJavaVM(&vm);

    // Only JNI_EDETACHED leads to an attach attempt. In the first two rows attach would report
    // success, but no attach line is expected because GetEnv has already failed for good.
    const struct {
        jint getEnv;
        jint attach;
        std::vector<std::string> lines;
    } cases[] = {
        {JNI_EVERSION,
         JNI_OK,
         {"JNI interface version 1.4 not supported",
          "Failed to get the environment using GetEnv()"}},
        {JNI_ERR, JNI_OK, {"Failed to get the environment using GetEnv()"}},
        {JNI_EDETACHED, JNI_ERR, {"Failed to get the environment using AttachCurrentThread()"}},
        // An attach that reports success without an environment is a failure too.
        {JNI_EDETACHED, JNI_OK, {"Failed to get the environment using AttachCurrentThread()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.getEnv);
        ScriptedVm::getEnvResult = c.getEnv;
        ScriptedVm::attachResult = c.attach;
        // A new capture for each row keeps the lines of earlier rows out of the exact comparison
        // below.
        testing_support::LogCapture log;
        EXPECT_EQ(MoxGameUtils::sharedInstance()->getNetworkState(), 0);
        EXPECT_EQ(log.texts(), c.lines);
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.tag, "MoxGameUtils");
            EXPECT_EQ(line.level, engine::LogLevel::Debug);
        }
    }
    // Also restores the state that the test without a VM asserts at its start, so the tests can
    // run in any order.
    bridge::JavaVmHolder::setJavaVM(nullptr);
}

TEST(HostChannel, ArgumentsAndResultsMustFitTheSignature) {
    fakehost::FakeHost host;
    testing_support::LogCapture log;
    // Wrong argument type: not sent.
    EXPECT_FALSE(bridge::callHost("MoxGameUtils", "getLocalTimeWithDelta", "(I)Ljava/lang/String;",
                                  {HostValue::ofText("0")}));
    // The signature asks for an int and the argument is text, so the mismatch has to be caught
    // before anything reaches the host.
    EXPECT_TRUE(host.calls().empty());
    // A result of the wrong type is taken as a failed call.
    host.answerAlways("MoxGameUtils.getNetworkState", HostValue::ofText("2"));
    // Declared outside the block because the intercepted failures are gone once it closes, and the
    // verdict must be checked with normal reporting back in place.
    bool scriptedMismatch = false;
    {
        ::testing::TestPartResultArray failures;
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // The fake host raises a test failure for the mistyped answer, and the reporter catches
        // it. A wrong result here would be caught as well, making two failures instead of one, so
        // scriptedMismatch would stay false and the test would still fail.
        EXPECT_EQ(MoxGameUtils::sharedInstance()->getNetworkState(), 0);
        scriptedMismatch = failures.size() == 1;
    }
    EXPECT_TRUE(scriptedMismatch) << "the fake host reports a mistyped script";
    EXPECT_TRUE(log.contains("Unexpected String result from getNetworkState"));
}

TEST(HostChannel, SignaturesParseIntoTheTypesTheHostUses) {
    std::vector<HostValue::Type> params;
    HostValue::Type result;
    ASSERT_TRUE(
        bridge::parseSignature("(Ljava/lang/String;JZIFD)Ljava/lang/String;", &params, &result));
    // Types come out in declaration order, and the whole Ljava/lang/String; counts as one
    // parameter: six types from the signature above.
    EXPECT_EQ(params, (std::vector<HostValue::Type>{
                          HostValue::Type::Text, HostValue::Type::Long, HostValue::Type::Bool,
                          HostValue::Type::Int, HostValue::Type::Float, HostValue::Type::Double}));
    EXPECT_EQ(result, HostValue::Type::Text);
    // In turn: nothing at all, no result type, void as a parameter, an array, a class other than
    // String, trailing text, and an unclosed list.
    for (const char* bad : {"", "()", "(V)V", "([B)V", "(Ljava/lang/Object;)V", "()Vx", "(I"}) {
        EXPECT_FALSE(bridge::parseSignature(bad, &params, &result)) << bad;
    }
}

}  // namespace
