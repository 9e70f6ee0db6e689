// The bridge classes through the desktop host: what the host did (files, boxes, messages, the
// clock) and that callbacks reach the app only from update().
#include <gtest/gtest.h>

#include <json/json.h>

#include "Classes/bridge/HostChannel.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "engine/platform/Device.h"
#include "engine/platform/Permissions.h"
#include "tests/host/HostFixture.h"

namespace host_test {
namespace {

using bridge::HostValue;

// The tests call the bridge classes, then look at what the host recorded, wrote or holds open.
// Answers travel in two steps: a call, key or button queues a callback, and host().update()
// delivers it to the handler, so many tests check that nothing has arrived before the update.
// Boxes and permission requests wait in the host until a key, a button or a script answers them.
// Settings in config_ take effect at the next start(), and time comes from clock_.
Json::Value parse(const std::string& text) {
    Json::Value v;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &v, nullptr)) << text;
    return v;
}

// Both kinds of box add to results, but only an input box adds to texts.
struct BoxAnswers : MoxGameMsgBoxHandler {
    std::vector<std::pair<int, int>> results;
    std::vector<std::string> texts;
    void onMoxGameMsgBoxResult(int32_t userId, int32_t button) override {
        results.emplace_back(userId, button);
    }
    void onMoxGameMsgInputBoxResult(int32_t userId, int32_t button,
                                    const std::string& text) override {
        results.emplace_back(userId, button);
        texts.push_back(text);
    }
};

// Registers itself but does not leave on its own, so a test has to call removeHandler before the
// object goes out of scope.
struct Messages : HostClientProxyHandler {
    Messages() { HostClientProxy::sharedInstance()->addHandler(this); }
    std::vector<std::pair<std::string, std::string>> got;
    void onHostClientProxy_OnMessageFromHost(const std::string& n, const std::string& d) override {
        got.emplace_back(n, d);
    }
};

class ServicesTest : public HostFixture {};

TEST_F(ServicesTest, AnUnknownMethodIsALogLineAndNoAnswer) {
    start();
    testing_support::LogCapture log;
    // Three refusals: a name that does not exist, a known name with the wrong result type, and a
    // matching signature with an integer where a text belongs. The first two log that there is no
    // such method, the third that the arguments do not fit, and none leaves a record.
    EXPECT_FALSE(host().callStatic("MoxGameUtils", "getBattery", "()I", {}).has_value());
    EXPECT_FALSE(host().callStatic("MoxGameUtils", "getNetworkState", "()J", {}).has_value());
    EXPECT_FALSE(host()
                     .callStatic("MoxGameProperty", "getInt", "(Ljava/lang/String;I)I",
                                 {HostValue::ofInt(1), HostValue::ofInt(2)})
                     .has_value());
    EXPECT_EQ(log.count("no static method"), 2u);
    EXPECT_TRUE(log.contains("do not fit"));
    EXPECT_TRUE(host().records().empty());
}

TEST_F(ServicesTest, ARecordLimitKeepsTheLatestRecordsInMemoryAndAllInTheFile) {
    config_.logDir = dir_.path() + "logs";
    start();
    host().setRecordLimit(3);
    for (int i = 0; i < 10; ++i)
        MoxGameUtils::sharedInstance()->getTimeWithDelta("20260301000000", i);
    const auto& records = host().records();
    ASSERT_GE(records.size(), 3u);
    // The host may hold more than the limit for a while, here up to twice as many, so the test
    // counts from the end.
    EXPECT_LE(records.size(), 6u);
    EXPECT_EQ(records.back().args[1], HostValue::ofInt(9));
    // Argument 1 is the delta i, so the last three of the ten calls carry 7, 8 and 9.
    EXPECT_EQ(records[records.size() - 3].args[1], HostValue::ofInt(7));
    EXPECT_EQ(lines("logs/host-calls.jsonl").size(), 10u);
}

TEST_F(ServicesTest, TimeAndNetworkComeFromTheClockAndTheConfiguration) {
    config_.networkState = 3;
    start();
    auto* u = MoxGameUtils::sharedInstance();
    EXPECT_DOUBLE_EQ(u->timeFrom1970(), kStart);
    clock_.advance(61.5);
    EXPECT_DOUBLE_EQ(u->timeFrom1970(), kStart + 61.5);
    EXPECT_EQ(u->getNetworkState(), 3);
    EXPECT_TRUE(host().setNetworkState(1));
    EXPECT_EQ(u->getNetworkState(), 1);
    // A state out of range is refused, and the earlier one stays.
    EXPECT_FALSE(host().setNetworkState(4));
    EXPECT_EQ(u->getNetworkState(), 1);
    // A record's time counts from the start of the run, unlike timeFrom1970().
    EXPECT_DOUBLE_EQ(host().records().back().time, 61.5);
}

TEST_F(ServicesTest, LocalTimesFollowTheConfiguredZoneWithoutChangingTheProcessZone) {
    struct Case {
        const char* zone;
        const char* now;
        const char* inAnHour;
        const char* summer;  // 2026-07-01 00:00:00 UTC, daylight saving in New York
        int offset;
    } cases[] = {
        {"Asia/Seoul", "20260301090000", "20260301100000", "20260701090000", 9 * 3600},
        {"America/New_York", "20260228190000", "20260228200000", "20260630200000", -5 * 3600},
        {"UTC", "20260301000000", "20260301010000", "20260701000000", 0},
    };
    // A process zone that is none of the tested ones, so a result that came from it would be wrong
    // in each case.
    setenv("TZ", "Europe/Paris", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        config_.timeZone = c.zone;
        start();
        auto* u = MoxGameUtils::sharedInstance();
        EXPECT_EQ(u->getLocalTimeWithDelta(0), c.now);
        // The zone's rules for that date apply, not today's offset: New York is five hours behind
        // at the start but four in July, hence 20:00 on 30 June.
        EXPECT_EQ(u->convertTimeFrom1970Time(1782864000.0), c.summer);
        EXPECT_EQ(u->getTimeZoneOffsetInSec(), c.offset);
        // The difference is 10540800 seconds, or 122 days. In New York the two texts look an hour
        // further apart, because the clocks change in between, and the result must still be the
        // same.
        EXPECT_EQ(u->getElapsedTimeInSec(c.now, c.summer), 1782864000 - 1772323200);
        EXPECT_EQ(u->getTimeWithDelta(c.now, 3600), c.inAnHour);
        // The zone must not be switched even for a moment that outlasts the call, since other code
        // in the process reads it too.
        EXPECT_STREQ(getenv("TZ"), "Europe/Paris");
    }
    // Later tests in this process must not inherit the zone.
    unsetenv("TZ");
    // Texts that name no time.
    for (const char* bad : {"2026030100000", "2026023109000x", "20260231090000", ""}) {
        // One digit short, a letter at the end, 31 February, and nothing at all. The first method
        // answers with an empty text and the second with 0.
        EXPECT_EQ(MoxGameUtils::sharedInstance()->getTimeWithDelta(bad, 1), "") << bad;
        EXPECT_EQ(MoxGameUtils::sharedInstance()->getElapsedTimeInSec(bad, "20260301000000"), 0);
    }
}

TEST_F(ServicesTest, DeviceIdIsMadeOnceAndKept) {
    start();
    const std::string id = MoxGameUtils::sharedInstance()->getUniqueDeviceId();
    // The length of a UUID written with its hyphens.
    EXPECT_EQ(id.size(), 36u);
    start();
    EXPECT_EQ(MoxGameUtils::sharedInstance()->getUniqueDeviceId(), id);
    // With no version configured the host still gives one.
    EXPECT_FALSE(MoxGameUtils::sharedInstance()->getAppVersion().empty());
    config_.appVersion = "9.9";
    config_.country = "KR";
    config_.osVersion = "Android 14";
    start();
    EXPECT_EQ(MoxGameUtils::sharedInstance()->getAppVersion(), "9.9");
    EXPECT_EQ(MoxGameUtils::sharedInstance()->getCountryCode(), "KR");
    EXPECT_EQ(MoxGameUtils::sharedInstance()->getOSVersion(), "Android 14");
}

TEST_F(ServicesTest, AnalyticsEventsAreAppendedWithTheirPairs) {
    config_.logDir = dir_.path() + "logs";
    start();
    // The list ends at the null pointer. "b" has no value after it, so one pair is left.
    MoxGameWebLog::sharedInstance()->log("movie_play_info", "album", "3", "b", nullptr);
    clock_.advance(2);
    MoxGameWebLog::sharedInstance()->log("second", nullptr);
    const auto events = lines("logs/analytics.jsonl");
    ASSERT_EQ(events.size(), 2u);
    Json::Value first = parse(events[0]);
    EXPECT_EQ(first["event"].asString(), "movie_play_info");
    ASSERT_EQ(first["params"].size(), 1u);
    // Each pair is an array of key and value, which keeps their order.
    EXPECT_EQ(first["params"][0][0].asString(), "album");
    EXPECT_EQ(first["params"][0][1].asString(), "3");
    Json::Value second = parse(events[1]);
    EXPECT_EQ(second["params"].size(), 0u);
    // Event times are seconds since 1970, not since the start of the run.
    EXPECT_DOUBLE_EQ(second["time"].asDouble(), kStart + 2);
    ASSERT_EQ(host().analytics().size(), 2u);
    // Every call is in host-calls.jsonl too.
    const auto calls = lines("logs/host-calls.jsonl");
    // Three calls for two events: the pair travels in an addLogArgs call of its own before the
    // first event, and the second event has no pairs.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(parse(calls[0])["method"].asString(), "addLogArgs");
    EXPECT_EQ(parse(calls[0])["args"][1].asString(), "3");
}

TEST_F(ServicesTest, ABoxIsHeldOpenAndItsAnswerArrivesOnTheNextUpdate) {
    start();
    BoxAnswers answers;
    const int first = MoxGameMsgBox::sharedInstance()->show(&answers, 11, "Title", "Leave?", "Yes",
                                                            "No", nullptr);
    const int second =
        MoxGameMsgBox::sharedInstance()->showInputBox(&answers, 12, "Name", "", "OK", nullptr);
    // Both boxes stay open at once, oldest first, and the last one is on top and takes the
    // answers.
    ASSERT_EQ(host().openBoxes().size(), 2u);
    EXPECT_EQ(host().openBoxes()[0].sequenceId, first);
    EXPECT_EQ(host().openBoxes()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(host().openBoxes()[1].sequenceId, second);
    EXPECT_EQ(host().openBoxes()[1].type, 1);

    // A button the box does not have is refused and leaves the box open.
    EXPECT_FALSE(host().answerBox(1));  // The top box has one button.
    EXPECT_TRUE(host().answerBox(0, "Mina"));
    EXPECT_TRUE(answers.results.empty());  // Never from inside the host call.
    host().update();
    ASSERT_EQ(answers.results.size(), 1u);
    // User id 12 and button 0: the input box was on top, though it was opened second.
    EXPECT_EQ(answers.results[0], std::make_pair(12, 0));
    EXPECT_EQ(answers.texts, std::vector<std::string>{"Mina"});

    EXPECT_TRUE(host().key(27));  // Escape: the last button.
    host().update();
    // "No" is button 1, the last of two, so Escape gives 1 here.
    EXPECT_EQ(answers.results.back(), std::make_pair(11, 1));
    // With no box open, answers and keys are refused, which leaves a key to the app.
    EXPECT_FALSE(host().answerBox(0));
    EXPECT_FALSE(host().key(desktop_host::HostKey::Enter));
    EXPECT_EQ(host().records().back().direction, "callback");
    EXPECT_EQ(host().records().back().method, "onMoxGameMsgBoxResult");
}

TEST_F(ServicesTest, HostMessagesOfTheApp) {
    start();
    Messages messages;
    std::string clip;
    // The handler writes to a local variable by reference, so it must not be called after this
    // test has ended.
    host().setClipboardHandler([&clip](const std::string& t) { clip = t; });
    auto* proxy = HostClientProxy::sharedInstance();
    proxy->sendMessageToHost("toast", "exit_program text");
    proxy->sendMessageToHost("check_permission", "");
    proxy->sendMessageToHost("copydeviceid", "");
    proxy->sendMessageToHost("vantel_movie_play_error", "");
    // The fields are an id, a title, a text and the button labels, joined by the separator
    // "_!@#$_".
    proxy->sendMessageToHost("msgboxfororbeo", "7_!@#$_T_!@#$_M_!@#$_Yes_!@#$_No");
    EXPECT_TRUE(messages.got.empty());
    host().update();
    // Of the five messages only the permission check is answered at once; the box waits for its
    // button.
    ASSERT_EQ(messages.got.size(), 1u);
    EXPECT_EQ(messages.got[0],
              std::make_pair(std::string("check_permission"), std::string("SUCCESS_ALL")));
    EXPECT_EQ(clip, MoxGameUtils::sharedInstance()->getUniqueDeviceId());
    EXPECT_EQ(host().clipboard(), clip);
    EXPECT_EQ(host().shownTexts().front(), "exit_program text");
    EXPECT_EQ(host().messagesFromApp().size(), 5u);

    ASSERT_EQ(host().openBoxes().size(), 1u);
    EXPECT_EQ(host().openBoxes()[0].owner, desktop_host::ShownBox::Owner::Orbeo);
    EXPECT_EQ(host().openBoxes()[0].userId, 7);
    // The digit keys count from one, so '2' presses button 1, and the result is the id and that
    // index joined by the same separator.
    EXPECT_TRUE(host().key('2'));
    host().update();
    EXPECT_EQ(messages.got.back(),
              std::make_pair(std::string("msgboxfororbeoresult"), std::string("7_!@#$_1")));
    // messages is a local object and must be taken out of the proxy before it is destroyed.
    proxy->removeHandler(&messages);
}

// Keeps whether each request was granted; the request itself is not compared.
struct Camera : engine::PermissionResultHandler {
    std::vector<bool> answers;
    void onRequestPermissionResult(const engine::PermissionRequest&, bool granted, bool) override {
        answers.push_back(granted);
    }
};

TEST_F(ServicesTest, PermissionsAskedAreHeldAsBoxesUntilAnswered) {
    config_.permissionMode = desktop_host::PermissionMode::Ask;
    start();
    Messages messages;
    Camera camera;
    HostClientProxy::sharedInstance()->sendMessageToHost("check_permission", "");
    engine::Permissions::getInstance()->request(5, engine::PermissionKind::Camera, false, &camera);
    // Even an update brings no answer in this mode until someone gives one.
    host().update();
    EXPECT_TRUE(messages.got.empty());
    EXPECT_TRUE(camera.answers.empty());
    // The app's own message and the engine's request share one queue, in the order they were
    // asked.
    ASSERT_EQ(host().pendingPermissions().size(), 2u);
    EXPECT_EQ(host().pendingPermissions()[0].what, "check_permission");
    EXPECT_EQ(host().pendingPermissions()[1].what, "camera");
    ASSERT_EQ(host().openBoxes().size(), 2u);
    EXPECT_EQ(host().openBoxes()[1].buttons, (std::vector<std::string>{"Allow", "Deny"}));

    // A script answers the oldest; its box goes with it. A person answers the camera's box.
    EXPECT_TRUE(host().answerPermission(false));
    ASSERT_EQ(host().openBoxes().size(), 1u);
    // Enter takes the first button, "Allow", so the camera is granted although the older request
    // was denied.
    EXPECT_TRUE(host().key(desktop_host::HostKey::Enter));
    // Nothing is pending any more: answering through the box also took the request out of the
    // queue.
    EXPECT_FALSE(host().answerPermission(true));
    host().update();
    ASSERT_EQ(messages.got.size(), 1u);
    EXPECT_EQ(messages.got[0].second, "DENIED");
    EXPECT_EQ(camera.answers, std::vector<bool>{true});
    HostClientProxy::sharedInstance()->removeHandler(&messages);
}

TEST_F(ServicesTest, TheConfiguredAnswersNeedNoOne) {
    config_.permissionMode = desktop_host::PermissionMode::Deny;
    config_.grantPermissions = false;
    config_.languages = {"ko-KR", "en-US"};
    start();
    EXPECT_EQ(engine::Device::getPreferredLanguages(), config_.languages);
    // The first language in the list decides, so ko-KR gives Korean.
    EXPECT_EQ(engine::Device::getCurrentLanguage(), engine::LanguageType::Korean);
    // The device settings are shared by the whole process and would otherwise reach the tests
    // after this one.
    engine::Device::reset();
    Camera camera;
    engine::Permissions::getInstance()->request(5, engine::PermissionKind::Camera, false, &camera);
    // The configured refusal is ready at once but still waits for the update.
    EXPECT_TRUE(camera.answers.empty());
    host().update();
    EXPECT_EQ(camera.answers, std::vector<bool>{false});
    EXPECT_TRUE(host().openBoxes().empty());
}

TEST_F(ServicesTest, TheExitMessageComesFromTheHost) {
    start();
    Messages messages;
    // Queued like the other messages, so the app hears of it in the update that follows.
    host().sendExit();
    host().update();
    ASSERT_EQ(messages.got.size(), 1u);
    EXPECT_EQ(messages.got[0].first, "exit");
    HostClientProxy::sharedInstance()->removeHandler(&messages);
}

}  // namespace
}  // namespace host_test
