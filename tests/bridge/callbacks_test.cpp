// The single-handler classes (patcher, movie player, camera, share), the host-message handler
// set and analytics: what each entry point hands on, and what happens without a handler, after
// a handler is gone, and when a callback arrives off the engine thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bridge/CameraProxy.h"
#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/HostEntryPoints.h"
#include "Classes/bridge/MoviePlayerProxy.h"
#include "Classes/bridge/MoxGamePatcher.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/bridge/ShareHelper.h"
#include "FakeHost.h"
#include "engine/base/TaskQueue.h"

namespace {

using bridge::HostArgs;
using bridge::HostValue;

// Records what arrives, in order, as short texts that a test can compare in one go. It does no
// unregistering of its own, so the cleared slot seen after its destruction is the bridge's doing.
class Patcher : public MoxGamePatcherHandler {
public:
    // The one patcher callback with a result. The path is repeated in the answer, so the caller
    // can see that its own question was answered.
    std::string onMoxPatcherCheckToBeUpdatedFile(const std::string& path) override {
        events.push_back("check " + path);
        return "answer for " + path;
    }
    void onMoxPatcherEventPopupClosed(bool flag) override {
        events.push_back(std::string("closed ") + (flag ? "1" : "0"));
    }
    void onMoxPatcherPatchComplete() override { events.push_back("complete"); }
    // Kept apart from the texts so that the numbers can be compared with float tolerance.
    void onMoxPatcherDownloadStatus(float percent) override { percents.push_back(percent); }
    void onMoxPatcherFirstTimeAppInstall() override { events.push_back("first"); }
    std::vector<std::string> events;
    std::vector<float> percents;
};

// The handler gets done * 100 / total: 1 of 4 gives 25 and 0 of 7 gives 0. A total of 0 cannot be
// divided by and counts as finished, so 0 of 0 gives 100.
TEST(PatcherCallbacks, DownloadStatusIsAPercentAndAZeroTotalIsDone) {
    fakehost::FakeHost host;
    Patcher patcher;
    MoxGamePatcher::sharedInstance()->setHandlerImpl(&patcher);
    const struct {
        int32_t done, total;
        float percent;
    } cases[] = {{0, 0, 100.0f}, {1, 4, 25.0f}, {3, 3, 100.0f}, {0, 7, 0.0f}, {1, 3, 100.0f / 3}};
    for (const auto& c : cases)
        host.onNotiDownloadStatus(c.done, c.total);
    // Must hold before the loop, which reads both lists by the same index.
    ASSERT_EQ(patcher.percents.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Allows for the last bits of rounding, which the 1 of 3 case needs because 100/3 has no
        // exact float form.
        EXPECT_FLOAT_EQ(patcher.percents[i], cases[i].percent)
            << cases[i].done << "/" << cases[i].total;
    }
}

TEST(PatcherCallbacks, EveryCallbackReachesTheHandlerAndNoneWithout) {
    fakehost::FakeHost host;
    // Held by pointer so that the handler can be destroyed in the middle of the test while the
    // singleton lives on.
    auto patcher = std::make_unique<Patcher>();
    MoxGamePatcher::sharedInstance()->setHandlerImpl(patcher.get());
    EXPECT_EQ(host.onCheckToBeUpdatedFile("list.json"), "answer for list.json");
    host.onEventPopupClosed(true);
    host.onPatchComplete();
    host.onFirstTimeAppInstall();
    EXPECT_EQ(patcher->events,
              (std::vector<std::string>{"check list.json", "closed 1", "complete", "first"}));

    // Destroying the handler clears the slot: the host's text callback then gets empty text.
    patcher.reset();
    // The callbacks after this check have no receiver: the one with a result answers empty text,
    // and the other two have only to return without touching the destroyed handler.
    EXPECT_EQ(MoxGamePatcher::sharedInstance()->getHandlerImpl(), nullptr);
    EXPECT_EQ(host.onCheckToBeUpdatedFile("list.json"), "");
    host.onPatchComplete();
    host.onNotiDownloadStatus(1, 2);
}

class Player : public MoviePlayerProxyHandler {
public:
    void onMoviePlayerPrepared(bool flag, int32_t position, int32_t duration) override {
        events.push_back("prepared " + std::to_string(flag) + " " + std::to_string(position) + " " +
                         std::to_string(duration));
    }
    void onMoviePlayerPlayingInfo(bool flag, int32_t position, int32_t duration) override {
        events.push_back("playing " + std::to_string(flag) + " " + std::to_string(position) + " " +
                         std::to_string(duration));
    }
    void onMoviePlayerComplete() override { events.push_back("complete"); }
    void onMoviePlayerError() override { events.push_back("error"); }
    // The picture comes as bytes with a length and may contain zero bytes, so the text is built
    // from both; treating it as a C string would stop at the first zero.
    void onScreenShotReceived(const uint8_t* bytes, size_t length) override {
        events.push_back("shot " + std::string(reinterpret_cast<const char*>(bytes), length));
    }
    std::vector<std::string> events;
};

TEST(MoviePlayerCallbacks, EveryCallbackReachesTheHandlerUntilItIsCleared) {
    fakehost::FakeHost host;
    auto player = std::make_unique<Player>();
    MoviePlayerProxy::sharedInstance()->setHandler(player.get());
    host.nativeNotifyOnPrepareComplete(true, 0, 180000);
    host.nativeNotifyOnPlayingInfo(false, 1500, 180000);
    host.nativeNotifyOnMoviePlayerComplete();
    host.nativeNotifyOnMoviePlayerError();
    host.nativeNotifyOnScreenShotReceived({'J', 'P', 0, 'G'});
    // The last text needs its length spelled out because of the zero byte: 5 characters for "shot
    // " and 4 for the picture bytes make 9.
    EXPECT_EQ(player->events,
              (std::vector<std::string>{"prepared 1 0 180000", "playing 0 1500 180000", "complete",
                                        "error", std::string("shot JP\0G", 9)}));

    // Covers the other way to lose a handler: the object is still alive, but after
    // setHandler(nullptr) it must hear nothing more, so its list stays at five entries.
    MoviePlayerProxy::sharedInstance()->setHandler(nullptr);
    host.nativeNotifyOnMoviePlayerComplete();
    EXPECT_EQ(player->events.size(), 5u);

    // Registered again so that destruction, and not an explicit call, is what empties the slot
    // this time.
    MoviePlayerProxy::sharedInstance()->setHandler(player.get());
    player.reset();
    EXPECT_EQ(MoviePlayerProxy::sharedInstance()->getHandler(), nullptr);
    host.nativeNotifyOnMoviePlayerError();
}

class Camera : public CameraProxyHandler {
public:
    // The recorder turns numbers and flags into text, with true written as 1, so all three kinds
    // of callback can be checked in one ordered list.
    void onCameraProxyState(int32_t state) override {
        events.push_back("state " + std::to_string(state));
    }
    void onCameraProxyCaptureComplete(const std::string& path, bool success,
                                      const std::string& text) override {
        events.push_back("capture " + path + " " + std::to_string(success) + " " + text);
    }
    void onCameraProxyRegisterPhotoAlbumComplete(const std::string& path, int32_t result) override {
        events.push_back("album " + path + " " + std::to_string(result));
    }
    std::vector<std::string> events;
};

TEST(CameraCallbacks, EveryCallbackReachesTheHandlerUntilItIsDestroyed) {
    fakehost::FakeHost host;
    auto camera = std::make_unique<Camera>();
    CameraProxy::sharedInstance()->setHandler(camera.get());
    host.nativeNotifyOnCameraProxyState(2);
    host.nativeNotifyOnCameraProxyCaptureComplete("/a.jpg", true, "ok");
    host.nativeNotifyOnCameraProxyRegisterPhotoAlbumComplete("/a.jpg", 1);
    EXPECT_EQ(camera->events,
              (std::vector<std::string>{"state 2", "capture /a.jpg 1 ok", "album /a.jpg 1"}));
    // The slot must be empty after this; the state callback that follows would otherwise reach a
    // destroyed object.
    camera.reset();
    EXPECT_EQ(CameraProxy::sharedInstance()->getHandler(), nullptr);
    host.nativeNotifyOnCameraProxyState(3);
}

class Sharer : public ShareHelperHandler {
public:
    void onShareImageResult(int32_t result) override { results.push_back(result); }
    std::vector<int32_t> results;
};

// shareImage also sets the handler, so the result goes to whoever shared last. Earlier handlers
// are forgotten rather than kept in a stack.
TEST(ShareCallbacks, TheResultReachesTheLastSharerUnlessItIsGone) {
    fakehost::FakeHost host;
    ShareHelper* share = ShareHelper::sharedInstance();
    auto first = std::make_unique<Sharer>();
    share->shareImage(1, "/p.jpg", "look", first.get());
    host.nativeOnShareImageResult(0);
    host.nativeOnShareImageResult(1);  // the handler stays set after a result
    EXPECT_EQ(first->results, (std::vector<int32_t>{0, 1}));

    // A newer share replaces the handler; destroying the older one leaves the newer set.
    Sharer second;
    share->shareImage(2, "/p.jpg", "look", &second);
    first.reset();
    EXPECT_EQ(share->getHandler(), &second);

    auto third = std::make_unique<Sharer>();
    share->shareImage(3, "/p.jpg", "look", third.get());
    third.reset();
    // third replaced second and is now gone, so the result 5 goes to nobody: second is not put
    // back, its list stays empty and the slot is null.
    host.nativeOnShareImageResult(5);
    EXPECT_TRUE(second.results.empty());
    EXPECT_EQ(share->getHandler(), nullptr);
}

// Records each message first and only then runs the optional hook, so a listener that removes
// itself in the hook has already counted the message.
class Listener : public HostClientProxyHandler {
public:
    void onHostClientProxy_OnMessageFromHost(const std::string& name,
                                             const std::string& data) override {
        messages.push_back(name + "=" + data);
        if (onMessage) onMessage();
    }
    std::vector<std::string> messages;
    // Lets a test change the handler set while a message is being delivered. It is tested before
    // use because calling an empty std::function throws.
    std::function<void()> onMessage;
};

TEST(HostMessages, EveryHandlerHearsEachMessageOnceEvenWhenOneLeavesMidway) {
    fakehost::FakeHost host;
    HostClientProxy* proxy = HostClientProxy::sharedInstance();
    Listener a, b;
    auto c = std::make_unique<Listener>();
    proxy->addHandler(&a);
    // Added a second time without effect: a must still hear the message once.
    proxy->addHandler(&a);
    proxy->addHandler(&b);
    proxy->addHandler(c.get());
    // a leaves the set during its own call, and b and c, registered after it, must still get the
    // same message.
    a.onMessage = [&] { proxy->removeHandler(&a); };
    host.nativeSendMessageToClient("check_permission", "SUCCESS_ALL");
    EXPECT_EQ(a.messages, (std::vector<std::string>{"check_permission=SUCCESS_ALL"}));
    EXPECT_EQ(b.messages, a.messages);
    EXPECT_EQ(c->messages, a.messages);

    b.onMessage = [&] { c.reset(); };  // a handler destroyed before its turn is not called
    host.nativeSendMessageToClient("EXIT", "");
    EXPECT_EQ(b.messages.size(), 2u);
    // Only b is left: a removed itself during the first message, and c was dropped when it was
    // destroyed during the second.
    EXPECT_EQ(proxy->getHandlers(), (std::vector<HostClientProxyHandler*>{&b}));
    proxy->removeHandler(&b);

    EXPECT_TRUE(HostClientProxy::isMessage("EXIT", HostClientProxy::MSG_EXIT));
    EXPECT_TRUE(HostClientProxy::isMessage("MsgBoxForOrbeoResult",
                                           HostClientProxy::MSG_MSGBOX_FOR_ORBEO_RESULT));
    // The whole name has to match, so a longer name that merely begins alike is refused.
    EXPECT_FALSE(HostClientProxy::isMessage("exit2", HostClientProxy::MSG_EXIT));
}

// Each pair becomes one addLogArgs call, and one sendLog with the event name closes the event. The
// argument list has no count, so a null in either position is what ends it.
TEST(WebLog, PairsEndAtTheFirstNullKeyOrValue) {
    struct Case {
        const char* label;
        std::function<void()> log;
        std::vector<HostArgs> params;
    };
    auto T = [](const char* s) { return HostValue::ofText(s); };
    MoxGameWebLog* web = MoxGameWebLog::sharedInstance();
    // In the first row b has no value, so only a=1 is sent. In the fourth, the null after "a" ends
    // the list at once and c=3 is not sent either. The last row passes its pairs as a list and
    // must produce the same kind of calls.
    const Case cases[] = {
        {"key without value",
         [&] { web->log("ev", "a", "1", "b", nullptr, nullptr); },
         {{T("a"), T("1")}}},
        {"no pairs", [&] { web->log("ev", nullptr); }, {}},
        {"two pairs",
         [&] { web->log("ev", "a", "1", "b", "2", nullptr); },
         {{T("a"), T("1")}, {T("b"), T("2")}}},
        {"null value ends the list", [&] { web->log("ev", "a", nullptr, "c", "3", nullptr); }, {}},
        {"run-time list",
         [&] {
             web->logEvent("ev", {{"x", "9"}});
         },
         {{T("x"), T("9")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fakehost::FakeHost host;
        c.log();
        const auto adds = host.callsTo("MoxGameWebLog.addLogArgs");
        ASSERT_EQ(adds.size(), c.params.size());
        for (size_t i = 0; i < adds.size(); ++i)
            EXPECT_EQ(adds[i].args, c.params[i]);
        // One call more than there are pairs, so nothing else reaches the host, and sendLog has to
        // come last, after its arguments have been added.
        ASSERT_EQ(host.calls().size(), adds.size() + 1);
        EXPECT_EQ(host.calls().back().name(), "MoxGameWebLog.sendLog");
        EXPECT_EQ(host.calls().back().args, HostArgs{T("ev")});
    }
    fakehost::FakeHost host;
    // Without an event name nothing is sent at all, not even the pair that follows it.
    web->log(nullptr, "a", "1", nullptr);
    EXPECT_TRUE(host.calls().empty());
}

// Callbacks without a result are queued when they come from another thread and run when the engine
// drains the queue. The file check has to give its caller an answer, so it runs at once on the
// calling thread.
TEST(EngineThread, CallbacksFromAnotherThreadWaitForTheEngineQueue) {
    fakehost::FakeHost host;
    engine::TaskQueue queue;
    bridge::setEngineTaskQueue(&queue);
    Listener listener;
    HostClientProxy::sharedInstance()->addHandler(&listener);
    Patcher patcher;
    MoxGamePatcher::sharedInstance()->setHandlerImpl(&patcher);

    std::string answer;
    std::thread other([&] {
        host.nativeSendMessageToClient("toast", "hi");
        host.onPatchComplete();
        // The host waits for this answer: it runs where it is asked.
        answer = host.onCheckToBeUpdatedFile("f");
    });
    // Joined before anything is checked: the other thread writes answer and the patcher's list,
    // and reading them while it runs would be a data race.
    other.join();
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_EQ(answer, "answer for f");
    // The message and the patch completion are waiting; the file check is not among them, as it
    // has already run.
    EXPECT_EQ(queue.pending(), 2u);

    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(listener.messages, (std::vector<std::string>{"toast=hi"}));
    // "check f" comes first although it was asked last, because it ran on the other thread while
    // "complete" waited for the drain.
    EXPECT_EQ(patcher.events, (std::vector<std::string>{"check f", "complete"}));

    // On the engine thread itself a callback runs at once.
    host.nativeSendMessageToClient("exit", "");
    EXPECT_EQ(listener.messages.size(), 2u);
    // The queue is a local object, so it must be detached before the test ends; a later callback
    // from another thread would otherwise be put into a destroyed queue.
    bridge::setEngineTaskQueue(nullptr);
}

}  // namespace
