// The download suites' fixture: the host serves a temporary content folder itself, with
// timeouts short enough that a stalled transfer fails within the test.
#include "tests/host/ContentFixture.h"

#include <sys/stat.h>

#include <chrono>

namespace host_test {

// Lets a test put files into a folder the host serves, download them through the content proxy and
// look at each report that came back. A ReportLog registers itself with the shared proxy when
// built and collects the reports while the fixture runs host frames. runUntilEnd() joins the two:
// it updates the host until the log holds a new end report for the url.
ReportLog::ReportLog(int32_t tag) {
    MoxGameContentProxy::sharedInstance()->addHandler(this, tag);
}

void ReportLog::onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                                   uint64_t totalBytes, DownloadState state) {
    // The thread is compared during the call, as afterwards nothing would tell where the report
    // arrived.
    reports.push_back(
        {url, bytesSoFar, totalBytes, state, std::this_thread::get_id() == testThread});
}

std::vector<Report> ReportLog::of(const std::string& url) const {
    std::vector<Report> list;
    for (const auto& r : reports) {
        if (r.url == url) list.push_back(r);
    }
    return list;
}

int ReportLog::endState(const std::string& url) const {
    int state = 0;
    for (const auto& r : reports) {
        // Later reports overwrite earlier ones, so the last download's end wins.
        if (r.url == url && r.state != DOWNLOAD_STATE_PROGRESS) state = r.state;
    }
    return state;
}

std::string patternBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. The
        // top byte of the state is used.
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

ContentFixture::ContentFixture() {
    config_.contentDir = dir_.path() + "content";
    dir_.write("content/.keep", "");
    config_.downloadTimeout = 0.5;
}

std::string ContentFixture::originUrl(const std::string& path) const {
    return config_.contentOrigin + path;
}

void ContentFixture::serve(const std::string& path, const std::string& bytes) {
    dir_.write("content/" + path, bytes);
}

desktop_host::ContentServer& ContentFixture::server() {
    return *host().contentServer();
}

int ContentFixture::runUntilEnd(ReportLog& log, const std::string& url) {
    // Reports already in the log are skipped, so the end of an earlier download of this url does
    // not stop the wait.
    const size_t before = log.of(url).size();
    runUntil([&] {
        const auto list = log.of(url);
        for (size_t i = before; i < list.size(); ++i) {
            if (list[i].state != MoxGameContentProxyHandler::DOWNLOAD_STATE_PROGRESS) return true;
        }
        return false;
    });
    return log.endState(url);
}

std::string ContentFixture::localPath(const std::string& url) const {
    return MoxGameContentProxy::sharedInstance()->getFilePathFromUrl(url);
}

bool ContentFixture::exists(const std::string& path) const {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

long long ContentFixture::fileSize(const std::string& path) const {
    struct stat st {};
    // An empty file gives 0, which stays distinct from the -1 of a missing one.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace host_test
