// A desktop host with its content server over a temporary content folder and short timeouts,
// and an app-side handler that keeps every download report, for the download suites.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bridge/MoxGameContentProxy.h"
#include "host/desktop/ContentServer.h"
#include "tests/host/HostFixture.h"

namespace host_test {

struct Report {
    std::string url;
    uint64_t bytes = 0;
    uint64_t total = 0;
    int state = 0;
    bool onTestThread = true;
};

class ReportLog : public MoxGameContentProxyHandler {
public:
    explicit ReportLog(int32_t tag = 0);
    void onMoxGameContentProxyDownloadState(const std::string& url, uint64_t bytesSoFar,
                                            uint64_t totalBytes, DownloadState state) override;
    // The reports of one url, oldest first.
    std::vector<Report> of(const std::string& url) const;
    // The end state of the url's last download, 0 while none came.
    int endState(const std::string& url) const;
    void clear() { reports.clear(); }

    std::vector<Report> reports;
    std::thread::id testThread = std::this_thread::get_id();
};

// Bytes that differ from position to position, so a misplaced range shows in the digest.
std::string patternBytes(size_t size, unsigned seed);

class ContentFixture : public HostFixture {
protected:
    ContentFixture();

    // The content origin's url of a path below the content folder ("packs/a.npk").
    std::string originUrl(const std::string& path) const;
    // Puts a file into the content folder.
    void serve(const std::string& path, const std::string& bytes);
    desktop_host::ContentServer& server();
    // Runs frames until the url's download ends (or 10 s pass); answers the end state.
    int runUntilEnd(ReportLog& log, const std::string& url);
    // Runs frames until pred holds (or 10 s pass).
    template <typename Pred>
    bool runUntil(Pred pred) {
        for (int i = 0; i < 2000; ++i) {
            host().update();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    std::string localPath(const std::string& url) const;
    bool exists(const std::string& path) const;
    // -1 when missing.
    long long fileSize(const std::string& path) const;
};

}  // namespace host_test
