// Real downloads through the content proxy: the desktop host's downloader against its own
// content server, with the server's faults, cancels, resumes, the quota, hostile urls and a kill
// in the middle of a transfer.
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <set>

#include "Classes/bridge/MoxGamePatcher.h"
#include "engine/platform/Permissions.h"
#include "host/desktop/ContentServer.h"
#include "host/desktop/Downloader.h"
#include "host/desktop/Md5.h"
#include "tests/host/ContentFixture.h"

namespace host_test {
namespace {

using desktop_host::ContentFault;
using State = MoxGameContentProxyHandler::DownloadState;

// 262144 bytes, more than the 64 KiB, 50000 and 100000 byte limits used below, so those faults and
// the quota strike in the middle of a pack.
constexpr size_t kPackSize = 256 * 1024;

MoxGameContentProxy* proxy() {
    return MoxGameContentProxy::sharedInstance();
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class DownloadAsyncTest : public ContentFixture {};

// One fault of the server and what the download must end with.
struct FaultCase {
    // Also names the served pack when path is empty, so it must be unique: two cases with one url
    // would share local files and reports.
    const char* name;
    ContentFault fault;
    // The url's path below the origin; the pack is served as packs/NAME.npk unless empty.
    std::string path;
    // Compared with what runUntilEnd returns for the url.
    int endState;
    // The pack left in place: -1 none; otherwise its size and whether its digest is the pack's.
    long long packSize;
    // Looked at only when packSize is not negative.
    bool digestMatches;
    // The partial file left (for a resume): -1 none, else its size range.
    long long partialMin, partialMax;
};

// Runs the table against one server and one log. Each case has its own url, so its reports can be
// picked out and its files start absent.
TEST_F(DownloadAsyncTest, EachServerFaultEndsInItsStateAndLeavesOnlyWholePacks) {
    testing_support::LogCapture logs;
    dir_.write("secret.npk", "outside the content folder");
    const std::vector<FaultCase> cases = {
        {"whole", {}, "", State::DOWNLOAD_STATE_COMPLETE, kPackSize, true, -1, -1},
        {"not_found", ContentFault::httpStatus(404), "", State::DOWNLOAD_STATE_ERROR, -1, false, -1,
         -1},
        {"server_error", ContentFault::httpStatus(500), "", State::DOWNLOAD_STATE_ERROR, -1, false,
         -1, -1},
        {"reset", ContentFault::resetAfter(64 * 1024), "", State::DOWNLOAD_STATE_NETWORK_ERROR, -1,
         false, -1, 64 * 1024},
        {"short_body", ContentFault::shortBody(64 * 1024), "", State::DOWNLOAD_STATE_NETWORK_ERROR,
         -1, false, 64 * 1024, 64 * 1024},
        {"slow_start", ContentFault::slowStart(3000), "", State::DOWNLOAD_STATE_NETWORK_ERROR, -1,
         false, -1, -1},
        {"wrong_bytes", ContentFault::wrongBytes(), "", State::DOWNLOAD_STATE_COMPLETE, kPackSize,
         false, -1, -1},
        {"missing", {}, "packs/none.npk", State::DOWNLOAD_STATE_ERROR, -1, false, -1, -1},
        {"dot_segments",
         {},
         "packs/%2e%2e/%2E%2E/secret.npk",
         State::DOWNLOAD_STATE_ERROR,
         -1,
         false,
         -1,
         -1},
    };
    start();
    ReportLog log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is not cleared between cases and each case adds at least one report, so the
        // second argument differs from case to case.
        const std::string pack = patternBytes(kPackSize, static_cast<unsigned>(log.reports.size()));
        std::string path = c.path;
        if (path.empty()) {
            path = std::string("packs/") + c.name + ".npk";
            serve(path, pack);
        }
        // The server knows the fault by its request path, which begins with a slash, while serve
        // and originUrl take the path without one. It must be set before the download starts.
        server().setFault("/" + path, c.fault);
        const std::string url = originUrl(path);
        ASSERT_TRUE(proxy()->download(url, "", true, 0));
        EXPECT_EQ(runUntilEnd(log, url), c.endState);

        // Progress reports, then exactly one end state, all on the engine thread.
        const auto reports = log.of(url);
        ASSERT_FALSE(reports.empty());
        // Written as i + 1 < size so that the last report, the end state, is left out and an empty
        // list cannot wrap the unsigned size.
        for (size_t i = 0; i + 1 < reports.size(); ++i)
            EXPECT_EQ(reports[i].state, State::DOWNLOAD_STATE_PROGRESS);
        for (const auto& r : reports)
            EXPECT_TRUE(r.onTestThread);

        const std::string file = localPath(url);
        EXPECT_EQ(fileSize(file), c.packSize);
        // With an empty checksum the content is not judged: the wrong_bytes case ends as COMPLETE
        // with the full size, and only this digest comparison sees the difference.
        if (c.packSize >= 0) {
            EXPECT_EQ(
                MoxGamePatcher::sharedInstance()->calcMD5(file) == desktop_host::textMd5(pack),
                c.digestMatches);
            EXPECT_EQ(reports.back().bytes, kPackSize);
            EXPECT_EQ(reports.back().total, kPackSize);
        }
        // A cut body leaves exactly 65536 bytes. After a reset, bytes on their way may be lost, so
        // anything from no file (-1) to 65536 is accepted there.
        const long long partial = fileSize(desktop_host::partialPath(file));
        if (c.partialMax < 0) {
            EXPECT_EQ(partial, -1);
        } else {
            EXPECT_GE(partial, c.partialMin);
            EXPECT_LE(partial, c.partialMax);
        }
    }
    // Each failure names its cause.
    for (const char* cause : {"HTTP error 404", "HTTP error 500", "timed out", "partial file"})
        EXPECT_TRUE(logs.contains(cause)) << cause;
}

// Breaks a transfer at a known byte, then checks the resumed one through the request the server
// saw, the reported sizes and the final digest. The second half repeats it with a server that does
// not honour ranges.
TEST_F(DownloadAsyncTest, AnInterruptedDownloadResumesWithARangeAndGivesTheWholePack) {
    start();
    ReportLog log;
    const std::string pack = patternBytes(kPackSize, 7);
    serve("packs/a.npk", pack);
    const std::string url = originUrl("packs/a.npk");
    server().setFault("/packs/a.npk", ContentFault::shortBody(100000));
    proxy()->download(url, "", true, 0);
    ASSERT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_NETWORK_ERROR);
    // The size on disk counts the partial file too, so a caller can show what is already there
    // before a resume.
    EXPECT_EQ(proxy()->getDownloadedSize(url), 100000);

    server().clearFaults();
    log.clear();
    proxy()->download(url, "", true, 0);
    ASSERT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_COMPLETE);
    const auto requests = server().requests();
    // The kept bytes are 0 to 99999, so the open range starts at offset 100000, the first missing
    // byte.
    EXPECT_EQ(requests.back().range, "bytes=100000-");
    EXPECT_EQ(requests.back().status, 206);
    // Progress counts from the start of the pack, not of this transfer: the kept 100000 bytes are
    // included, and the total is 262144, not the remaining 162144.
    EXPECT_GT(log.reports.front().bytes, 100000u);
    EXPECT_EQ(log.reports.front().total, kPackSize);
    EXPECT_EQ(MoxGamePatcher::sharedInstance()->calcMD5(localPath(url)),
              desktop_host::textMd5(pack));
    EXPECT_EQ(proxy()->getDownloadedSize(url), static_cast<int32_t>(kPackSize));

    // A server that ignores the range sends everything: the partial file starts over.
    const std::string other = originUrl("packs/b.npk");
    serve("packs/b.npk", pack);
    server().setFault("/packs/b.npk", ContentFault::resetAfter(50000));
    proxy()->download(other, "", true, 0);
    ASSERT_EQ(runUntilEnd(log, other), State::DOWNLOAD_STATE_NETWORK_ERROR);
    server().clearFaults();
    server().setRanges(false);
    proxy()->download(other, "", true, 0);
    ASSERT_EQ(runUntilEnd(log, other), State::DOWNLOAD_STATE_COMPLETE);
    // Status 200 means the body starts at byte 0. Appending it to the kept part would give a file
    // that is too long with a wrong digest, which the next check would catch.
    EXPECT_EQ(server().requests().back().status, 200);
    EXPECT_EQ(MoxGamePatcher::sharedInstance()->calcMD5(localPath(other)),
              desktop_host::textMd5(pack));

    // deleteFile removes the pack and any partial file.
    EXPECT_TRUE(proxy()->deleteFile(url));
    // Zero shows that neither the pack nor a partial file is counted any more.
    EXPECT_EQ(proxy()->getDownloadedSize(url), 0);
    EXPECT_FALSE(exists(localPath(url)));
}

// Plants partial files by hand, under the name the downloader derives from the url plus ".part",
// to reach states that a normal transfer rarely leaves.
TEST_F(DownloadAsyncTest, AWholePartialFileIsPutInPlaceAndALongerOneStartsOver) {
    start();
    testing_support::LogCapture quiet;
    ReportLog log;
    const std::string pack = patternBytes(kPackSize, 4);
    serve("packs/w.npk", pack);
    const std::string url = originUrl("packs/w.npk");
    // A run that ended between the last write and the rename.
    dir_.write("data/downloads/" + desktop_host::localNameForUrl(url) + ".part", pack);
    proxy()->download(url, "", true, 0);
    EXPECT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_COMPLETE);
    // The partial file holds 262144 bytes, so the resume asks for a range starting at the end of
    // the pack and the server answers 416. Since the sizes agree, the downloader takes the file as
    // finished.
    EXPECT_EQ(server().requests().back().status, 416);
    EXPECT_EQ(desktop_host::fileMd5(localPath(url)), desktop_host::textMd5(pack));

    // Longer than the file now: removed, and the next attempt starts from nothing.
    const std::string other = originUrl("packs/x.npk");
    serve("packs/x.npk", pack);
    // One byte too many, 262145 in all. The range is refused again, but this time the sizes
    // disagree, so the kept bytes cannot belong to the served pack.
    dir_.write("data/downloads/" + desktop_host::localNameForUrl(other) + ".part", pack + "!");
    proxy()->download(other, "", true, 0);
    EXPECT_EQ(runUntilEnd(log, other), State::DOWNLOAD_STATE_ERROR);
    // The failed attempt must remove the bad partial file; if it stayed, each later attempt would
    // meet the same refusal.
    EXPECT_EQ(proxy()->getDownloadedSize(other), 0);
    proxy()->download(other, "", true, 0);
    EXPECT_EQ(runUntilEnd(log, other), State::DOWNLOAD_STATE_COMPLETE);
    EXPECT_EQ(desktop_host::fileMd5(localPath(other)), desktop_host::textMd5(pack));
}

TEST_F(DownloadAsyncTest, CancellingEndsTheTransferWithStateFourAndKeepsThePartForLater) {
    // At 200 KiB a second the 256 KiB pack takes over a second, which leaves time to cancel while
    // it is still running.
    config_.bandwidth = 200 * 1024;
    start();
    ReportLog log;
    const std::string pack = patternBytes(kPackSize, 3);
    serve("packs/c.npk", pack);
    const std::string url = originUrl("packs/c.npk");
    proxy()->download(url, "", true, 0);
    // Waits for a first report before cancelling, so that the transfer is known to be under way
    // and a partial file can be expected.
    ASSERT_TRUE(runUntil([&] { return !log.of(url).empty(); }));
    EXPECT_TRUE(proxy()->cancelAllDownloads(0));
    ASSERT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_CANCELED);
    EXPECT_EQ(proxy()->getTagFromUrl(url), 0);
    // The number of reports at the end state. The loop below keeps the host running for about 100
    // ms so that a late report would have time to arrive and change it.
    const size_t count = log.reports.size();
    for (int i = 0; i < 20; ++i) {
        host().update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(log.reports.size(), count) << "nothing after the end state";
    EXPECT_FALSE(exists(localPath(url)));
    const long long partial = fileSize(desktop_host::partialPath(localPath(url)));
    EXPECT_GT(partial, 0);
    EXPECT_LT(partial, static_cast<long long>(kPackSize));
    EXPECT_FALSE(proxy()->cancelDownload(url)) << "nothing runs any more";

    // A queue restarted at once: the new request takes the cancelled one's place, with one end.
    proxy()->download(url, "", true, 0);
    // The log still holds the earlier reports, so a new one is recognised by the count going past
    // its old value.
    ASSERT_TRUE(runUntil([&] { return log.reports.size() > count; }));
    log.clear();
    // No update runs between the cancel and the new request, so the old transfer has not been
    // reported as ended when the same url is asked for again.
    proxy()->cancelAllDownloads(0);
    proxy()->download(url, "", true, 0);
    // Zero lifts the limit, so the rest of the pack arrives quickly.
    server().setBandwidth(0);
    ASSERT_TRUE(runUntil([&] { return log.endState(url) == State::DOWNLOAD_STATE_COMPLETE; }));
    std::vector<int> ends;
    for (const auto& r : log.reports) {
        if (r.state != State::DOWNLOAD_STATE_PROGRESS) ends.push_back(r.state);
    }
    // One entry means that the cancelled request gave no CANCELED of its own; a caller that counts
    // end states would otherwise count this url twice.
    EXPECT_EQ(ends, std::vector<int>{State::DOWNLOAD_STATE_COMPLETE});
    EXPECT_EQ(desktop_host::fileMd5(localPath(url)), desktop_host::textMd5(pack));
}

TEST_F(DownloadAsyncTest, ProgressComesAtMostEveryTenthOfASecondThenOnceWhole) {
    // 256 KiB at 512 KiB a second takes about half a second, long enough for several progress
    // reports.
    config_.bandwidth = 512 * 1024;
    start();
    ReportLog log;
    serve("packs/p.npk", patternBytes(kPackSize, 5));
    const std::string url = originUrl("packs/p.npk");
    // Taken before the request, so the measured time covers the whole transfer and the limit
    // computed from it is not too tight.
    const auto began = std::chrono::steady_clock::now();
    proxy()->download(url, "", true, 0);
    ASSERT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_COMPLETE);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const auto reports = log.of(url);
    ASSERT_GE(reports.size(), 3u);
    // The last two reports, the whole-size progress and the end state, are not bound to the
    // interval and are left out. A run of 0.5 seconds allows 0.5 / 0.1 + 1 = 6 others.
    EXPECT_LE(static_cast<double>(reports.size() - 2), seconds / 0.1 + 1.0);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].bytes, reports[i - 1].bytes);
    // The report just before the end state. It must show the full size, so that a progress bar
    // reaches its end even if the previous report came less than a tenth of a second earlier.
    const Report& last = reports[reports.size() - 2];
    EXPECT_EQ(last.state, State::DOWNLOAD_STATE_PROGRESS);
    EXPECT_EQ(last.bytes, kPackSize);
    EXPECT_EQ(last.total, kPackSize);
}

TEST_F(DownloadAsyncTest, AWholePackIsAlreadyDoneUnlessItsDigestIsNotTheCataloguesOne) {
    start();
    ReportLog log;
    const std::string pack = patternBytes(kPackSize, 9);
    serve("packs/d.npk", pack);
    const std::string url = originUrl("packs/d.npk");
    proxy()->download(url, "", true, 0);
    ASSERT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_COMPLETE);
    // The number of requests so far, used to tell an answer given from the disk from one that
    // reached the server.
    const size_t fetched = server().requests().size();

    // The digest in capitals, to show that the comparison ignores the case of the hex digits.
    std::string upper = desktop_host::textMd5(pack);
    for (auto& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // An empty checksum accepts the pack that is on disk, and a matching one confirms it; both
    // must end with a single report and no transfer.
    for (const std::string& checksum : {std::string(), upper}) {
        log.clear();
        proxy()->download(url, checksum, true, 0);
        EXPECT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_ALREADY_DONE);
        ASSERT_EQ(log.reports.size(), 1u);
        EXPECT_EQ(log.reports[0].bytes, kPackSize);
    }
    EXPECT_EQ(server().requests().size(), fetched);

    // A pack on disk that is not the catalogue's is fetched again.
    log.clear();
    proxy()->download(url, "00000000000000000000000000000000", true, 0);
    EXPECT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_COMPLETE);
    // The same bytes come again and the state is still COMPLETE, so the checksum decides whether
    // to fetch and not how the transfer ends.
    EXPECT_EQ(server().requests().size(), fetched + 1);
}

TEST_F(DownloadAsyncTest, AFullQuotaAWriteFailureAndNoNetworkAreReportedWithTheirCause) {
    // Smaller than the 262144 byte pack, so the quota runs out during the transfer.
    config_.freeSpaceQuota = 100000;
    start();
    testing_support::LogCapture logs;
    ReportLog log;
    EXPECT_EQ(proxy()->getFreeSpace(), 100000u);
    // Exactly the free amount still fits; one byte more does not.
    EXPECT_TRUE(proxy()->checkFreeSpace(100000));
    EXPECT_FALSE(proxy()->checkFreeSpace(100001));
    serve("packs/big.npk", patternBytes(kPackSize, 1));
    const std::string big = originUrl("packs/big.npk");
    proxy()->download(big, "", true, 0);
    EXPECT_EQ(runUntilEnd(log, big), State::DOWNLOAD_STATE_ERROR);
    EXPECT_TRUE(logs.contains("disk full"));
    EXPECT_FALSE(exists(localPath(big)));
    // fileSize gives -1 when there is no file, so it is raised to 0 before being subtracted from
    // the quota below.
    const long long partial = std::max(0LL, fileSize(desktop_host::partialPath(localPath(big))));
    EXPECT_LE(partial, 100000);
    // Bytes in a partial file use up the quota like those of a finished pack.
    EXPECT_EQ(proxy()->getFreeSpace(), static_cast<uint64_t>(100000 - partial));

    // The partial file cannot be made: a folder stands in its place.
    serve("packs/small.npk", "small");
    const std::string small = originUrl("packs/small.npk");
    // Opening a folder for writing fails, which gives an open error without depending on file
    // permissions, which a test run as root would ignore.
    ASSERT_EQ(::mkdir(desktop_host::partialPath(localPath(small)).c_str(), 0755), 0);
    proxy()->download(small, "", true, 0);
    EXPECT_EQ(runUntilEnd(log, small), State::DOWNLOAD_STATE_ERROR);
    EXPECT_TRUE(logs.contains("cannot be opened"));
    ::rmdir(desktop_host::partialPath(localPath(small)).c_str());

    // A disk that is full: every write fails with ENOSPC.
    ASSERT_EQ(::symlink("/dev/full", desktop_host::partialPath(localPath(small)).c_str()), 0);
    // The quota failure above already logged "disk full", so the log must be emptied for the next
    // check to prove anything.
    logs.clear();
    proxy()->download(small, "", true, 0);
    EXPECT_EQ(runUntilEnd(log, small), State::DOWNLOAD_STATE_ERROR);
    EXPECT_TRUE(logs.contains("disk full"));
    EXPECT_FALSE(exists(localPath(small)));
    ::unlink(desktop_host::partialPath(localPath(small)).c_str());

    // State 1 is the value that "--network none" gives in the configuration. The server is still
    // running, so the failure comes from the host's own network state.
    host().setNetworkState(1);
    proxy()->download(small, "", true, 0);
    EXPECT_EQ(runUntilEnd(log, small), State::DOWNLOAD_STATE_NETWORK_ERROR);
    EXPECT_TRUE(logs.contains("no network connection"));
}

TEST_F(DownloadAsyncTest, ARefusedConnectionIsANetworkErrorAndFreeSpaceIsTheDisks) {
    config_.serveContent = false;
    // Port 1 on the loopback address normally has no listener, so the connection is refused at
    // once instead of timing out.
    config_.contentServerUrl = "http://127.0.0.1:1/";
    start();
    testing_support::LogCapture logs;
    ReportLog log;
    const std::string url = originUrl("packs/a.npk");
    proxy()->download(url, "", true, 0);
    EXPECT_EQ(runUntilEnd(log, url), State::DOWNLOAD_STATE_NETWORK_ERROR);
    EXPECT_TRUE(logs.contains("connect"));
    // With serveContent off, the host starts no server of its own.
    EXPECT_EQ(host().contentServer(), nullptr);

    // No quota is set here, so the free space comes from the disk. It is compared with the disk's
    // whole size, as the free part may change between two calls.
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(config_.writableDir.c_str(), &disk), 0);
    const uint64_t free = proxy()->getFreeSpace();
    EXPECT_GT(free, 0u);
    EXPECT_LE(free, static_cast<uint64_t>(disk.f_blocks) * disk.f_frsize);
}

// Local names: whatever the url, one file directly in the download folder.
TEST_F(DownloadAsyncTest, NoUrlNamesAFileOutsideTheDownloadFolder) {
    start();
    const std::string folder = config_.writableDir + "/downloads/";
    // Sits one level above the download folder, where "../outside.npk" would lead if it were used
    // as a path.
    dir_.write("data/outside.npk", "keep");
    const std::vector<std::string> urls = {
        "http://content.numbaroo.test/../../etc/passwd",
        "http://x/..",
        "http://x/.",
        "http://x/",
        "http://x",
        "..",
        "/",
        "../outside.npk",
        "http://x/../outside.npk",
        std::string("http://x/a\0/../../b.npk", 23),
        "http://x/" + std::string(4096, 'a') + ".npk",
        "http://x/a.npk?name=../../b&path=/etc/passwd",
        "http://x/a.npk#../../b",
        "http://x/%2e%2e%2f%2e%2e%2fb",
        "http://x/.hidden",
        "http://x/a b\tc\nd.npk",
        "http://x/\xff\xfe.npk",
        "http://x/a.npk",
        "http://y/a.npk",
    };
    std::set<std::string> names;
    for (const auto& url : urls) {
        // Shortened because one url has more than 4096 characters.
        SCOPED_TRACE(url.substr(0, 80));
        const std::string path = localPath(url);
        ASSERT_EQ(path.compare(0, folder.size(), folder), 0) << path;
        const std::string name = path.substr(folder.size());
        EXPECT_EQ(name.find('/'), std::string::npos);
        // Rules out "." and ".." as well as hidden files.
        EXPECT_NE(name[0], '.');
        EXPECT_LE(name.size(), 100u);
        EXPECT_EQ(localPath(url), path) << "the same url, the same name";
        names.insert(name);
        // Deleting goes through the same name mapping, so this also tries each url as a way to
        // remove something else; the check on outside.npk after the loop relies on it.
        proxy()->deleteFile(url);
    }
    EXPECT_EQ(names.size(), urls.size()) << "different urls, different names";
    // An empty url has no local file, so the result is empty instead of the bare folder.
    EXPECT_EQ(localPath(""), "");
    EXPECT_TRUE(exists(config_.writableDir + "/outside.npk"));
    // Urls the host does not fetch are refused, without a report.
    testing_support::LogCapture logs;
    for (const std::string url : {"file:///etc/passwd", "ftp://x/a.npk", "../a.npk", ""})
        EXPECT_FALSE(proxy()->_download(url, "", true)) << url;
    // The scheme is accepted, but the null at offset 10 makes the url unfit: code that stops at a
    // null would see a shorter address than the one given.
    EXPECT_FALSE(proxy()->_download(std::string("http://x/a\0b", 12), "", true));
}

// The child of the kill test: takes the server's address from the pipe, then downloads the
// pack slowly from the parent's server until killed.
[[noreturn]] void downloadForever(const std::string& writable, int pipe, const std::string& url) {
    char address[128] = {};
    // Blocks until the parent has started its server and written the address. One byte is held
    // back so that the text stays terminated.
    const ssize_t n = ::read(pipe, address, sizeof address - 1);
    // Zero means the parent closed the pipe without writing. _exit skips the exit handlers and
    // buffered output that fork copied from the parent.
    if (n <= 0) _exit(1);
    desktop_host::HostConfig config;
    config.writableDir = writable;
    config.contentServerUrl = std::string(address, static_cast<size_t>(n));
    desktop_host::SimulatedClock clock(0);
    desktop_host::DesktopHost host(config, &clock);
    // Must come before the proxy is used, since this is what puts the desktop host behind the
    // shared instance.
    host.install();
    MoxGameContentProxy::sharedInstance()->_download(url, "", true);
    // The transfer is served by update, so the loop keeps calling it; the function has no way out
    // except the parent's signal.
    for (;;) {
        host.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The parent forks while it has no thread (the server is started after each fork), as the
// thread sanitizer requires.
TEST(DownloadKillThreadTest, AKillDuringADownloadLeavesNoPackAndTheNextRunResumes) {
    testing_support::TempDir dir;
    testing_support::LogCapture quiet;
    // 768 KiB at 1 MiB a second needs about three quarters of a second, so the three short rounds
    // below are expected to end before the pack is whole.
    const std::string pack = patternBytes(768 * 1024, 11);
    dir.write("content/packs/k.npk", pack);
    desktop_host::ContentServerOptions options;
    options.folder = dir.path() + "content";
    options.bytesPerSecond = 1024 * 1024;
    const std::string url = "http://content.numbaroo.test/packs/k.npk";
    const std::string writable = dir.path() + "data";
    const std::string file = writable + "/downloads/" + desktop_host::localNameForUrl(url);
    const std::string part = desktop_host::partialPath(file);
    // Gives -1 for a missing file, which keeps it apart from an empty one of size 0.
    auto sizeOf = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1LL;
    };
    std::unique_ptr<desktop_host::ContentServer> server;
    // The size of the partial file after the previous kill; the next child has to go beyond it.
    long long last = 0;
    bool wholeBeforeTheEnd = false;
    for (int delay : {0, 70, 150}) {
        SCOPED_TRACE(delay);
        // The server of the previous round must be gone before the fork, as its thread would not
        // exist in the child.
        server.reset();
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child closes its copy of the write end; while it held one, its read could not see
        // the end of the pipe if the parent gave up early.
        if (child == 0) {
            ::close(fds[1]);
            downloadForever(writable, fds[0], url);
        }
        ::close(fds[0]);
        std::string error;
        // Started after the fork, so the child cannot know the address yet and gets it through the
        // pipe.
        server = desktop_host::ContentServer::start(options, &error);
        ASSERT_TRUE(server) << error;
        const std::string address = server->baseUrl();
        ASSERT_EQ(::write(fds[1], address.data(), address.size()),
                  static_cast<ssize_t>(address.size()));
        ::close(fds[1]);
        // Kill once the child has added to the partial file.
        for (int wait = 0; wait < 2000 && sizeOf(part) <= last && sizeOf(file) < 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The wait above ends when the partial file grows past last, when the pack is in place, or
        // after about 4 seconds. The extra delay moves the kill to a different point in each
        // round.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        // SIGKILL cannot be caught, so the child gets no chance to flush, rename or tidy up.
        kill(child, SIGKILL);
        int status = 0;
        // Once the child is reaped it can write no more, so the sizes read below are final.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (sizeOf(file) >= 0) {
            // Only a whole pack is ever in place.
            EXPECT_EQ(desktop_host::fileMd5(file), desktop_host::textMd5(pack));
            wholeBeforeTheEnd = true;
            // With the pack in place there is nothing left to interrupt, so the remaining rounds
            // would show nothing.
            break;
        }
        last = sizeOf(part);
        EXPECT_GT(last, 0);
        EXPECT_LT(last, static_cast<long long>(pack.size()));
    }
    // The last run has to finish, so the speed limit is lifted.
    server->setBandwidth(0);
    desktop_host::HostConfig config;
    config.writableDir = writable;
    config.contentServerUrl = server->baseUrl();
    desktop_host::SimulatedClock clock(0);
    {
        // The inner scope ends the host and the log before the file is read and the server's
        // requests are examined.
        desktop_host::DesktopHost host(config, &clock);
        host.install();
        ReportLog log;
        MoxGameContentProxy::sharedInstance()->_download(url, "", true);
        // endState is 0 until an end has been reported; the loop gives up after about 10 seconds.
        for (int i = 0; i < 2000 && log.endState(url) == 0; ++i) {
            host.update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // ALREADY_DONE is possible when a killed child had already put the whole pack in place.
        EXPECT_TRUE(log.endState(url) == State::DOWNLOAD_STATE_COMPLETE ||
                    log.endState(url) == State::DOWNLOAD_STATE_ALREADY_DONE);
    }
    EXPECT_EQ(desktop_host::fileMd5(file), desktop_host::textMd5(pack));
    // Status 206 proves that a range was served. The server is new in each round, so its list
    // covers the last child and the final run; if the pack was finished before a kill, there may
    // be no such request.
    bool resumed = false;
    for (const auto& r : server->requests())
        resumed = resumed || r.status == 206;
    EXPECT_TRUE(resumed || wholeBeforeTheEnd);
    // The instance is shared by the whole process, so it is reset here to keep this test's state
    // from reaching the next one.
    engine::Permissions::resetInstance();
}

}  // namespace
}  // namespace host_test
