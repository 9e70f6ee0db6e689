// The content proxy's routing of download reports: by the tag a download was started with,
// end states that forget the tag, duplicate registrations, and handlers that join or leave
// while a report is being delivered.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/bridge/MoxGameContentProxy.h"
#include "FakeHost.h"

namespace {

// Any non-zero value would do. Tag 0 also receives reports for urls with no remembered tag, so
// only a non-zero tag shows that a report was really routed.
constexpr int32_t kMoreAppsTag = 123123;

struct Report {
    std::string url;
    uint64_t bytesSoFar;
    uint64_t totalBytes;
    int32_t state;
};

// Stores the report before running the hook, so a hook that changes the handler list, or destroys
// another handler, cannot keep this handler's own report from being counted.
class RecordingHandler : public MoxGameContentProxyHandler {
public:
    void onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                            uint64_t totalBytes, DownloadState state) override {
        reports.push_back({url, bytesSoFar, totalBytes, state});
        if (onReport) onReport();
    }
    std::vector<Report> reports;
    std::function<void()> onReport;
};

// The proxy is one instance for the whole process, so tags and registrations left by one test are
// visible to the next. Tests therefore remove the urls that would keep a tag, and local handlers
// drop out of the list when they are destroyed.
class ContentProxyTest : public ::testing::Test {
protected:
    MoxGameContentProxy* proxy = MoxGameContentProxy::sharedInstance();
    fakehost::FakeHost host;
};

TEST_F(ContentProxyTest, ReportsReachOnlyTheHandlersOfTheDownloadsTag) {
    RecordingHandler queue, moreApps;
    proxy->addHandler(&queue, 0);
    proxy->addHandler(&moreApps, kMoreAppsTag);

    // The host's report carries a url but no tag, so routing depends on the proxy remembering this
    // url's tag from the download call.
    proxy->download("http://x/more.json", "", false, kMoreAppsTag);
    host.onMoxGameContentProxyDownloadState("http://x/more.json", 10, 100, 1);
    // This form takes no tag, and its reports are expected at the tag-0 handlers.
    proxy->_download("http://x/pack1.npk", "abc", true);
    host.onMoxGameContentProxyDownloadState("http://x/pack1.npk", 20, 200, 1);
    // No download was started for this url. It falls back to tag 0, which is why the queue ends up
    // with two reports.
    host.onMoxGameContentProxyDownloadState("http://x/never-started", 0, 0, 6);

    ASSERT_EQ(moreApps.reports.size(), 1u);
    EXPECT_EQ(moreApps.reports[0].url, "http://x/more.json");
    EXPECT_EQ(moreApps.reports[0].bytesSoFar, 10u);
    EXPECT_EQ(moreApps.reports[0].totalBytes, 100u);
    ASSERT_EQ(queue.reports.size(), 2u);
    EXPECT_EQ(queue.reports[0].url, "http://x/pack1.npk");
    EXPECT_EQ(queue.reports[1].url, "http://x/never-started");
    // Both download forms reach the same host method, and delivering reports makes no host call of
    // its own.
    EXPECT_EQ(host.callNames(), (std::vector<std::string>{"MoxGameContentProxy.download",
                                                          "MoxGameContentProxy.download"}));
    proxy->removeTagFromUrl("http://x/never-started");
}

TEST_F(ContentProxyTest, EndStatesForgetTheTagOthersKeepIt) {
    struct Case {
        int32_t state;
        bool forgotten;
    };
    const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, false},
                          {4, true},  {5, true},  {6, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        RecordingHandler queue, moreApps;
        proxy->addHandler(&queue, 0);
        proxy->addHandler(&moreApps, kMoreAppsTag);
        const std::string url = "http://x/state" + std::to_string(c.state);
        proxy->download(url, "", false, kMoreAppsTag);

        host.onMoxGameContentProxyDownloadState(url, 1, 2, c.state);
        // The end report itself still goes to the download's own tag, so the proxy must look the
        // tag up before forgetting it.
        EXPECT_EQ(moreApps.reports.size(), 1u);
        EXPECT_EQ(proxy->getTagFromUrl(url), c.forgotten ? 0 : kMoreAppsTag);

        // A later report goes to the tag-0 handlers once the tag is forgotten.
        host.onMoxGameContentProxyDownloadState(url, 1, 2, 1);
        // For state 2 the second report goes to the queue, leaving one report on each side. For
        // state 1 the tag stays, so moreApps has two and the queue none.
        EXPECT_EQ(queue.reports.size(), c.forgotten ? 1u : 0u);
        EXPECT_EQ(moreApps.reports.size(), c.forgotten ? 1u : 2u);
        proxy->removeTagFromUrl(url);
    }
}

TEST_F(ContentProxyTest, APairIsRegisteredOnceAndRemovedOnce) {
    RecordingHandler handler;
    proxy->addHandler(&handler, 0);
    proxy->addHandler(&handler, 0);
    // The same handler under another tag is a separate pair. Of the four calls, the repeat and the
    // null add nothing, so two entries remain.
    proxy->addHandler(&handler, 7);
    proxy->addHandler(nullptr, 0);
    ASSERT_EQ(proxy->getHandlerList().size(), 2u);

    host.onMoxGameContentProxyDownloadState("http://x/dup", 0, 0, 1);
    EXPECT_EQ(handler.reports.size(), 1u);

    // One removal must be enough after two adds. Had the repeat been stored, the next report would
    // raise the count to 2.
    proxy->removeHandler(&handler, 0);
    host.onMoxGameContentProxyDownloadState("http://x/dup", 0, 0, 1);
    EXPECT_EQ(handler.reports.size(), 1u);
    ASSERT_EQ(proxy->getHandlerList().size(), 1u);
    EXPECT_EQ(proxy->getHandlerList()[0].first, 7);
}

TEST_F(ContentProxyTest, HandlersMayLeaveOrJoinDuringTheWalk) {
    RecordingHandler a, b, c, late;
    for (auto* h : {&a, &b, &c})
        proxy->addHandler(h, 0);

    // a leaves during its own report: b, next in line, is not skipped.
    a.onReport = [&] { proxy->removeHandler(&a, 0); };
    // b removes c before c's turn: c is not told; b registers late, which is.
    b.onReport = [&] {
        proxy->removeHandler(&c, 0);
        proxy->addHandler(&late, 0);
    };
    // The list goes from a, b, c to b, c after a's report, then to b, late after b's. The walk has
    // to follow these changes rather than a copy made at the start.
    host.onMoxGameContentProxyDownloadState("http://x/walk", 5, 9, 1);

    EXPECT_EQ(a.reports.size(), 1u);
    EXPECT_EQ(b.reports.size(), 1u);
    EXPECT_EQ(c.reports.size(), 0u);
    EXPECT_EQ(late.reports.size(), 1u);
    // The form without a tag is also called for a and c, which have already left, so removing an
    // absent handler must be harmless.
    for (auto* h : {&a, &b, &c, &late})
        proxy->removeHandler(h);
}

TEST_F(ContentProxyTest, ADestroyedHandlerIsNeverTold) {
    RecordingHandler first;
    // Held by pointer so that the test picks the moment of destruction: third before the report,
    // second in the middle of it.
    auto second = std::make_unique<RecordingHandler>();
    auto third = std::make_unique<RecordingHandler>();
    proxy->addHandler(&first, 0);
    proxy->addHandler(second.get(), 0);
    proxy->addHandler(third.get(), kMoreAppsTag);
    proxy->addHandler(third.get(), 0);
    third.reset();  // unregisters under every tag

    // The first handler destroys the second mid-walk.
    first.onReport = [&] { second.reset(); };
    host.onMoxGameContentProxyDownloadState("http://x/gone", 0, 0, 1);

    EXPECT_EQ(first.reports.size(), 1u);
    ASSERT_EQ(proxy->getHandlerList().size(), 1u);
    EXPECT_EQ(proxy->getHandlerList()[0].second, &first);
    proxy->removeHandler(&first, 0);
}

TEST_F(ContentProxyTest, CancelAllDownloadsOfATagCancelsThemInUrlOrderAndKeepsTheirTags) {
    // Started in the order c2, c1, so the expected cancel order c1, c2 can only come from sorting
    // by url.
    proxy->download("http://x/c2", "", false, 9);
    proxy->download("http://x/c1", "", false, 9);
    proxy->download("http://x/c3", "", false, 0);
    host.clearCalls();

    EXPECT_TRUE(proxy->cancelAllDownloads(9));
    const auto cancels = host.callsTo("MoxGameContentProxy.cancelDownload");
    ASSERT_EQ(cancels.size(), 2u);
    EXPECT_EQ(cancels[0].args[0].text(), "http://x/c1");
    EXPECT_EQ(cancels[1].args[0].text(), "http://x/c2");
    // Cancelling only asks the host to stop. The tag has to survive so that the host's closing
    // report still finds the handlers of tag 9.
    EXPECT_EQ(proxy->getTagFromUrl("http://x/c1"), 9);

    // The tag goes with the host's end state.
    host.onMoxGameContentProxyDownloadState("http://x/c1", 0, 0, 4);
    EXPECT_EQ(proxy->getTagFromUrl("http://x/c1"), 0);
    for (auto url : {"http://x/c1", "http://x/c2", "http://x/c3"})
        proxy->removeTagFromUrl(url);
}

TEST_F(ContentProxyTest, SizesAreUnsigned64BitAndNegativeHostSizesReadAsZero) {
    RecordingHandler handler;
    proxy->addHandler(&handler, 0);
    // 6000000000 is above the 32-bit limit of 4294967295 and would shrink to 1705032704 if cut to
    // 32 bits. The -1 would turn into a huge number if it were simply cast to unsigned.
    host.onMoxGameContentProxyDownloadState("http://x/big", 6000000000LL, -1, 1);
    ASSERT_EQ(handler.reports.size(), 1u);
    EXPECT_EQ(handler.reports[0].bytesSoFar, 6000000000ULL);
    EXPECT_EQ(handler.reports[0].totalBytes, 0u);
}

}  // namespace
