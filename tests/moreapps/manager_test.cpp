// The manager over the host: the fetch chain of the three documents with tag routing, the
// choice of data document and its fallbacks, one request per url, the cache by recorded size,
// download reports, hostile addresses, the notice icon by weight, and running or installing.
#include "moreapps_fixture.h"

#include <cstring>
#include <iterator>
#include <memory>

#include "Classes/framework/PlioUtil.h"
#include "Classes/moreapps/MoreAppsData.h"

namespace {

using namespace moreapps_test;
using Ids = std::vector<std::string>;

// Equals the address versionAddressFor builds for the "appstore" store: the fixture's environment
// takes its dataUrl from there, and the first download is compared with this string.
const std::string kVersionUrl = "http://content.numbaroo.test/moreapps/appstore/version.json";
const std::string kListUrl = "http://content.numbaroo.test/moreapps/appstore/list.json";
const std::string kDataUrl = "http://content.numbaroo.test/moreapps/appstore/data_v2.json";

// Must stay below kListUrl. Strings at namespace scope are constructed in the order they are
// defined in a file, so using one defined further down would read it before it exists.
const std::string kVersionDoc = R"({"listdata": {"url": ")" + kListUrl + R"("}})";
const std::string kListDoc = R"({"zorbimoreapps": {"default": {"url": "http://x.test/d.json"},
                                                   "numbaroo": {"url": ")" +
                             kDataUrl + R"("}}})";

// Each serve() writes the file and then reports it complete, and the manager asks for the next
// document inside that same call. That is why downloads().back() can be checked right after every
// step, with no waiting.
TEST_F(MoreAppsTest, FetchChainFollowsTheThreeDocumentsAndTakesTheNewData) {
    // The carried copy gives the manager something to show until the third document arrives; its
    // id differs from the served one so that the two sources can be told apart.
    writeCarried("appstore", oneAppDocument("carried"));
    mgr()->init(env());
    EXPECT_EQ(mgr()->getAppIds(), Ids({"carried"}));
    // The version document is always fetched anew: its old file goes first.
    ASSERT_EQ(host.downloads(), Ids({kVersionUrl}));
    ASSERT_EQ(host.callsTo("MoxGameContentProxy.deleteFile").size(), 1u);
    // The tag stored for a url is how a later report finds its way to the manager, so it has to be
    // set while the request is still open.
    EXPECT_EQ(MoxGameContentProxy::sharedInstance()->getTagFromUrl(kVersionUrl),
              MoreAppsMgr::kDownloadTag);

    host.serve(kVersionUrl, kVersionDoc);
    EXPECT_EQ(host.downloads().back(), kListUrl);
    host.serve(kListUrl, kListDoc);
    EXPECT_EQ(host.downloads().back(), kDataUrl);
    // The second argument is pasted in after "mainlist" at the top level of the document, so it
    // has to begin with a comma.
    const std::string data = oneAppDocument("lullabee", R"(, "noticeicons": [{"id": "lullabee"}],
        "config": [{"k": "kidslock_type", "v": "everytime"}])");
    host.serve(kDataUrl, data);

    EXPECT_EQ(mgr()->getAppIds(), Ids({"lullabee"}));
    // The value was given in the "config" list above, so the default is passed over; the next
    // check asks for a key nobody set and gets the default back.
    EXPECT_EQ(mgr()->getConfigData("kidslock_type", "none"), "everytime");
    EXPECT_EQ(mgr()->getConfigData("absent", "fallback"), "fallback");
    ASSERT_TRUE(mgr()->getImageData_Banner("lullabee"));
    EXPECT_EQ(mgr()->getImageData_Banner("lullabee")->url, "http://cdn.test/lullabee_b.png");
    // oneAppDocument gives banner, icon and top banner pictures but no text picture, so this
    // lookup has to come back empty and not borrow another kind.
    EXPECT_FALSE(mgr()->getImageData_Text("lullabee"));
    EXPECT_EQ(mgr()->getLinkInfoDataMapCopy().at("lullabee").storeId, "id-lullabee");
    // property() returns describe(), which puts text in quotes and leaves numbers bare. Hence the
    // added quotes here and none around the size below.
    EXPECT_EQ(host.property(MoreAppsMgr::kLastDataUrlKey), "\"" + kDataUrl + "\"");
    EXPECT_EQ(host.property(MoreAppsMgr::kDownloadSizeKeyPrefix + kDataUrl),
              std::to_string(data.size()));
    // The notice icon's picture is fetched as soon as the data names it.
    EXPECT_EQ(host.downloads().back(), "http://cdn.test/lullabee_i.png");
}

// Breaks the chain at each stage in turn and checks that nothing further is asked for and nothing
// is recorded. The host object lives through all the runs, so each run has to undo the last one by
// hand.
TEST_F(MoreAppsTest, FetchChainStopsAtTheFirstStageThatFails) {
    struct Stage {
        std::string url;
        std::string doc;
    };
    // Order matters: serving the document at index i makes the manager ask for the url at index i
    // + 1.
    const Stage stages[] = {
        {kVersionUrl, kVersionDoc}, {kListUrl, kListDoc}, {kDataUrl, oneAppDocument("lullabee")}};
    const struct {
        const char* name;
        int32_t state;  // 0: the file arrives but is broken
        std::string broken;
    } failures[] = {
        {"cancelled", MoxGameContentProxyHandler::DOWNLOAD_STATE_CANCELED, ""},
        {"network error", MoxGameContentProxyHandler::DOWNLOAD_STATE_NETWORK_ERROR, ""},
        {"other error", MoxGameContentProxyHandler::DOWNLOAD_STATE_ERROR, ""},
        {"not JSON", 0, "<html>captive portal</html>"},
        {"no next address", 0, R"({"listdata": {}, "zorbimoreapps": {}})"},
    };
    // An object without the next address is still a data document (an empty one).
    const size_t lastStageOf[] = {2, 2, 2, 2, 1};
    // Fourteen runs in all: the five failures at stages 0 and 1, and the first four again at stage
    // 2.
    for (size_t failing = 0; failing < 3; ++failing) {
        for (size_t f = 0; f < std::size(failures); ++f) {
            const auto& failure = failures[f];
            // For example "no next address" is entry 4 with last stage 1, so it is skipped when
            // failing is 2, where the same text would be accepted as data.
            if (failing > lastStageOf[f]) continue;
            SCOPED_TRACE(std::string(failure.name) + " at stage " + std::to_string(failing));
            // mgr() looks the shared instance up on each call, so nothing here holds a pointer
            // across the reset.
            MoreAppsMgr::resetState();
            host.clearCalls();
            // Files from earlier runs stay in the cache folder. Dropping the recorded sizes makes
            // them count as not downloaded, so the list and data documents are fetched again.
            host.properties.clear();
            mgr()->init(env());
            for (size_t i = 0; i < failing; ++i)
                host.serve(stages[i].url, stages[i].doc);
            if (failure.state != 0) {
                host.report(stages[failing].url, failure.state);
            } else {
                host.serve(stages[failing].url, failure.broken);
            }
            // With failing at 1, the version document was served and the list was asked for, which
            // makes two downloads; a third would mean the chain went on past the failure.
            EXPECT_EQ(host.downloads().size(), failing + 1);
            // There is neither a carried copy nor a last good address in this test, so no fallback
            // can fill the list.
            EXPECT_TRUE(mgr()->getAppIds().empty());
            // Holds at the last stage too: a data document that arrives but can't be parsed must
            // not become the last good address.
            EXPECT_EQ(host.property(MoreAppsMgr::kLastDataUrlKey), "<unset>");
        }
    }
}

// The steps build on each other: each one changes files in the cache and relies on the address
// left in use by the step before.
TEST_F(MoreAppsTest, DataDocumentFallsBackToTheLastGoodOneThenTheCarriedCopy) {
    const std::string a = "http://cdn.test/data_a.json";
    const std::string b = "http://cdn.test/data_b.json";
    // Set before init(), which reads this key to find the document of the previous run.
    host.properties[MoreAppsMgr::kLastDataUrlKey] = HostValue::ofText(a);
    host.cached(a, oneAppDocument("alpha"));
    writeCarried("appstore", oneAppDocument("carried"));

    // At start the last good document is read again.
    mgr()->init(env());
    EXPECT_EQ(mgr()->getAppIds(), Ids({"alpha"}));

    // The address in use is not read again, even when its file changed.
    host.cached(a, oneAppDocument("changed"));
    mgr()->reserveParseData(a);
    EXPECT_EQ(mgr()->getAppIds(), Ids({"alpha"}));

    // A new address whose file is broken: the last good address is read.
    host.cached(b, R"({"imgs": [)");
    mgr()->reserveParseData(b);
    // "changed" and not "alpha" proves that the file of the last good address was read from disk
    // again, and that the old data was not simply left in place.
    EXPECT_EQ(mgr()->getAppIds(), Ids({"changed"}));
    EXPECT_EQ(host.property(MoreAppsMgr::kLastDataUrlKey), "\"" + a + "\"");

    // Both broken: the copy the app carries.
    host.cached(a, "[]");
    mgr()->reserveParseData(b);
    EXPECT_EQ(mgr()->getAppIds(), Ids({"carried"}));
    // Falling back to the carried copy leaves the recorded address alone, so that address can
    // still be tried again later.
    EXPECT_EQ(host.property(MoreAppsMgr::kLastDataUrlKey), "\"" + a + "\"");

    // A document that parses becomes the last good one.
    host.cached(b, oneAppDocument("beta"));
    // This address has already failed twice. A failed read must not mark it as the one in use, or
    // this call would be skipped as a repeat.
    mgr()->reserveParseData(b);
    EXPECT_EQ(mgr()->getAppIds(), Ids({"beta"}));
    EXPECT_EQ(host.property(MoreAppsMgr::kLastDataUrlKey), "\"" + b + "\"");
}

TEST_F(MoreAppsTest, BrokenDataKeepsWhatIsInUseAndNoDataAtAllIsLogged) {
    // Has to exist before init(), since the message is logged during that call.
    testing_support::LogCapture logs;
    mgr()->init(env());
    EXPECT_TRUE(mgr()->getAppIds().empty());
    EXPECT_TRUE(logs.contains("no usable more-apps data"));

    resources.write("good.json", oneAppDocument("alpha"));
    resources.write("array.json", "[1, 2]");
    // One hundred thousand open brackets: a parser that recursed without a depth limit would run
    // out of stack here, whereas a plain false is expected.
    resources.write("deep.json", std::string(100000, '['));
    ASSERT_TRUE(mgr()->parseData("good.json"));
    // Four ways to fail: wrong top-level type, nesting too deep, no such file and an empty path.
    // The ids are checked after each, because a parse that emptied the old data before failing
    // would lose "alpha".
    for (const char* broken : {"array.json", "deep.json", "missing.json", ""}) {
        EXPECT_FALSE(mgr()->parseData(broken)) << broken;
        EXPECT_EQ(mgr()->getAppIds(), Ids({"alpha"})) << broken;
    }
}

// Requests are merged by url while callbacks are kept per object: registering the same object
// again for a url replaces its type and does not add a second answer.
TEST_F(MoreAppsTest, OneRequestPerUrlAndEveryCallbackAnsweredOnce) {
    const std::string url = "http://cdn.test/banner.png";
    mgr()->init(env());
    // Drops the version document's fetch made by init(), so that the download list below holds
    // this url alone.
    host.clearCalls();
    RecordingCallback first, second;
    mgr()->registerDownloadCompleteCallback(url, &first, 0);
    mgr()->registerDownloadCompleteCallback(url, &second, 4);
    mgr()->registerDownloadCompleteCallback(url, &second, 5);  // changes its type
    mgr()->requestDownload(url, false);
    mgr()->requestDownload(url, false);
    EXPECT_EQ(host.downloads(), Ids({url}));

    host.serve(url, "png bytes");
    ASSERT_EQ(first.answers.size(), 1u);
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_TRUE(first.answers[0].success);
    EXPECT_EQ(first.answers[0].type, 0);
    EXPECT_EQ(second.answers[0].type, 5);
    // "png bytes" is nine characters long, and that is the size the later cache check compares the
    // file with.
    EXPECT_EQ(host.property(MoreAppsMgr::kDownloadSizeKeyPrefix + url), "9");

    // Cached now: answered at once, without the host.
    mgr()->unregisterDownloadCompleteCallback(url, &second);
    mgr()->requestDownload(url, false);
    EXPECT_EQ(host.downloads().size(), 1u);
    // One answer came from the download and one from the cache: a registration stays in force
    // after it has been answered, until it is removed.
    EXPECT_EQ(first.answers.size(), 2u);
    EXPECT_EQ(second.answers.size(), 1u);
    EXPECT_EQ(mgr()->getLocalPathFromUrl(url), host.cachePath(url));
}

// The recorded size is what tells a whole file from a partial or unknown one, so a file on disk
// alone is not enough.
TEST_F(MoreAppsTest, CacheCountsOnlyAFileOfTheRecordedSize) {
    const std::string url = "http://cdn.test/icon.png";
    const struct {
        const char* name;
        const char* file;  // none: no file
        int32_t recorded;  // 0: nothing recorded
        bool force;
        bool fetched;
    } cases[] = {
        {"same size", "12345", 5, false, false},
        {"other size", "1234", 5, false, true},
        {"nothing recorded", "12345", 0, false, true},
        {"no file", nullptr, 5, false, true},
        {"forced", "12345", 5, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MoreAppsMgr::resetState();
        host.clearCalls();
        host.properties.clear();
        // The cache folder belongs to the host and is not emptied by resetState(), so the file of
        // the previous case has to go by hand.
        std::remove(host.cachePath(url).c_str());
        if (c.file) host.cached(url, c.file);
        // cached() has just recorded the true length, so the size is set again here. For "other
        // size" the file has 4 bytes and the record says 5.
        if (c.recorded) {
            host.properties[MoreAppsMgr::kDownloadSizeKeyPrefix + url] =
                HostValue::ofInt(c.recorded);
        } else {
            // Wipes the size that cached() wrote, leaving a file without a record.
            host.properties.clear();
        }
        RecordingCallback callback;
        mgr()->registerDownloadCompleteCallback(url, &callback, 0);
        // Testing c.file first keeps strlen away from a null pointer. The forced case is still
        // expected to count as downloaded: force affects the request, not this question.
        EXPECT_EQ(mgr()->isDownloaded(url), c.file && c.recorded == int32_t(strlen(c.file)));
        mgr()->requestDownload(url, c.force);
        EXPECT_EQ(host.downloads().size(), c.fetched ? 1u : 0u);
        // Each fetch deletes the old file first, even in the "no file" case, so a leftover can't
        // be taken for the new download.
        EXPECT_EQ(host.callsTo("MoxGameContentProxy.deleteFile").size(), c.fetched ? 1u : 0u);
        // A cached file is answered within the request itself; a fetch stays unanswered here
        // because no report has been sent.
        EXPECT_EQ(callback.answers.size(), c.fetched ? 0u : 1u);
    }
}

// NONE and PROGRESS leave the request open; the other states end it with one answer. Only COMPLETE
// records the size, and ALREADY_DONE counts as success without recording one.
TEST_F(MoreAppsTest, DownloadReportsAnswerByState) {
    const std::string url = "http://cdn.test/top.png";
    const struct {
        int32_t state;
        bool answered;
        bool success;
        bool recorded;
    } cases[] = {
        {MoxGameContentProxyHandler::DOWNLOAD_STATE_NONE, false, false, false},
        {MoxGameContentProxyHandler::DOWNLOAD_STATE_PROGRESS, false, false, false},
        {MoxGameContentProxyHandler::DOWNLOAD_STATE_COMPLETE, true, true, true},
        {MoxGameContentProxyHandler::DOWNLOAD_STATE_ALREADY_DONE, true, true, false},
        {MoxGameContentProxyHandler::DOWNLOAD_STATE_CANCELED, true, false, false},
        {MoxGameContentProxyHandler::DOWNLOAD_STATE_NETWORK_ERROR, true, false, false},
        {MoxGameContentProxyHandler::DOWNLOAD_STATE_ERROR, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state));
        MoreAppsMgr::resetState();
        host.clearCalls();
        host.properties.clear();
        mgr()->init(env());
        RecordingCallback callback;
        mgr()->registerDownloadCompleteCallback(url, &callback, 0);
        mgr()->requestDownload(url, false);
        // Calls the handler directly instead of serve(), so no file is written. Even after a
        // success the url is therefore not cached, and the repeated request below goes to the host
        // again.
        host.onMoxGameContentProxyDownloadState(url, 42, 42, c.state);
        ASSERT_EQ(callback.answers.size(), c.answered ? 1u : 0u);
        if (c.answered) {
            EXPECT_EQ(callback.answers[0].success, c.success);
        }
        EXPECT_EQ(host.property(MoreAppsMgr::kDownloadSizeKeyPrefix + url),
                  c.recorded ? "42" : "<unset>");
        // Until its report ends it, a request is not repeated.
        mgr()->requestDownload(url, false);
        // The version document fetched by init() is the first download and this url the second; a
        // third appears only if the report closed the request.
        EXPECT_EQ(host.downloads().size(), c.answered ? 3u : 2u);
    }
}

TEST_F(MoreAppsTest, ARefusedDownloadIsAnsweredAsFailedAndCanBeAskedAgain) {
    const std::string url = "http://cdn.test/refused.png";
    RecordingCallback callback;
    mgr()->registerDownloadCompleteCallback(url, &callback, 0);
    host.acceptDownloads = false;
    mgr()->requestDownload(url, false);
    ASSERT_EQ(callback.answers.size(), 1u);
    EXPECT_FALSE(callback.answers[0].success);
    // A tag of 0 means none is left. If the refused request kept its tag or its open mark, the
    // next request could be taken for a repeat.
    EXPECT_EQ(MoxGameContentProxy::sharedInstance()->getTagFromUrl(url), 0);
    host.acceptDownloads = true;
    mgr()->requestDownload(url, false);
    // The host records a refused call as well, so the two requests count as two.
    EXPECT_EQ(host.downloads().size(), 2u);
}

// A view that retries on failure from inside its answer would otherwise recurse without end.
TEST_F(MoreAppsTest, ARequestFromInsideItsOwnAnswerIsIgnored) {
    struct Retrier : MoreApps::RequestDownloadCompleteCallback {
        int calls = 0;
        void onRequestDownloadComplete(const std::string& url, bool, int32_t) override {
            ++calls;
            // Asks for the same url while its answer is still being given, which is the call that
            // has to be ignored.
            MoreAppsMgr::sharedInstance()->requestDownload(url, false);
        }
    };
    host.acceptDownloads = false;
    // Three roads to failure that all answer from within requestDownload: the host refuses, the
    // address is rejected, and the file is not among the resources.
    for (const char* url : {"http://cdn.test/refused.png", "../hostile.png", "absent.png"}) {
        Retrier retrier;
        mgr()->registerDownloadCompleteCallback(url, &retrier, 0);
        mgr()->requestDownload(url, false);
        EXPECT_EQ(retrier.calls, 1) << url;
        mgr()->unregisterDownloadCompleteCallback(url, &retrier);
    }
}

// The addresses try parent folders, absolute paths, a file scheme, percent-encoded dots, a drive
// letter and nothing at all. Each must still be answered, as failed, so that a waiting view is not
// left hanging.
TEST_F(MoreAppsTest, HostileAddressesNeverReachTheHostOrTheFiles) {
    testing_support::LogCapture logs;
    resources.write("reszorbimoreapps/apps/carried.png", "png");
    const char* hostile[] = {
        "../../etc/passwd",         "/etc/passwd",
        "file:///etc/passwd",       "http://cdn.test/../../etc/passwd",
        "http://cdn.test/%2e%2e/x", "reszorbimoreapps/../../../x.png",
        "C:\\Windows\\x.png",       "",
    };
    for (const char* url : hostile) {
        SCOPED_TRACE(url);
        host.clearCalls();
        RecordingCallback callback;
        mgr()->registerDownloadCompleteCallback(url, &callback, 0);
        // Forced, so the request can't end early on account of something already cached.
        mgr()->requestDownload(url, true);
        ASSERT_EQ(callback.answers.size(), 1u);
        EXPECT_FALSE(callback.answers[0].success);
        EXPECT_FALSE(mgr()->isDownloaded(url));
        EXPECT_EQ(mgr()->getLocalPathFromUrl(url), "");
        // Covers property reads and deletes too, not just downloads. The message after << is
        // evaluated only when the check fails, so front() is never called on an empty list.
        EXPECT_TRUE(host.calls().empty()) << host.calls().front().name();
    }
    EXPECT_TRUE(logs.contains("refused to fetch"));

    // A picture the app carries is answered from the resources, without the host.
    for (const auto& [url, found] :
         std::vector<std::pair<std::string, bool>>{{"reszorbimoreapps/apps/carried.png", true},
                                                   {"reszorbimoreapps/apps/absent.png", false}}) {
        host.clearCalls();
        RecordingCallback callback;
        mgr()->registerDownloadCompleteCallback(url, &callback, 0);
        mgr()->requestDownload(url, true);
        ASSERT_EQ(callback.answers.size(), 1u);
        EXPECT_EQ(callback.answers[0].success, found) << url;
        // For a carried picture the local path is the address itself, and it is returned even when
        // the file is absent; only the answer tells whether it exists.
        EXPECT_EQ(mgr()->getLocalPathFromUrl(url), url);
        EXPECT_TRUE(host.calls().empty());
    }
}

TEST_F(MoreAppsTest, CallbacksGoneBeforeTheirTurnAreNotCalled) {
    const std::string url = "http://cdn.test/shared.png";
    struct Dropper : MoreApps::RequestDownloadCompleteCallback {
        // Points at the owning pointer and not at the callback, so that the answer can destroy the
        // object and leave the owner empty.
        std::unique_ptr<RecordingCallback>* victim = nullptr;
        int calls = 0;
        void onRequestDownloadComplete(const std::string&, bool, int32_t) override {
            ++calls;
            victim->reset();
        }
    };
    auto gone = std::make_unique<RecordingCallback>();
    auto later = std::make_unique<RecordingCallback>();
    Dropper dropper;
    dropper.victim = &later;
    mgr()->init(env());
    mgr()->registerDownloadCompleteCallback(url, gone.get(), 0);
    // Registered ahead of "later", so that its answer can destroy a callback that is still waiting
    // in the same round.
    mgr()->registerDownloadCompleteCallback(url, &dropper, 0);
    mgr()->registerDownloadCompleteCallback(url, later.get(), 0);
    mgr()->requestDownload(url, false);
    // Destroyed while the download is open and without an explicit unregister, which the manager
    // has to cope with.
    gone.reset();
    host.serve(url, "png");  // would reach freed memory if either were still called
    EXPECT_EQ(dropper.calls, 1);
    EXPECT_FALSE(later);
}

// Three downloaded candidates of weights 1, 3 and 4 behind one of weight 0; the app's own icon,
// one not downloaded, one whose app is installed and one without a link never show.
TEST_F(MoreAppsTest, NoticeIconIsPickedByWeightAmongDownloadedPictures) {
    std::string imgs, links, icons;
    // The eligible weights add up to 0 + 1 + 3 + 4 = 8. Those that must not show weigh 100, so
    // letting even one through would swamp the shares.
    const struct {
        const char* id;
        double weight;
        // When set, the icon needs a link to an app that is not installed: "four" passes,
        // "installed" and "unlinked" do not. "three" has no link either but leaves this off, so it
        // stays in.
        bool skipIf;
        bool downloaded;
        bool link;
    } apps[] = {
        {"zero", 0, false, true, true},       {"one", 1, false, true, true},
        {"three", 3, false, true, false},     {"four", 4, true, true, true},
        {"numbaroo", 100, false, true, true}, {"offline", 100, false, false, true},
        {"installed", 100, true, true, true}, {"unlinked", 100, true, true, false},
    };
    for (const auto& app : apps) {
        const std::string id = app.id;
        const std::string url = "http://cdn.test/" + id + ".png";
        // Both lists gain one entry per app, so one test serves for both commas; links needs its
        // own because some apps have none.
        if (!imgs.empty()) imgs += ",", icons += ",";
        imgs += R"({"id": ")" + id + R"(", "img_icon": {"url": ")" + url + R"("}})";
        icons += R"({"id": ")" + id + R"(", "weight": )" + std::to_string(app.weight) +
                 R"(, "skipif": )" + (app.skipIf ? "true" : "false") + "}";
        if (app.link) {
            if (!links.empty()) links += ",";
            links += R"({"id": ")" + id + R"(", "urlscheme": ")" + id + R"(://"})";
        }
        if (app.downloaded) host.cached(url, "png of " + id);
    }
    // The host looks apps up by url scheme, so this has to match the link text built above, not
    // the id.
    host.installed.insert("installed://");
    resources.write("icons.json", "{\"imgs\": [" + imgs + "], \"linkinfo\": [" + links +
                                      "], \"noticeicons\": [" + icons + "]}");
    mgr()->init(env());
    ASSERT_TRUE(mgr()->parseData("icons.json"));
    // Only the picture that was not downloaded is fetched.
    EXPECT_EQ(host.downloads().back(), "http://cdn.test/offline.png");

    // A fixed state makes the draws the same on every run. It is filled with nonzero words because
    // a WELL generator started from all zeros would yield nothing but zeros.
    Well1024a::State seed{};
    for (unsigned i = 0; i < seed.size(); ++i)
        seed[i] = 0x9e3779b9u * (i + 1);
    PlioUtil::setRandomState(seed);
    std::map<std::string, int> picks;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i)
        ++picks[mgr()->getDisplableNoticeIconPath()];
    // Has to come before share() is used, since picks[] adds an entry for a missing key. Three
    // paths also means that the weight of 0 was never drawn.
    EXPECT_EQ(picks.size(), 3u);
    const auto share = [&](const char* id) {
        return picks[host.cachePath(std::string("http://cdn.test/") + id + ".png")] / double(draws);
    };
    // About 500 of the 4000 draws. The standard deviation of a share is below 0.008 for all three,
    // so 0.025 leaves more than three of them on either side.
    EXPECT_NEAR(share("one"), 1.0 / 8, 0.025);
    EXPECT_NEAR(share("three"), 3.0 / 8, 0.025);
    EXPECT_NEAR(share("four"), 4.0 / 8, 0.025);
}

TEST_F(MoreAppsTest, NoticeIconWithoutDownloadedPicturesIsTheDefault) {
    mgr()->init(env());
    EXPECT_EQ(mgr()->getDisplableNoticeIconPath(), MoreAppsMgr::kDefaultNoticeIcon);
    // Three icons that can't show, each for its own reason: "a" has a picture that was not
    // downloaded, "b" has no icon picture, and "c" has no entry in imgs.
    resources.write("icons.json", R"({"imgs": [{"id": "a", "img_icon": {"url": "http://c/a"}},
                                               {"id": "b"}],
                                      "noticeicons": [{"id": "a", "weight": 1},
                                                      {"id": "b", "weight": 1},
                                                      {"id": "c", "weight": 1}]})");
    ASSERT_TRUE(mgr()->parseData("icons.json"));
    EXPECT_EQ(mgr()->getDisplableNoticeIconPath(), "reszorbimoreapps/icon_lullabee.png");
}

TEST_F(MoreAppsTest, LinksRunTheInstalledAppOrOpenItsStorePage) {
    mgr()->init(env());
    MoreApps::LinkInfoData link;
    link.id = "alpha";
    link.urlscheme = "alpha://open";
    link.storeId = "id-alpha";

    // Clears what init() did, so that events() further down returns just the two made by the
    // links.
    host.clearCalls();
    EXPECT_FALSE(link.isRunnableNow());
    link.runOrInstall("apppanel", "none");
    auto installs = host.callsTo("MoxGameAppLaunch.installApp");
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].args[0].text(), "appstore");
    EXPECT_EQ(installs[0].args[1].text(), "id-alpha");
    EXPECT_EQ(installs[0].args[2].text(), "moreapps");
    // The two arguments of runOrInstall joined by a dot; the log event carries them separately as
    // "by" and "lock".
    EXPECT_EQ(installs[0].args[3].text(), "apppanel.none");
    EXPECT_TRUE(host.callsTo("MoxGameAppLaunch.runApp").empty());

    // Changes two host answers at once: isInstalled turns true and getProperPkgName starts to
    // return "pkg:" plus the scheme.
    host.installed.insert("alpha://open");
    EXPECT_TRUE(link.isRunnableNow());
    link.runOrInstall("topbanner", "from_lock");
    auto runs = host.callsTo("MoxGameAppLaunch.runApp");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args[0].text(), "pkg:alpha://open");
    EXPECT_EQ(runs[0].args[1].text(), "alpha://open");

    const auto events = host.events();
    ASSERT_EQ(events.size(), 2u);
    using Params = std::map<std::string, std::string>;
    EXPECT_EQ(events[0].name, "ccma_go_install_app");
    // Compares the whole map, so a missing or an extra parameter fails. The package is empty
    // because the app was not installed at that point.
    EXPECT_EQ(events[0].params, (Params{{"my_id", "numbaroo"},
                                        {"to_id", "alpha"},
                                        {"url", "alpha://open"},
                                        {"storeid", "id-alpha"},
                                        {"properpkg", ""},
                                        {"by", "apppanel"},
                                        {"lock", "none"}}));
    EXPECT_EQ(events[1].name, "ccma_run_app");
    EXPECT_EQ(events[1].params.at("properpkg"), "pkg:alpha://open");
    EXPECT_EQ(events[1].params.at("by"), "topbanner");
    EXPECT_EQ(events[1].params.at("lock"), "from_lock");
}

TEST_F(MoreAppsTest, EnvironmentComesFromTheHostAndThePlatform) {
    testing_support::LogCapture logs;
    host.country = "KR";
    host.osVersion = "4.4.2";
    engine::Device::setPreferredLanguages({"zh-CN", "en-US"});
    MoreApps::EnvVar e;
    e.init("numbaroo", "google");
    EXPECT_EQ(e.appId, "numbaroo");
    EXPECT_EQ(e.storeName, "google");
    EXPECT_EQ(e.dataUrl, "http://content.numbaroo.test/moreapps/google/version.json");
    EXPECT_EQ(e.countryCode, "KR");
    EXPECT_EQ(e.language, "zh-hans");
    // Only the first two parts of "4.4.2" make it into the number.
    EXPECT_DOUBLE_EQ(e.osVersion, 4.4);

    engine::Device::setPreferredLanguages({});
    host.osVersion = "";
    // The store name becomes part of the address, so one with a slash, or an empty one, is
    // replaced by "appstore" before the address is built.
    for (const char* store : {"../../x", "a/b", ""}) {
        // The same object is filled again on purpose: the language and version set earlier have to
        // be overwritten with empty values and not linger.
        e.init("numbaroo", store);
        EXPECT_EQ(e.storeName, "appstore") << store;
        EXPECT_EQ(e.dataUrl, kVersionUrl);
    }
    EXPECT_EQ(e.language, "");
    EXPECT_DOUBLE_EQ(e.osVersion, 0.0);
    EXPECT_TRUE(logs.contains("not a plain name"));
}

// The second call changes neither the environment nor the downloads, so a view may call init()
// again without restarting the chain.
TEST_F(MoreAppsTest, InitRunsOnce) {
    mgr()->init(env());
    MoreApps::EnvVar other = env();
    other.appId = "other";
    mgr()->init(other);
    EXPECT_EQ(mgr()->getEnvVarCopy().appId, "numbaroo");
    EXPECT_EQ(host.downloads().size(), 1u);
}

}  // namespace
