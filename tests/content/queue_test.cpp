// The download queue driven through the host's state reports: order, free space, retries, the
// end of the queue with its message, digests, analytics and the reminders.
#include "content_fixture.h"

#include <algorithm>

namespace {

using namespace content_test;

// The host's download states as the plain ints that report() takes and that a recorded Report
// keeps, so a test can also send a value outside this list, such as 0 or 9.
constexpr int kProgress = 1, kComplete = 2, kAlreadyDone = 3, kCanceled = 4, kNetwork = 5,
              kError = 6;

// Each test plays the host: it starts the queue on dm_, sends state reports with report() or
// complete(), then reads what the app asked of host_ and what listener_ was told.
class QueueTest : public ContentTest {
protected:
    // listener_ is a member of the fixture, so it outlives the test body and can be registered
    // once here. A test that needs another listener replaces it.
    void SetUp() override {
        ContentTest::SetUp();
        dm_->setOnAlbumDownloadStateListener(&listener_);
    }
    // Albums 1 to 4; 2 and 3 still to download, 1 on the device, 4 a stream.
    void fourAlbums() {
        // The pack has to be stored before the parse, so that album 1 already counts as downloaded
        // when a queue is first built and stays out of the expected orders.
        host_.stored["a1.npk"] = 100;
        dm_->parseData(catalogue({album(1, "a1.npk"), album(2, "a2.npk"), album(3, "a3.npk"),
                                  album(4, "http://h/s4", -1, "")}));
    }
    RecordingListener listener_;
};

// Runs the same two-item queue twice, so the only difference between the runs is the preferred
// album.
TEST_F(QueueTest, PreferredAlbumGoesFirstAndEachCompletionStartsTheNext) {
    fourAlbums();
    struct Case {
        int32_t preferred;
        std::vector<std::string> order;
    };
    // Preferred 0 matches none of the four albums, so catalogue order holds: a2, then a3.
    // Preferred 3 moves a3 to the front and a2 follows.
    for (const Case& c : {Case{0, {"a2.npk", "a3.npk"}}, Case{3, {"a3.npk", "a2.npk"}}}) {
        host_.clearCalls();
        // The first case leaves both packs on the device. Without erasing them and refreshing, the
        // second case would find nothing to download.
        host_.stored.erase("a2.npk");
        host_.stored.erase("a3.npk");
        dm_->refreshDatas();
        dm_->startDownloadQueue(c.preferred);
        EXPECT_TRUE(dm_->isDownloadingNow());
        EXPECT_EQ(host_.messages("toast"), std::vector<std::string>{"Downloading"});
        complete(c.order[0], 100);
        // Only the first item has ended here, yet both urls have been requested, so the completion
        // report itself started the second download.
        EXPECT_EQ(host_.downloads(), c.order) << c.preferred;
        complete(c.order[1], 100);
        EXPECT_FALSE(dm_->isDownloadingNow());
        // An empty url is how the current download reads when the queue is idle.
        EXPECT_EQ(dm_->getCurrentDownload().url, "");
        EXPECT_TRUE(dm_->getAlbumData(2)->downloaded && dm_->getAlbumData(3)->downloaded);
        EXPECT_FALSE(dm_->hasDownloadableItems());
        // Every download carries the catalogue's checksum and the app's tag.
        for (const auto& call : host_.callsTo("MoxGameContentProxy.download")) {
            EXPECT_EQ(call.args[1].text(), "abc");
            EXPECT_TRUE(call.args[2].asBool());
        }
        EXPECT_EQ(MoxGameContentProxy::sharedInstance()->getTagFromUrl(c.order[0]), 0);
    }
}

// Three ways for an album to give the queue no work: its pack is already stored, its size is 0, or
// its url is empty.
TEST_F(QueueTest, NothingToDownloadShowsNoToastAndStaysIdle) {
    host_.stored["a1.npk"] = 100;
    dm_->parseData(catalogue({album(1, "a1.npk"), album(2, "zero.npk", 0), album(3, "")}));
    EXPECT_FALSE(dm_->hasDownloadableItems());
    // The start is called although there is no item, to show that the "Downloading" toast depends
    // on a queue with something in it.
    dm_->startDownloadQueue(0);
    EXPECT_FALSE(dm_->isDownloadingNow());
    EXPECT_TRUE(host_.messages("toast").empty());
    EXPECT_TRUE(host_.downloads().empty());
}

TEST_F(QueueTest, FreeSpaceMustCoverTheMissingBytesAndNeverLessThanOneMiB) {
    const int32_t tenMiB = 10 * 1048576;
    struct Case {
        int32_t stored;
        int64_t freeSpace;
        bool starts;
    };
    // With 512 KiB missing, the 1 MiB floor decides: 1048575 free bytes are refused and 1048576
    // are enough. With nothing stored, the whole 10485760 bytes are needed, and one byte fewer is
    // refused.
    for (const Case& c :
         {Case{tenMiB - 524288, 1048575, false}, Case{tenMiB - 524288, 1048576, true},
          Case{0, tenMiB - 1, false}, Case{0, tenMiB, true}}) {
        host_.clearCalls();
        // The partial size must be in place before the queue starts, because the space needed is
        // the album's size less what is stored.
        host_.stored["big.npk"] = c.stored;
        host_.freeSpace = c.freeSpace;
        dm_->parseData(catalogue({album(1, "big.npk", tenMiB), album(2, "next.npk")}));
        dm_->startDownloadQueue(0);
        EXPECT_EQ(!host_.downloads().empty(), c.starts) << c.stored << " " << c.freeSpace;
        EXPECT_EQ(dm_->isDownloadingNow(), c.starts);
        if (c.starts) {
            // A case that started leaves its download running, so it is stopped here for the next
            // case to begin from an idle queue.
            dm_->stopDownloadQueue(false);
            continue;
        }
        EXPECT_EQ(host_.boxes(), std::vector<std::string>{"Full"});
        // "Downloading" is shown before the space check refuses the item, so both toasts appear,
        // in this order.
        EXPECT_EQ(host_.messages("toast"), (std::vector<std::string>{"Downloading", "Paused"}));
        // The refusal drops the whole queue. The small next.npk is not tried in place of the big
        // pack.
        EXPECT_TRUE(dm_->getDownloadQueue().empty());
        EXPECT_FALSE(dm_->getAlbumData(2)->downloaded);
    }
}

TEST_F(QueueTest, ProgressReportsSetTheFractionAndReachTheListener) {
    dm_->parseData(catalogue({album(1, "a.npk")}));
    dm_->startDownloadQueue(0);
    // The fractions expected are 0, 0.5 and 1.
    for (uint64_t bytes : {0u, 50u, 100u}) {
        report("a.npk", bytes, 100, kProgress);
        EXPECT_FLOAT_EQ(dm_->getAlbumData(1)->progress, bytes / 100.f);
    }
    // A report without a total, or past it, leaves a fraction from 0 to 1.
    report("a.npk", 10, 0, kProgress);
    // A total of 0 gives a full fraction instead of a division by zero.
    EXPECT_FLOAT_EQ(dm_->getAlbumData(1)->progress, 1.f);
    report("a.npk", 300, 100, kProgress);
    EXPECT_FLOAT_EQ(dm_->getAlbumData(1)->progress, 1.f);
    // The listener gets the byte counts as the host sent them. Only the album's own fraction is
    // limited, so 300 of 100 arrives here unchanged.
    EXPECT_EQ(
        listener_.reports,
        (std::vector<Report>{
            {1, 0, 100, 1}, {1, 50, 100, 1}, {1, 100, 100, 1}, {1, 10, 0, 1}, {1, 300, 100, 1}}));
}

TEST_F(QueueTest, ReportsForOtherDownloadsAreIgnored) {
    dm_->parseData(catalogue({album(1, "a.npk"), album(2, "b.npk")}));
    report("a.npk", 1, 100, kProgress);  // nothing running yet
    dm_->startDownloadQueue(0);
    // b.npk is in the queue but is not the current download, so its report is dropped. An empty
    // url matches nothing either, even with a completion state.
    report("b.npk", 50, 100, kProgress);
    report("", 50, 100, kComplete);
    EXPECT_TRUE(listener_.reports.empty());
    // The running album left the catalogue.
    dm_->parseData(catalogue({album(2, "b.npk")}));
    // Album 1 can no longer be looked up, so its completion neither reaches the listener nor
    // starts b.npk.
    report("a.npk", 100, 100, kComplete);
    EXPECT_TRUE(listener_.reports.empty());
    EXPECT_EQ(host_.downloads(), std::vector<std::string>{"a.npk"});
}

// Album 1 fails twice with a host error and gives way to album 2, which then ends with an unknown
// state.
TEST_F(QueueTest, HostErrorsAreRetriedOnceThenTheQueueMovesOn) {
    dm_->parseData(catalogue({album(1, "a.npk"), album(2, "b.npk")}));
    dm_->startDownloadQueue(0);
    EXPECT_EQ(dm_->getCurrentDownload().tryCount, 1);
    report("a.npk", 0, 100, kError);
    EXPECT_EQ(dm_->getCurrentDownload().url, "a.npk");
    // tryCount is not a plain number of attempts: one retry takes it from 1 to 3.
    EXPECT_EQ(dm_->getCurrentDownload().tryCount, 3);
    report("a.npk", 0, 100, kError);
    EXPECT_EQ(host_.downloads(), (std::vector<std::string>{"a.npk", "a.npk", "b.npk"}));
    // Host errors pass without a message box, unlike network errors, which end the queue with one.
    EXPECT_TRUE(host_.boxes().empty());
    EXPECT_EQ(listener_.reports, (std::vector<Report>{{1, 0, 100, 6}, {1, 0, 100, 6}}));
    // A state the host should not send ends the item like a cancel.
    report("b.npk", 0, 0, 9);
    // This was the first attempt at b.npk, so an unknown state is not retried. As b.npk was the
    // last item, the queue goes idle.
    EXPECT_FALSE(dm_->isDownloadingNow());
    EXPECT_EQ(listener_.reports.back(), (Report{2, 0, 0, 9}));
}

TEST_F(QueueTest, NetworkErrorsAreTriedThreeTimesThenTheQueueStopsWithAMessage) {
    dm_->parseData(catalogue({album(1, "a.npk"), album(2, "b.npk")}));
    dm_->startDownloadQueue(0);
    // The count rises by 2 with each retry, so the three attempts read 1, 3 and 5. The third
    // failure is the one that stops the queue.
    for (int attempt : {1, 3, 5}) {
        EXPECT_EQ(dm_->getCurrentDownload().tryCount, attempt);
        report("a.npk", 10, 100, kNetwork);
    }
    // b.npk is never requested: a lost network ends the queue, where a host error would move it on
    // to the next item.
    EXPECT_EQ(host_.downloads(), (std::vector<std::string>{"a.npk", "a.npk", "a.npk"}));
    EXPECT_EQ(host_.boxes(), std::vector<std::string>{"No network"});
    // boxes() gives only the message texts, so the title and the button are read from the recorded
    // calls.
    const auto box = host_.callsTo("MoxGameMsgBox.showMsgBox");
    EXPECT_EQ(box[0].args[0].text(), "Confirm");
    EXPECT_EQ(box[0].args[3].asInt(), 0);
    EXPECT_EQ(host_.callsTo("MoxGameMsgBox.addBtn")[0].args[0].text(), "OK");
    EXPECT_EQ(host_.messages("toast"), (std::vector<std::string>{"Downloading", "Paused"}));
    EXPECT_FALSE(dm_->isDownloadingNow());
    EXPECT_TRUE(dm_->getDownloadQueue().empty());
    EXPECT_EQ(listener_.reports.size(), 3u);
    std::vector<std::string> fails;
    // Only the event's name is kept, up to the first space. Its parameters are not compared.
    for (const auto& e : host_.events())
        fails.push_back(e.substr(0, e.find(' ')));
    // A failure followed by a retry logs the "next" event, and the last one, which closes the
    // queue, logs "close".
    EXPECT_EQ(fails, (std::vector<std::string>{"download_fail_next_for_china",
                                               "download_fail_next_for_china",
                                               "download_fail_close_for_china"}));
}

// A cancelled download can still send one last report. Whatever its state, that report must not
// retry the item or start b.npk.
TEST_F(QueueTest, AfterAStopTheCancelledDownloadsEndReportKeepsTheQueueIdle) {
    struct Case {
        int state;
        size_t boxes;
    };
    // Only the network error still shows its message box after the stop. The other three states
    // end without one.
    for (const Case& c : {Case{kCanceled, 0}, Case{0, 0}, Case{kError, 0}, Case{kNetwork, 1}}) {
        host_.clearCalls();
        dm_->parseData(catalogue({album(1, "a.npk"), album(2, "b.npk")}));
        dm_->startDownloadQueue(0);
        dm_->stopDownloadQueue(true);
        std::vector<std::string> cancelled;
        for (const auto& call : host_.callsTo("MoxGameContentProxy.cancelDownload"))
            cancelled.push_back(call.args[0].text());
        // The search leaves open how many cancel calls the stop makes and in what order. It only
        // asks that a.npk is among them.
        EXPECT_NE(std::find(cancelled.begin(), cancelled.end(), "a.npk"), cancelled.end());
        report("a.npk", 10, 100, c.state);
        EXPECT_FALSE(dm_->isDownloadingNow()) << c.state;
        // A first failure would normally be retried, so a single request shows that the stop took
        // precedence over the retry.
        EXPECT_EQ(host_.downloads(), std::vector<std::string>{"a.npk"}) << c.state;
        EXPECT_EQ(host_.boxes().size(), c.boxes) << c.state;
        // One "Paused" toast, from the stop itself.
        EXPECT_EQ(host_.messages("toast"), (std::vector<std::string>{"Downloading", "Paused"}));
    }
    // Stopping an idle queue does nothing.
    host_.clearCalls();
    dm_->stopDownloadQueue(true);
    // Not even a toast or a cancel goes to the host.
    EXPECT_TRUE(host_.calls().empty());
}

// The host turns down each request at once, so the whole queue runs to its end inside
// startDownloadQueue without a single report from the test.
TEST_F(QueueTest, AHostThatRefusesADownloadDoesNotStallTheQueue) {
    dm_->parseData(catalogue({album(1, "a.npk"), album(2, "b.npk")}));
    host_.acceptDownloads = false;
    testing_support::LogCapture log;
    dm_->startDownloadQueue(0);
    // A refusal follows the path of a host error: one retry for each item, then the next item.
    EXPECT_EQ(host_.downloads(), (std::vector<std::string>{"a.npk", "a.npk", "b.npk", "b.npk"}));
    EXPECT_FALSE(dm_->isDownloadingNow());
    EXPECT_TRUE(log.contains("did not accept"));
    EXPECT_EQ(listener_.reports.size(), 4u);

    // A listener that stops the queue on the first failure ends the run there.
    struct Stopper : OnAlbumDownloadStateListener {
        // Stops the queue from inside its own callback, while startDownloadQueue is still running.
        // The queue must therefore look at its state again after calling the listener, before it
        // retries or moves on.
        void onAlbumDownloadState(int32_t, uint64_t, uint64_t,
                                  MoxGameContentProxyHandler::DownloadState) override {
            DataManager::shareInstance()->stopDownloadQueue(false);
        }
    } stopper;
    dm_->setOnAlbumDownloadStateListener(&stopper);
    host_.clearCalls();
    dm_->startDownloadQueue(0);
    // Without that second look, the retry of a.npk and both attempts at b.npk would follow, as in
    // the first half.
    EXPECT_EQ(host_.downloads(), std::vector<std::string>{"a.npk"});
    EXPECT_FALSE(dm_->isDownloadingNow());
}

// Three phases on one album: a digest already stored, an empty one to compute, and a pack whose
// content is wrong.
TEST_F(QueueTest, TheDigestIsComputedOnceAndAWrongPackIsFetchedAgain) {
    // The catalogue says "ABC" and the digests below say "abc", so the test also needs the
    // comparison to ignore case.
    dm_->parseData(catalogue({album(1, "a.npk", 100, "ABC")}));
    // Already written: not computed again.
    host_.properties["calced_npk_checksum_1_en"] = HostValue::ofText("abc");
    dm_->startDownloadQueue(0);
    // The host would answer "other" if asked, which would fail the album. It counts as downloaded
    // because the stored digest is used. kAlreadyDone finishes the item just as kComplete does.
    complete("a.npk", 100, "other", kAlreadyDone);
    EXPECT_TRUE(host_.callsTo("MoxGamePatcher.calcMD5").empty());
    EXPECT_TRUE(dm_->getAlbumData(1)->downloaded);
    EXPECT_EQ(host_.events(), std::vector<std::string>{"download_complete item_name=a.npk"});

    // Empty: computed from the pack's file and stored.
    host_.properties["calced_npk_checksum_1_en"] = HostValue::ofText("");
    host_.stored.erase("a.npk");
    dm_->refreshDatas();
    dm_->startDownloadQueue(0);
    complete("a.npk", 100, "abc");
    EXPECT_EQ(host_.callsTo("MoxGamePatcher.calcMD5").back().args[0].text(), "/packs/a.npk");
    EXPECT_EQ(host_.property("calced_npk_checksum_1_en"), "abc");
    // The refresh judges the pack again, now from the digest that the completion stored.
    dm_->refreshDatas();
    EXPECT_TRUE(dm_->getAlbumData(1)->downloaded);

    // A wrong pack: never downloaded, deleted, tried once more, then left for the next start;
    // after the next refresh it still does not count.
    host_.properties["calced_npk_checksum_1_en"] = HostValue::ofText("");
    host_.stored.erase("a.npk");
    dm_->refreshDatas();
    host_.clearCalls();
    // Deletions are cleared as well, so that the two expected below belong to this phase alone.
    host_.deleted.clear();
    dm_->startDownloadQueue(0);
    complete("a.npk", 100, "bad");
    EXPECT_FALSE(dm_->getAlbumData(1)->downloaded);
    // A digest that does not match is not stored. The property stays empty, so the next completion
    // computes it afresh.
    EXPECT_EQ(host_.property("calced_npk_checksum_1_en"), "");
    complete("a.npk", 100, "bad");
    // Each of the two attempts ends with its pack deleted, and no third attempt follows in this
    // run.
    EXPECT_EQ(host_.downloads(), (std::vector<std::string>{"a.npk", "a.npk"}));
    EXPECT_EQ(host_.deleted, (std::vector<std::string>{"a.npk", "a.npk"}));
    EXPECT_FALSE(dm_->isDownloadingNow());
    dm_->refreshDatas();
    EXPECT_FALSE(dm_->getAlbumData(1)->downloaded);
    EXPECT_TRUE(dm_->hasDownloadableItems());
}

// The stored original_ values describe the catalogue entry the pack on the device came from. Only
// the checksum has changed since, and that is enough to delete the pack.
TEST_F(QueueTest, APackFetchedAfterACatalogueChangeGetsAFreshDigest) {
    host_.stored["a.npk"] = 100;
    host_.properties["calced_npk_checksum_1_en"] = HostValue::ofText("old");
    host_.properties["original_npk_checksum_1_en"] = HostValue::ofText("old");
    host_.properties["original_npk_content_size_1_en"] = HostValue::ofInt(100);
    host_.properties["original_npk_url_1_en"] = HostValue::ofText("a.npk");
    dm_->parseData(catalogue({album(1, "a.npk", 100, "new")}));
    EXPECT_EQ(host_.deleted, std::vector<std::string>{"a.npk"});
    dm_->startDownloadQueue(0);
    complete("a.npk", 100, "new");
    // A stored digest is not computed again, so "old" has to be gone by the time of the completion
    // for "new" to be written here.
    EXPECT_EQ(host_.property("calced_npk_checksum_1_en"), "new");
    dm_->refreshDatas();
    EXPECT_TRUE(dm_->getAlbumData(1)->downloaded);
}

TEST_F(QueueTest, APackWithoutADigestCountsUntilTheRefreshFindsItUnreadable) {
    dm_->parseData(catalogue({album(1, "a.npk")}));
    dm_->startDownloadQueue(0);
    // The empty digest stands for a pack the host could not read. The completion gives the album
    // the benefit of the doubt, and the next refresh decides.
    complete("a.npk", 100, "");
    EXPECT_TRUE(dm_->getAlbumData(1)->downloaded);
    EXPECT_EQ(host_.property("calced_npk_checksum_1_en"), "");
    // A pack the host cannot read (or a whole partial file a kill left) cannot be played.
    testing_support::LogCapture log;
    dm_->refreshDatas();
    EXPECT_FALSE(dm_->getAlbumData(1)->downloaded);
    EXPECT_TRUE(dm_->hasDownloadableItems());
    EXPECT_TRUE(host_.deleted.empty()) << "kept for the host to resume or check";
    // Readable and right at a later refresh: counted, and its digest kept.
    host_.digests[ContentHost::pathOf("a.npk")] = "ABC";
    dm_->refreshDatas();
    EXPECT_TRUE(dm_->getAlbumData(1)->downloaded);
    // The digest is stored as the host gave it, in capitals, although it was compared without
    // regard to case.
    EXPECT_EQ(host_.property("calced_npk_checksum_1_en"), "ABC");
}

TEST_F(QueueTest, XiaomiBuildsSendTheirMessagesInTheHostsLayout) {
    LocalUtil::setAppCMSId("numbaroo_xiaomi");
    int64_t ms = 0;
    // The clock reads ms by reference, so assigning ms moves time on. 2500 becomes 2 seconds and
    // 500000 microseconds.
    dm_->setClock([&ms] { return DataManager::TimeStamp{ms / 1000, (ms % 1000) * 1000}; });
    host_.stored["a.npk"] = 1024;  // resumed: 1 KiB already there
    dm_->parseData(catalogue({album(1, "a.npk", 10240)}));
    dm_->startDownloadQueue(0);
    ms = 1000;
    report("a.npk", 3072, 10240, kProgress);  // 2 KiB in 1 s
    ms = 2000;
    report("a.npk", 3072, 10240, kProgress);  // nothing new: no message
    ms = 2500;
    complete("a.npk", 10240, "abc");  // 9 KiB in 2.5 s
    // Sizes leave out the 1 KiB that was there before. Speed is KiB times 60 divided by
    // milliseconds: 2 * 60 / 1000 = 0.12 for the progress report and 9 * 60 / 2500 = 0.216 for the
    // whole download.
    EXPECT_EQ(host_.messages("sendLogToXiaomi"),
              (std::vector<std::string>{
                  "{ \"type\" : \"download_start\", \"deviceid\" : \"dev-1\" }",
                  "{ \"type\" : \"download_data\", \"deviceid\" : \"dev-1\", \"url\" : "
                  "\"a.npk\", \"download_size\" : \"2.000000\", \"download_speed\" : "
                  "\"0.120000\" }",
                  "{ \"type\" : \"download_completed\", \"deviceid\" : \"dev-1\", \"url\" : "
                  "\"a.npk\", \"download_size\" : \"9.000000\", \"download_speed\" : "
                  "\"0.216000\" }"}));
    // The same figures go to analytics with two decimals, so 0.216 becomes 0.22. The unchanged
    // report at 2000 ms adds no event either.
    EXPECT_EQ(host_.events(),
              (std::vector<std::string>{
                  "download_start_for_china",
                  "download_data_for_china url=a.npk download_size=2.00 download_speed=0.12",
                  "download_complete item_name=a.npk",
                  "download_completed_for_china url=a.npk download_size=9.00 "
                  "download_speed=0.22"}));
}

TEST_F(QueueTest, OtherStoresSendOnlyTheEndAnalytics) {
    LocalUtil::setAppCMSId("numbaroo_google");
    dm_->setClock([] { return DataManager::TimeStamp{100, 0}; });
    dm_->parseData(catalogue({album(1, "a.npk", 2048)}));
    dm_->startDownloadQueue(0);
    // On a Xiaomi build this report would send a download_data message. Here it sends none.
    report("a.npk", 1024, 2048, kProgress);
    complete("a.npk", 2048, "abc");
    // No time passed: the speed counts a sixtieth of a millisecond.
    EXPECT_EQ(host_.messages("sendLogToXiaomi"),
              std::vector<std::string>{
                  "{ \"type\" : \"download_completed\", \"deviceid\" : \"dev-1\", \"url\" : "
                  "\"a.npk\", \"download_size\" : \"2.000000\", \"download_speed\" : "
                  "\"120.000000\" }"});
}

TEST(XiaomiObjects, TextsAreEscapedSoTheyCannotEndTheirMember) {
    EXPECT_EQ(content::xiaomiStartObject("t", "a\"b\\c\n"),
              "{ \"type\" : \"t\", \"deviceid\" : \"a\\\"b\\\\c\\u000a\" }");
    struct Case {
        int64_t ms;
        float speed;
    };
    // 10 * 60 / 60 gives 10. Zero milliseconds give 600, the same as one millisecond would, which
    // avoids a division by zero. A clock set back gives a negative speed.
    for (const Case& c : {Case{0, 600.f}, Case{60, 10.f}, Case{-60, -10.f}})
        EXPECT_FLOAT_EQ(content::downloadSpeed(10.f, c.ms), c.speed) << c.ms;
    // Microseconds are rounded to the nearest millisecond across the change of second: 1500 give
    // 2, 400 give 0 and 600 give 1.
    EXPECT_EQ(content::elapsedMilliseconds({1, 999000}, {2, 500}), 2);
    EXPECT_EQ(content::elapsedMilliseconds({1, 0}, {1, 400}), 0);
    EXPECT_EQ(content::elapsedMilliseconds({1, 0}, {1, 600}), 1);
}

TEST_F(QueueTest, RemindersAreSetForTheDaysStillAheadOncePerProcess) {
    struct Case {
        double now;
        const char* minuteProperty;  // null: unset
        std::vector<std::string> fireTimes;
    };
    // Reminders fall 1, 2, 3, 7 and 14 days after this day, at 19:00 plus the stored minute. At
    // 20:00 on 3 March that day's reminder is past, while at 19:06 with minute 7 it is still one
    // minute ahead.
    const double installed = ContentHost::at(2027, 3, 1, 10, 0);
    const Case cases[] = {
        {installed,
         nullptr,
         {"20270302190000", "20270303190000", "20270304190000", "20270308190000",
          "20270315190000"}},
        {ContentHost::at(2027, 3, 3, 20, 0),
         nullptr,
         {"20270304190000", "20270308190000", "20270315190000"}},
        {ContentHost::at(2027, 3, 3, 19, 6),
         "7",
         {"20270303190700", "20270304190700", "20270308190700", "20270315190700"}},
        {ContentHost::at(2027, 4, 1, 0, 0), nullptr, {}},
    };
    for (const Case& c : cases) {
        // The schedule is set once per process, and resetState makes the next case count as a new
        // process.
        dm_->resetState();
        host_.clearCalls();
        host_.properties.clear();
        host_.properties["installed_time"] = HostValue::ofDouble(installed);
        if (c.minuteProperty)
            host_.properties["random_delta_min"] = HostValue::ofInt(std::atoi(c.minuteProperty));
        host_.now = c.now;
        dm_->registerLocalPush();
        dm_->registerLocalPush();
        // The second call must not clear and set the reminders again. The old ones are cleared
        // even in the last case, where no new one is added.
        EXPECT_EQ(host_.callsTo("MoxGameLocalPush.removeAllLocalPushes").size(), 1u);
        std::vector<std::string> fireTimes;
        for (const auto& call : host_.callsTo("MoxGameLocalPush.addLocalPush")) {
            fireTimes.push_back(call.args[1].text());
            EXPECT_EQ(call.args[3].asInt(), 1);
            EXPECT_EQ(call.args[4].text(), "");
        }
        EXPECT_EQ(fireTimes, c.fireTimes) << ContentHost::timeText(c.now);
    }
    // Keys and texts follow the day; the first run stores its time and minute.
    dm_->resetState();
    host_.clearCalls();
    host_.properties.clear();
    host_.now = installed;
    dm_->registerLocalPush();
    // With no stored time, the first run counts the days from now and keeps that moment for later
    // runs.
    EXPECT_DOUBLE_EQ(host_.properties["installed_time"].asDouble(), installed);
    EXPECT_EQ(host_.intProperty("random_delta_min"), 0);
    const auto pushes = host_.callsTo("MoxGameLocalPush.addLocalPush");
    ASSERT_EQ(pushes.size(), 5u);
    // Keys number the reminders from 0 while texts name the day, so the fifth reminder has key 4
    // and text d14.
    EXPECT_EQ(pushes[0].args[0].text(), "local_push_key_0");
    EXPECT_EQ(pushes[0].args[2].text(), "d1");
    EXPECT_EQ(pushes[4].args[0].text(), "local_push_key_4");
    EXPECT_EQ(pushes[4].args[2].text(), "d14");
}

TEST_F(QueueTest, RemindersNeedTheHostsClock) {
    struct Case {
        const char* name;
        double now;  // timeFrom1970 and the local time
        int minute;  // random_delta_min
        size_t pushes;
        bool removed;
    };
    const double day = ContentHost::at(2027, 3, 1, 10, 0);
    // Without a clock nothing is set, removed or stored. A minute of 75 only loses the minute: all
    // five reminders are set for 19:00.
    for (const Case& c :
         {Case{"no clock", 0.0, -1, 0, false}, Case{"minute out of range", day, 75, 5, true}}) {
        dm_->resetState();
        host_.clearCalls();
        host_.properties.clear();
        host_.properties["random_delta_min"] = HostValue::ofInt(c.minute);
        host_.now = c.now;
        testing_support::LogCapture log;
        dm_->registerLocalPush();
        EXPECT_EQ(host_.callsTo("MoxGameLocalPush.addLocalPush").size(), c.pushes) << c.name;
        EXPECT_EQ(host_.callsTo("MoxGameLocalPush.removeAllLocalPushes").size(),
                  c.removed ? 1u : 0u)
            << c.name;
        // A run without a clock must not store an installation time, or later runs would count
        // their days from it.
        EXPECT_EQ(host_.properties.count("installed_time"), c.removed ? 1u : 0u) << c.name;
        EXPECT_FALSE(log.lines().empty()) << c.name;
        // A fire time is eight digits of date followed by six of time, so the text from position 8
        // on is the time of day.
        for (const auto& call : host_.callsTo("MoxGameLocalPush.addLocalPush"))
            EXPECT_EQ(call.args[1].text().substr(8), "190000") << c.name;
    }
    // A run without a clock does not use up the process's one schedule.
    dm_->resetState();
    host_.clearCalls();
    host_.properties.clear();
    host_.now = 0.0;
    dm_->registerLocalPush();
    host_.now = day;
    // No resetState comes between the two calls, so this one succeeds only because the first left
    // the schedule open.
    dm_->registerLocalPush();
    EXPECT_EQ(host_.callsTo("MoxGameLocalPush.addLocalPush").size(), 5u);
}

TEST_F(QueueTest, ADestroyedListenerLeavesTheSlot) {
    {
        // This listener takes the slot from listener_ and is destroyed while still registered. It
        // has to leave the slot empty, or the report below would call a dead object.
        RecordingListener gone;
        dm_->setOnAlbumDownloadStateListener(&gone);
    }
    EXPECT_EQ(dm_->getOnAlbumDownloadStateListener(), nullptr);
    dm_->parseData(catalogue({album(1, "a.npk")}));
    dm_->startDownloadQueue(0);
    report("a.npk", 1, 100, kProgress);  // nobody to hear it: no crash
}

}  // namespace
