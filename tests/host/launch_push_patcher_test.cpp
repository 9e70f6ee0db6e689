// App launch, local notifications, the patch run and the stand-in services through the
// desktop host, and a check that every method of the host's table is answered.
#include <gtest/gtest.h>

#include "Classes/bridge/CameraProxy.h"
#include "Classes/bridge/HostMethods.h"
#include "Classes/bridge/MoviePlayerProxy.h"
#include "Classes/bridge/MoxGameAppLaunch.h"
#include "Classes/bridge/MoxGameLocalPush.h"
#include "Classes/bridge/MoxGamePatcher.h"
#include "Classes/bridge/ShareHelper.h"
#include "tests/host/HostFixture.h"

namespace host_test {
namespace {

using bridge::HostValue;

// The tests call the bridge singletons as the app does and check what the desktop host did: its
// shown texts, records, stored pushes and open boxes. config_ is filled before start(), and
// calling start() again stands for a new run on the same folder. Time moves through
// clock_.advance(), and queued callbacks reach the handlers when host().update() runs. Handlers
// here are local objects, so they leave their singleton again before the test ends. The last test
// walks the host's method table and compares its size with the recorded calls.
class LaunchPushPatcherTest : public HostFixture {};

TEST_F(LaunchPushPatcherTest, InstalledAppsMatchByPackageOrUrlScheme) {
    // Each entry is a package with its URL schemes. com.other has no scheme, so it can be found by
    // its package alone.
    config_.installedApps = {{"com.numbaroo.abc", {"abckids"}}, {"com.other", {}}};
    start();
    auto* launch = MoxGameAppLaunch::sharedInstance();
    struct Case {
        const char* package;
        const char* url;
        bool installed;
        const char* proper;
    } cases[] = {
        {"com.numbaroo.abc", "", true, "com.numbaroo.abc"},
        {"", "abckids", true, "com.numbaroo.abc"},
        {"", "ABCKids://open?from=numbaroo", true, "com.numbaroo.abc"},
        {"com.unknown", "abckids", true, "com.numbaroo.abc"},
        {"com.other", "", true, "com.other"},
        {"com.unknown", "nothing://", false, ""},
        {"", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " " + c.url);
        MoxGameAppLaunch::AppLaunchInfo info;
        info.packageName = c.package;
        info.url = c.url;
        EXPECT_EQ(launch->isInstalled(info), c.installed);
        EXPECT_EQ(launch->getProperPkgName(info), c.proper);
        // A successful launch leaves an "Opening ..." text; the first case's text is the one read
        // by front() below.
        EXPECT_EQ(launch->runApp(info), c.installed);
    }
    // The store page needs the store's name and id; the package name stays unset here.
    MoxGameAppLaunch::AppLaunchInfo store;
    store.storeName = "googleplay";
    store.storeId = "com.numbaroo.abc";
    EXPECT_TRUE(launch->installApp(store));
    EXPECT_EQ(host().shownTexts().back(), "Store page of com.numbaroo.abc in googleplay");
    EXPECT_EQ(host().shownTexts().front(), "Opening com.numbaroo.abc");
}

TEST_F(LaunchPushPatcherTest, NotificationsAreKeptAcrossRunsAndShownWhenTheirTimeComes) {
    config_.timeZone = "Asia/Seoul";  // The clock starts at 09:00 there.
    start();
    auto* push = MoxGameLocalPush::sharedInstance();
    // Times are fourteen digits in the configured zone, so this push is due 10 hours and 5 minutes
    // after the clock's start.
    push->addLocalPush({"local_push_key_1", "20260301190500", "Time to sing!", 1, "", "", "", ""});
    push->addLocalPush({"local_push_key_2", "20260302190500", "Tomorrow", 1, "", "", "", ""});
    // "tonight" is no such time, so this push is not kept, which is why two are left after the
    // restart and not three.
    push->addLocalPush({"local_push_key_3", "tonight", "Never", 1, "", "", "", ""});
    // A removed key can be used again: the second push comes back under the same key with a later
    // date.
    push->removeLocalPush("local_push_key_2");
    push->addLocalPush({"local_push_key_2", "20260303190500", "Later", 1, "", "", "", ""});

    start();  // Kept in the properties file.
    ASSERT_EQ(host().localPushes().size(), 2u);
    EXPECT_EQ(host().localPushes()[0].message, "Time to sing!");
    clock_.advance(10 * 3600 + 4 * 60);  // 19:04
    host().update();
    EXPECT_EQ(host().localPushes().size(), 2u);
    // One more minute lands exactly on 19:05:00, so a push is due at its own second and not just
    // after it. The push of 3 March stays stored.
    clock_.advance(60);
    host().update();
    ASSERT_EQ(host().localPushes().size(), 1u);
    EXPECT_EQ(host().shownTexts().back(), "Notification: Time to sing!");
    EXPECT_EQ(host().records().back().method, "notification");
    push->removeAllLocalPushes();
    // The removal has to reach the file as well, or the new run would bring the last push back.
    start();
    EXPECT_TRUE(host().localPushes().empty());
}

// Notes the callbacks in the order they come. It registers itself on construction and leaves on
// destruction, so the singleton keeps no pointer to a dead object. The empty overrides are steps
// these tests do not look at.
struct Patcher : MoxGamePatcherHandler {
    Patcher() { MoxGamePatcher::sharedInstance()->setHandlerImpl(this); }
    ~Patcher() override { MoxGamePatcher::sharedInstance()->removeHandler(this); }
    std::vector<std::string> steps;
    std::string onMoxPatcherCheckToBeUpdatedFile(const std::string& text) override {
        steps.push_back("check " + text);
        // A list whose one entry is a plain string names no file to fetch, so the run goes
        // straight on to completion.
        return "[\"list\"]";
    }
    void onMoxPatcherEventPopupClosed(bool flag) override {
        steps.push_back(flag ? "events closed" : "no events");
    }
    void onMoxPatcherPatchComplete() override {
        // The list is read inside the callback, so the catalogue must already be in place when
        // completion is reported.
        steps.push_back("complete " + MoxGamePatcher::sharedInstance()->getListConfig());
    }
    void onMoxPatcherDownloadStatus(float) override {}
    void onMoxPatcherFirstTimeAppInstall() override {}
};

TEST_F(LaunchPushPatcherTest, APatchRunAsksForTheListCompletesAndShowsItsEventsOnce) {
    dir_.write("catalogue/catalogue.json", "{\"albums\":[]}");
    dir_.write("catalogue/events.txt", "New songs this week!");
    config_.catalogueDir = dir_.path() + "catalogue";
    start();
    Patcher patcher;
    MoxGamePatcher::sharedInstance()->initPatcher("1234", "com.numbaroo");
    // initPatcher leaves the handler alone; the first step comes with the next update.
    EXPECT_TRUE(patcher.steps.empty());
    host().update();
    EXPECT_EQ(patcher.steps,
              (std::vector<std::string>{"check {\"albums\":[]}", "complete {\"albums\":[]}"}));
    // The app's patch list is recorded.
    bool answered = false;
    // The app's answer is recorded as an entry of its own. The loop does not stop at a match, so
    // the last such entry decides.
    for (const auto& r : host().records()) {
        if (r.method == "onCheckToBeUpdatedFile.answer") {
            answered = r.result == HostValue::ofText("[\"list\"]");
        }
    }
    EXPECT_TRUE(answered);

    // The second call finds the box still open and must not put another one on top of it.
    MoxGamePatcher::sharedInstance()->showEvents();
    MoxGamePatcher::sharedInstance()->showEvents();
    ASSERT_EQ(host().openBoxes().size(), 1u);
    EXPECT_EQ(host().openBoxes()[0].message, "New songs this week!");
    // Answering closes the box, but the handler hears of it in the next update.
    EXPECT_TRUE(host().answerBox(0));
    host().update();
    EXPECT_EQ(patcher.steps.back(), "events closed");
    EXPECT_TRUE(host().openBoxes().empty());
}

TEST_F(LaunchPushPatcherTest, WithoutACatalogueTheRunStillCompletes) {
    start();
    Patcher patcher;
    MoxGamePatcher::sharedInstance()->initPatcher("", "");
    host().update();
    // With no catalogue the text passed is empty, so each step ends in its bare space.
    EXPECT_EQ(patcher.steps, (std::vector<std::string>{"check ", "complete "}));
    // With no events text there is no box to wait for, and the handler gets false on the next
    // update.
    MoxGamePatcher::sharedInstance()->showEvents();
    host().update();
    EXPECT_EQ(patcher.steps.back(), "no events");
}

TEST_F(LaunchPushPatcherTest, ASlowPatchRunCompletesWhenItsTimeHasPassed) {
    // Three seconds must pass on the clock between the check and the completion; 2.9 is still too
    // early, and the further 0.1 completes the run.
    config_.patchSeconds = 3;
    start();
    Patcher patcher;
    MoxGamePatcher::sharedInstance()->initPatcher("", "");
    host().update();
    EXPECT_EQ(patcher.steps, (std::vector<std::string>{"check "}));
    // A message queued meanwhile waits behind the run, in order.
    host().sendMessageToApp("later", "");
    clock_.advance(2.9);
    host().update();
    EXPECT_EQ(patcher.steps.size(), 1u);
    clock_.advance(0.1);
    host().update();
    EXPECT_EQ(patcher.steps, (std::vector<std::string>{"check ", "complete "}));
}

// Counts errors alone; the other callbacks are empty because the interface requires them.
struct Movie : MoviePlayerProxyHandler {
    int errors = 0;
    void onMoviePlayerPrepared(bool, int32_t, int32_t) override {}
    void onMoviePlayerPlayingInfo(bool, int32_t, int32_t) override {}
    void onMoviePlayerComplete() override {}
    void onMoviePlayerError() override { ++errors; }
    void onScreenShotReceived(const uint8_t*, size_t) override {}
};

TEST_F(LaunchPushPatcherTest, EveryMovieLoadReportsAnErrorOnTheNextFrame) {
    start();
    Movie movie;
    MoviePlayerProxy::sharedInstance()->setHandler(&movie);
    MoviePlayerProxy::sharedInstance()->loadMovie("intro.mp4");
    // play() after a failed load adds no error of its own: the next update brings the count to 1,
    // not 2.
    MoviePlayerProxy::sharedInstance()->play();
    EXPECT_EQ(movie.errors, 0);
    host().update();
    EXPECT_EQ(movie.errors, 1);
    MoviePlayerProxy::sharedInstance()->loadMovieNPK("/packs/3.npk", "song.mp4", "s.jpg");
    host().update();
    // The second update shows that a load reports its error once and not on each frame.
    host().update();
    EXPECT_EQ(movie.errors, 2);
    // movie is a local object, so the proxy must let go of it before the test returns.
    MoviePlayerProxy::sharedInstance()->setHandler(nullptr);
    // The services still to come answer as a host without them.
    EXPECT_FALSE(ShareHelper::sharedInstance()->checkShareTarget(1));
    CameraProxy::sharedInstance()->initCamera(CameraProxyInitParam{});
    CameraProxy::sharedInstance()->capture(nullptr);
    EXPECT_EQ(callCount("CameraProxy.initCamera"), 1u);
    EXPECT_EQ(callCount("CameraProxy.capture"), 1u);
}

// Plain arguments of each parameter type.
bridge::HostArgs argsFor(const char* signature) {
    // Builds one argument for each parameter of a signature, in order: "(Ljava/lang/String;I)I"
    // gives a text and then the integer 1. The result type is parsed but not used.
    std::vector<HostValue::Type> params;
    HostValue::Type result;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return its arguments.
    EXPECT_TRUE(bridge::parseSignature(signature, &params, &result));
    bridge::HostArgs args;
    for (auto t : params) {
        switch (t) {
            case HostValue::Type::Bool:
                args.push_back(HostValue::ofBool(true));
                break;
            case HostValue::Type::Int:
                args.push_back(HostValue::ofInt(1));
                break;
            case HostValue::Type::Long:
                args.push_back(HostValue::ofLong(1));
                break;
            case HostValue::Type::Float:
                args.push_back(HostValue::ofFloat(0.5f));
                break;
            case HostValue::Type::Double:
                args.push_back(HostValue::ofDouble(1.0));
                break;
            // Remaining types get a text that is also a valid time, so methods that parse a time
            // and methods that take some other string can share it.
            default:
                args.push_back(HostValue::ofText("20260301000000"));
                break;
        }
    }
    return args;
}

TEST_F(LaunchPushPatcherTest, EveryMethodOfTheHostIsAnsweredAndRecorded) {
    config_.logDir = dir_.path() + "logs";
    start();
    size_t count = 0;
    const bridge::HostMethod* rows = bridge::hostMethods(&count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(std::string(rows[i].hostClass) + "." + rows[i].method);
        // An empty result would mean that the host has no such method or that the arguments do not
        // fit its signature.
        EXPECT_TRUE(bridge::callHost(rows[i].hostClass, rows[i].method, rows[i].signature,
                                     argsFor(rows[i].signature))
                        .has_value());
    }
    // Lets the callbacks queued by these calls run before the records are counted.
    host().update();
    size_t calls = 0;
    // Callbacks are recorded too, and permission requests carry the class name Permissions. Both
    // are left out so that the sum matches the table one to one.
    for (const auto& r : host().records())
        calls += r.direction == "call" && r.hostClass != "Permissions";
    EXPECT_EQ(calls, count);
    // At least as many lines as rows, since the file may also hold the records left out of the sum
    // above.
    EXPECT_GE(lines("logs/host-calls.jsonl").size(), count);
}

}  // namespace
}  // namespace host_test
