// The download queue against real downloads: each fault of the content server ends as the queue
// promises (retry, move on, or stop with its box), wrong packs never count, a catalogue change
// removes the old pack, interrupted packs resume whole, and a kill leaves no partial pack in use.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "host/desktop/Downloader.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/Md5.h"
#include "tests/content_e2e/QueueWorld.h"

namespace content_e2e {
namespace {

using desktop_host::ContentFault;

constexpr size_t kKiB = 1024;
const std::string kDownloading = "Downloading";
const std::string kPaused = "Paused";
const std::string kNoNetwork = "Confirm: No network";
const std::string kFull = "Confirm: Full";

class ContentQueueAsyncTest : public QueueTest {};

// One fault on album 1's pack (256 KiB; album 2's, 32 KiB, is always served) and what the app
// ends with.
struct FaultCase {
    const char* name;
    ContentFault fault;
    enum Setup { Served, Refused, Quota } setup;
    std::vector<int> statesOf1, statesOf2;
    std::vector<std::string> toasts, boxes;
    std::vector<int32_t> downloaded;
    // Album 1's partial file left for a resume: -1 none, else the size range.
    long long partialMin, partialMax;
};

TEST_F(ContentQueueAsyncTest, EachServerFaultRetriesMovesOnOrStopsTheQueue) {
    testing_support::TempDir dir;
    testing_support::LogCapture quiet;
    const std::vector<std::string> served = {kDownloading};
    const std::vector<std::string> stopped = {kDownloading, kPaused};
    // The cut is at a place in the file, so the resumed tries fail at once: the partial file
    // ends there.
    const long long cut = 64 * kKiB;
    const std::vector<FaultCase> cases = {
        {"none", {}, FaultCase::Served, {kComplete}, {kComplete}, served, {}, {1, 2}, -1, -1},
        // A host error is tried twice, then the queue moves on.
        {"404",
         ContentFault::httpStatus(404),
         FaultCase::Served,
         {kError, kError},
         {kComplete},
         served,
         {},
         {2},
         -1,
         -1},
        {"500",
         ContentFault::httpStatus(500),
         FaultCase::Served,
         {kError, kError},
         {kComplete},
         served,
         {},
         {2},
         -1,
         -1},
        // A network error is tried three times, each resuming the last; then the queue stops.
        {"reset",
         ContentFault::resetAfter(64 * kKiB),
         FaultCase::Served,
         {kNetwork, kNetwork, kNetwork},
         {},
         stopped,
         {kNoNetwork},
         {},
         -1,
         cut},
        {"short_body",
         ContentFault::shortBody(64 * kKiB),
         FaultCase::Served,
         {kNetwork, kNetwork, kNetwork},
         {},
         stopped,
         {kNoNetwork},
         {},
         cut,
         cut},
        {"slow_start",
         ContentFault::slowStart(3000),
         FaultCase::Served,
         {kNetwork, kNetwork, kNetwork},
         {},
         stopped,
         {kNoNetwork},
         {},
         -1,
         0},
        // The host finishes a wrong pack; the app deletes it and treats it as a host error.
        {"wrong_bytes",
         ContentFault::wrongBytes(),
         FaultCase::Served,
         {kComplete, kComplete},
         {kComplete},
         served,
         {},
         {2},
         -1,
         -1},
        {"refused",
         {},
         FaultCase::Refused,
         {kNetwork, kNetwork, kNetwork},
         {},
         stopped,
         {kNoNetwork},
         {},
         -1,
         -1},
        // Too little room: the queue stops before any download.
        {"full_disk", {}, FaultCase::Quota, {}, {}, stopped, {kFull}, {}, -1, -1},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        Device device(dir.path() + c.name + "/");
        const Pack a = device.addPack(1, "a1.npk", 256 * kKiB, 1);
        const Pack b = device.addPack(2, "b2.npk", 32 * kKiB, 2);
        if (c.setup == FaultCase::Refused) {
            // The address of a server that has gone: nothing listens there.
            desktop_host::ContentServerOptions options;
            options.folder = device.config.contentDir;
            std::string error;
            auto gone = desktop_host::ContentServer::start(options, &error);
            ASSERT_TRUE(gone) << error;
            device.config.contentServerUrl = gone->baseUrl();
            device.config.serveContent = false;
        } else if (c.setup == FaultCase::Quota) {
            device.config.freeSpaceQuota = 512 * kKiB;
        }
        device.start(Device::catalogue({a, b}));
        if (c.setup == FaultCase::Served) device.server().setFault("/" + a.path, c.fault);

        device.data().startDownloadQueue(0);
        ASSERT_TRUE(device.runUntilIdle());
        EXPECT_EQ(device.listener.endStates(1), c.statesOf1);
        EXPECT_EQ(device.listener.endStates(2), c.statesOf2);
        EXPECT_EQ(device.toasts(), c.toasts);
        EXPECT_EQ(device.boxes(), c.boxes);
        EXPECT_EQ(device.downloadedAfterRefresh(), c.downloaded);
        // Only whole, right packs are ever in place; a wrong one leaves no digest behind.
        for (const Pack& p : {a, b}) {
            const bool counted = device.data().getAlbumData(p.id)->downloaded;
            EXPECT_EQ(device.packMd5(p), counted ? p.md5 : "") << p.id;
        }
        EXPECT_EQ(device.host().property("calced_npk_checksum_1_en")->text(),
                  c.statesOf1 == std::vector<int>{kComplete} ? a.md5 : "");
        const long long partial = device.partialSize(a);
        if (c.partialMin < 0 && c.partialMax < 0) {
            EXPECT_EQ(partial, -1);
        } else {
            EXPECT_GE(partial, c.partialMin);
            EXPECT_LE(partial, c.partialMax);
        }
        // Another start picks up what is still missing, and nothing else.
        EXPECT_EQ(device.data().hasDownloadableItems(), c.downloaded.size() < 2);
    }
}

TEST_F(ContentQueueAsyncTest, ACatalogueChangeDeletesTheOldPackAndFetchesTheNewOne) {
    testing_support::TempDir dir;
    testing_support::LogCapture quiet;
    struct Case {
        const char* name;
        // The new edition's file name; the same name keeps the url.
        const char* newName;
    };
    for (const Case& c : {Case{"same_url", "a1.npk"}, Case{"new_url", "a1_v2.npk"}}) {
        SCOPED_TRACE(c.name);
        Device device(dir.path() + c.name + "/");
        const Pack old = device.addPack(1, "a1.npk", 64 * kKiB, 1);
        device.start(Device::catalogue({old}));
        device.data().startDownloadQueue(0);
        ASSERT_TRUE(device.runUntilIdle());
        ASSERT_EQ(device.packMd5(old), old.md5);

        const Pack edition = device.addPack(1, c.newName, 80 * kKiB, 7);
        device.data().parseData(Device::catalogue({edition}));
        EXPECT_EQ(device.packSize(old), -1) << "the old pack stays on the device";
        EXPECT_FALSE(device.data().getAlbumData(1)->downloaded);
        device.data().startDownloadQueue(0);
        ASSERT_TRUE(device.runUntilIdle());
        EXPECT_EQ(device.listener.endStates(1), (std::vector<int>{kComplete, kComplete}));
        EXPECT_EQ(device.packMd5(edition), edition.md5);
        EXPECT_EQ(device.host().property("calced_npk_checksum_1_en")->text(), edition.md5);
        EXPECT_EQ(device.downloadedAfterRefresh(), std::vector<int32_t>{1});
    }
}

TEST_F(ContentQueueAsyncTest, AnInterruptedPackResumesInTheNextRunAndIsWhole) {
    testing_support::TempDir dir;
    testing_support::LogCapture quiet;
    struct Case {
        const char* name;
        ContentFault fault;
    };
    for (const Case& c : {Case{"reset", ContentFault::resetAfter(100 * kKiB)},
                          Case{"short_body", ContentFault::shortBody(100 * kKiB)}}) {
        SCOPED_TRACE(c.name);
        Device device(dir.path() + c.name + "/");
        const Pack a = device.addPack(1, "a1.npk", 512 * kKiB, 3);
        const std::string catalogue = Device::catalogue({a});
        device.start(catalogue);
        device.server().setFault("/" + a.path, c.fault);
        device.data().startDownloadQueue(0);
        ASSERT_TRUE(device.runUntilIdle());
        ASSERT_EQ(device.boxes(), std::vector<std::string>{kNoNetwork});
        const long long partial = device.partialSize(a);
        ASSERT_LT(partial, static_cast<long long>(a.bytes.size()));

        // The next run: the partial pack does not count, shows its progress and is resumed.
        device.start(catalogue);
        EXPECT_TRUE(device.downloadedAfterRefresh().empty());
        EXPECT_FLOAT_EQ(device.data().getAlbumData(1)->progress,
                        static_cast<float>(std::max(partial, 0LL)) / a.bytes.size());
        device.data().startDownloadQueue(0);
        ASSERT_TRUE(device.runUntilIdle());
        EXPECT_EQ(device.listener.endStates(1).back(), kComplete);
        EXPECT_EQ(device.packMd5(a), a.md5);
        EXPECT_EQ(device.downloadedAfterRefresh(), std::vector<int32_t>{1});
        if (partial > 0) {
            bool resumed = false;
            for (const auto& r : device.server().requests())
                resumed = resumed ||
                          (r.status == 206 && r.range == "bytes=" + std::to_string(partial) + "-");
            EXPECT_TRUE(resumed) << "the partial pack was fetched again from the start";
        }
    }
}

TEST_F(ContentQueueAsyncTest, AStartDuringADownloadFetchesEachPackOnceAndOneAtATime) {
    testing_support::TempDir dir;
    testing_support::LogCapture quiet;
    Device device(dir.path());
    device.config.bandwidth = 1024 * kKiB;
    const Pack a = device.addPack(1, "a1.npk", 256 * kKiB, 1);
    const Pack b = device.addPack(2, "b2.npk", 64 * kKiB, 2);
    device.start(Device::catalogue({a, b}));
    device.data().startDownloadQueue(0);
    ASSERT_TRUE(device.runUntil([&] { return !device.listener.reports.empty(); }));
    // Starting again cancels the running pack and asks for it at once: the cancel's end must
    // not pass for the end of the new request.
    device.data().startDownloadQueue(0);
    ASSERT_TRUE(device.runUntilIdle());
    EXPECT_EQ(device.listener.endStates(1), std::vector<int>{kComplete});
    EXPECT_EQ(device.listener.endStates(2), std::vector<int>{kComplete});
    std::vector<std::string> paths;
    for (const auto& r : device.server().requests())
        paths.push_back(r.path + (r.status == 206 ? " resumed" : ""));
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/" + a.path, "/" + a.path + " resumed", "/" + b.path}));
    EXPECT_EQ(device.host().property("calced_npk_checksum_1_en")->text(), a.md5);
    EXPECT_EQ(device.downloadedAfterRefresh(), (std::vector<int32_t>{1, 2}));
}

// What a run that ended between the host's last write and the app's digest can leave: the
// pack still in its partial file, or in place but never checked.
TEST_F(ContentQueueAsyncTest, APackLeftUncheckedByTheLastRunCountsOnlyWhenWholeAndRight) {
    testing_support::TempDir dir;
    testing_support::LogCapture quiet;
    struct Case {
        const char* name;
        bool inPartialFile;
        bool rightBytes;
        bool countedAtStart;
    };
    for (const Case& c :
         {Case{"whole_partial", true, true, false}, Case{"wrong_in_place", false, false, false},
          Case{"right_in_place", false, true, true}}) {
        SCOPED_TRACE(c.name);
        Device device(dir.path() + c.name + "/");
        const Pack a = device.addPack(1, "a1.npk", 128 * kKiB, 6);
        const std::string downloads = device.config.writableDir + "/downloads";
        desktop_host::makeFolders(downloads);
        std::string file = downloads + "/" + desktop_host::localNameForUrl(a.url);
        if (c.inPartialFile) file = desktop_host::partialPath(file);
        desktop_host::writeFileAtomically(file,
                                          c.rightBytes ? a.bytes : patternBytes(128 * kKiB, 9));

        device.start(Device::catalogue({a}));
        EXPECT_EQ(device.downloadedAfterRefresh(),
                  c.countedAtStart ? std::vector<int32_t>{1} : std::vector<int32_t>{});
        EXPECT_EQ(device.packMd5(a), c.countedAtStart ? a.md5 : "");
        device.data().startDownloadQueue(0);
        ASSERT_TRUE(device.runUntilIdle());
        EXPECT_EQ(device.downloadedAfterRefresh(), std::vector<int32_t>{1});
        EXPECT_EQ(device.packMd5(a), a.md5);
        EXPECT_EQ(device.host().property("calced_npk_checksum_1_en")->text(), a.md5);
        EXPECT_EQ(device.partialSize(a), -1);
    }
}

// The child of the kill test: takes the server's address from the pipe, then runs the queue of
// the catalogue until killed.
[[noreturn]] void runQueueForever(const std::string& root, int pipe, const std::string& catalogue) {
    char address[128] = {};
    const ssize_t n = ::read(pipe, address, sizeof address - 1);
    if (n <= 0) _exit(1);
    Device device(root);
    device.config.serveContent = false;
    device.config.contentServerUrl = std::string(address, static_cast<size_t>(n));
    device.start(catalogue);
    device.data().startDownloadQueue(0);
    device.runUntil([] { return false; });
    _exit(2);
}

// The parent forks while it has no thread (the server starts after each fork), as the thread
// sanitizer requires.
TEST_F(ContentQueueAsyncTest, AKillDuringTheQueueLeavesNoPartialPackCountedAsDownloaded) {
    testing_support::TempDir dir;
    testing_support::LogCapture quiet;
    const std::string root = dir.path();
    // The packs exist before the first fork; the children only read them.
    Device setup(root);
    const Pack a = setup.addPack(1, "a1.npk", 384 * kKiB, 4);
    const Pack b = setup.addPack(2, "b2.npk", 384 * kKiB, 5);
    const std::string catalogue = Device::catalogue({a, b});
    desktop_host::ContentServerOptions options;
    options.folder = setup.config.contentDir;
    options.bytesPerSecond = 1024 * kKiB;
    std::unique_ptr<desktop_host::ContentServer> server;
    for (int delay : {0, 40, 120}) {
        SCOPED_TRACE(delay);
        server.reset();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[1]);
            runQueueForever(root, fds[0], catalogue);
        }
        ::close(fds[0]);
        std::string error;
        server = desktop_host::ContentServer::start(options, &error);
        ASSERT_TRUE(server) << error;
        const std::string address = server->baseUrl();
        ASSERT_EQ(::write(fds[1], address.data(), address.size()),
                  static_cast<ssize_t>(address.size()));
        ::close(fds[1]);
        // Kill once the child has requested a pack.
        for (int wait = 0; wait < 2000 && server->requests().empty(); ++wait)
            usleep(2000);
        usleep(static_cast<useconds_t>(delay) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    // A fresh run over the same folders: only whole, right packs count; the rest resumes.
    server->setBandwidth(0);
    Device device(root);
    device.config.serveContent = false;
    device.config.contentServerUrl = server->baseUrl();
    device.start(catalogue);
    // The kills came while album 1's pack was on its way.
    EXPECT_TRUE(device.partialSize(a) > 0 || device.packSize(a) >= 0);
    EXPECT_LT(device.partialSize(a), static_cast<long long>(a.bytes.size()));
    for (int32_t id : device.downloadedAfterRefresh()) {
        const Pack& p = id == 1 ? a : b;
        EXPECT_EQ(device.packMd5(p), p.md5) << "a partial pack counts as downloaded";
    }
    device.data().startDownloadQueue(0);
    ASSERT_TRUE(device.runUntilIdle());
    EXPECT_EQ(device.downloadedAfterRefresh(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(device.packMd5(a), a.md5);
    EXPECT_EQ(device.packMd5(b), b.md5);
    EXPECT_EQ(device.partialSize(a), -1);
    EXPECT_TRUE(device.boxes().empty());
}

#ifdef NUMBAROO_TEST_CONTENT_ROOT
TEST_F(ContentQueueAsyncTest, TheGeneratedCatalogueDownloadsWholeForOneLocale) {
    testing_support::TempDir dir;
    const std::string content = NUMBAROO_TEST_CONTENT_ROOT;
    std::ifstream in(content + "/catalogue.json", std::ios::binary);
    ASSERT_TRUE(in) << "the content folder has no catalogue: build numbaroo_content";
    std::ostringstream text;
    text << in.rdbuf();
    Device device(dir.path());
    device.config.contentDir = content;
    device.config.downloadTimeout = 5.0;
    device.start(text.str());
    DataManager& dm = device.data();
    const std::vector<int32_t> ids = dm.getAlbumOrder();
    ASSERT_EQ(ids.size(), 16u);
    EXPECT_TRUE(device.downloadedAfterRefresh().empty());
    dm.startDownloadQueue(0);
    ASSERT_TRUE(device.runUntilIdle());
    EXPECT_EQ(device.downloadedAfterRefresh(), ids);
    for (int32_t id : ids) {
        SCOPED_TRACE(id);
        const WebData& web = *dm.getAlbumData(id)->webData;
        EXPECT_EQ(device.listener.endStates(id), std::vector<int>{kComplete});
        const std::string file = MoxGameContentProxy::sharedInstance()->getFilePathFromUrl(web.url);
        EXPECT_EQ(desktop_host::fileMd5(file), web.checksum);
    }
    EXPECT_EQ(device.toasts(), std::vector<std::string>{kDownloading});
    EXPECT_TRUE(device.boxes().empty());
}
#endif

}  // namespace
}  // namespace content_e2e
