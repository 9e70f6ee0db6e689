// MoxGameContentProxy on the desktop: real downloads through the downloader, local files named
// from their urls in one folder, free space from the file system (within a configured quota),
// and the reports handed to the app on the engine thread, one frame at a time.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "Classes/bridge/HostEntryPoints.h"
#include "engine/base/Log.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/HostState.h"
#include "host/desktop/Md5.h"

namespace desktop_host {

using bridge::HostValue;

namespace {

// Turns the app's content calls into downloader jobs and queued callbacks, with everything kept in
// DesktopHost::State. startContent comes first: it sets the folders and the base address that
// fetchUrlFor puts in place of the content origin. A download is checked in turn against its url,
// the running jobs, the file on disk and the network, and only then reaches the downloader.
// Content and patch files share that downloader, told apart by a key prefix, and
// collectDownloadReports uses the prefix to send each report to the callback queue or to
// patchFileEnded.
constexpr const char* kTag = "MoxGameContentProxy";
// The prefixes keep one url wanted both as content and as a patch from colliding in the
// downloader.
constexpr const char* kContentPrefix = "content:";
constexpr const char* kPatchPrefix = "patch:";

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Size of a regular file, -1 when there is none.
int64_t sizeOf(const std::string& path) {
    struct stat st {};
    // An empty file gives 0, so callers test for >= 0 when they ask whether a file exists.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool sameDigest(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. Hex
    // digits match in either case.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string localPath(const DesktopHost::State& s, const std::string& url) {
    // Without this an empty url would be turned into a path in the download folder; callers take
    // the empty result as "no file".
    if (url.empty()) return std::string();
    return joinPath(s.downloadDir, localNameForUrl(url));
}

// The bytes the download folder's files take.
int64_t usedBytes(const std::string& dir) {
    int64_t used = 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = ::readdir(d)) {
        // Subfolders, "." and ".." come back as -1 and are not counted, so only files directly in
        // the folder add up.
        const int64_t size = sizeOf(joinPath(dir, e->d_name));
        if (size > 0) used += size;
    }
    ::closedir(d);
    return used;
}

// What the quota still allows; -1 without a quota.
int64_t quotaRoom(const DesktopHost::State& s) {
    // 0 and -1 differ: 0 is a full quota, -1 is no limit. With a quota of 1000 and 1200 bytes on
    // disk the room is 0, not -200, which a caller would read as unlimited.
    if (s.config.freeSpaceQuota <= 0) return -1;
    return std::max<int64_t>(0, s.config.freeSpaceQuota - usedBytes(s.downloadDir));
}

uint64_t freeSpace(const DesktopHost::State& s) {
    struct statvfs vfs {};
    uint64_t real = 0;
    if (::statvfs(s.downloadDir.c_str(), &vfs) == 0) {
        // f_bavail counts the blocks open to ordinary users, in units of f_frsize. If the call
        // fails, real stays 0 and the answer is 0 whatever the quota. With 5000 bytes free and a
        // room of 800 the answer is 800.
        real = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    } else {
        ENGINE_LOGE(kTag, "the free space of %s cannot be read", s.downloadDir.c_str());
    }
    const int64_t room = quotaRoom(s);
    return room < 0 ? real : std::min(real, static_cast<uint64_t>(room));
}

void queueReport(DesktopHost::State& s, const std::string& url, int64_t bytes, int64_t total,
                 int32_t state) {
    // The values go in twice: the argument list can be inspected while the report waits, and the
    // closure makes the call from its own copies. dropUnheardCancel reads url and state by
    // position, so the order of the arguments has to stay.
    s.queueCallback(kTag, "onMoxGameContentProxyDownloadState",
                    {HostValue::ofText(url), HostValue::ofLong(bytes), HostValue::ofLong(total),
                     HostValue::ofInt(state)},
                    [url, bytes, total, state] {
                        bridge::entry::MoxGameContentProxy_onMoxGameContentProxyDownloadState(
                            url, bytes, total, state);
                    });
}

// A cancel of the url whose 4 the app has not heard yet is overtaken by a new download of it:
// the app would take that 4 for the end of the new request (a restarted queue would move past
// a pack still downloading). Reports the worker has made are collected first, in order.
void dropUnheardCancel(DesktopHost::State& s, const std::string& url) {
    // A cancel still inside the downloader would otherwise enter the queue after the erase and
    // reach the app all the same. This also passes on the patch reports that are waiting.
    collectDownloadReports(s);
    auto& queue = s.callbacks;
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const QueuedCallback& cb) {
                                   return cb.hostClass == kTag &&
                                          cb.method == "onMoxGameContentProxyDownloadState" &&
                                          cb.args.size() == 4 && cb.args[0].text() == url &&
                                          cb.args[3].asInt() == kDownloadCancelled;
                               }),
                queue.end());
}

HostValue download(DesktopHost::State& s, const std::string& url, const std::string& checksum) {
    std::string why;
    const std::string fetch = fetchUrlFor(s, url, &why);
    // A url under the content origin goes on even without a fetch address: a copy on disk can
    // still satisfy it, and failing that it ends in a network error report. Other urls without a
    // fetch address get false and no report.
    if (fetch.empty() && !startsWith(url, s.config.contentOrigin)) {
        ENGINE_LOGE(kTag, "download refused: %s", why.c_str());
        return HostValue::ofBool(false);
    }
    // Comes before the early returns below, since they too answer a new request that the old
    // cancel would seem to end.
    dropUnheardCancel(s, url);
    const std::string key = contentKey(url);
    // Asking does not create a downloader. The running job's own reports serve this request as
    // well, so nothing is queued.
    if (s.downloader && s.downloader->active(key)) {
        ENGINE_LOGI(kTag, "%s: already downloading", url.c_str());
        return HostValue::ofBool(true);
    }
    const std::string path = localPath(s, url);
    const int64_t have = sizeOf(path);
    if (have >= 0) {
        // An empty checksum accepts whatever file is there, and the digest is then not computed.
        if (checksum.empty() || sameDigest(fileMd5(path), checksum)) {
            queueReport(s, url, have, have, kDownloadAlreadyDone);
            return HostValue::ofBool(true);
        }
        // A whole file that is not what the catalogue names: fetched again, not reported done.
        ENGINE_LOGI(kTag, "%s: the file on disk does not match its checksum, fetching again",
                    url.c_str());
        ::unlink(path.c_str());
    }
    // What an earlier attempt left behind, so that a failure report still shows the bytes already
    // held; a missing file's -1 becomes 0.
    const int64_t partial = std::max<int64_t>(0, sizeOf(partialPath(path)));
    // The failure travels by callback and the call itself still returns true. The total is 0
    // because the size is not known here.
    if (fetch.empty() || s.networkState == 1) {
        ENGINE_LOGE(kTag, "%s: %s (state 5)", url.c_str(),
                    fetch.empty() ? why.c_str() : "no network connection");
        queueReport(s, url, partial, 0, kDownloadNetworkError);
        return HostValue::ofBool(true);
    }
    // The quota room is measured once, at the start of the job, and is -1 when there is no quota.
    downloaderOf(s).start({key, fetch, path, quotaRoom(s)});
    return HostValue::ofBool(true);
}

}  // namespace

std::string contentKey(const std::string& url) {
    return kContentPrefix + url;
}

std::string patchKey(const std::string& url) {
    return kPatchPrefix + url;
}

// Gives the address to fetch, or an empty string with the reason in *why, which must not be null.
std::string fetchUrlFor(const DesktopHost::State& s, const std::string& url, std::string* why) {
    if (url.empty()) {
        *why = "an empty url";
        return std::string();
    }
    // The cast matters: where char is signed, the bytes of non-ASCII characters are negative and
    // would count as control characters.
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
        *why = "the url holds spaces or control characters";
        return std::string();
    }
    const std::string& origin = s.config.contentOrigin;
    // startsWith accepts an empty prefix, so without the first test an unset origin would claim
    // every url.
    if (!origin.empty() && startsWith(url, origin)) {
        if (s.contentBase.empty()) {
            *why = "nothing serves " + origin;
            return std::string();
        }
        // Only the origin is swapped and no slash is added or dropped at the seam: with origin
        // "O/" and base "B/", "O/a/b.bin" becomes "B/a/b.bin".
        return s.contentBase + url.substr(origin.size());
    }
    if (startsWith(url, "http://") || startsWith(url, "https://")) return url;
    *why = "\"" + url.substr(0, 200) + "\" is not an http or https address";
    return std::string();
}

void startContent(DesktopHost::State& s) {
    s.downloadDir = s.config.downloadDir.empty() ? joinPath(s.config.writableDir, "downloads")
                                                 : s.config.downloadDir;
    s.patchDir = joinPath(s.config.writableDir, "patch");
    // A folder that cannot be made is logged and the start goes on.
    for (const std::string& dir : {s.downloadDir, s.patchDir}) {
        if (!makeFolders(dir)) ENGINE_LOGE(kTag, "folder %s cannot be made", dir.c_str());
    }
    if (!s.config.contentDir.empty() && s.config.serveContent) {
        ContentServerOptions options;
        options.folder = s.config.contentDir;
        options.bytesPerSecond = s.config.bandwidth;
        std::string error;
        s.contentServer = ContentServer::start(options, &error);
        if (s.contentServer) {
            s.contentBase = s.contentServer->baseUrl();
        } else {
            ENGINE_LOGE(kTag, "%s: content urls will fail", error.c_str());
        }
    }
    // The configured address is a fallback for when no local server runs. If it is empty too,
    // fetchUrlFor finds nothing to serve urls under the origin.
    if (s.contentBase.empty()) s.contentBase = s.config.contentServerUrl;
}

Downloader& downloaderOf(DesktopHost::State& s) {
    // Made on first use, so the timeout is read from the config only then. The reference holds
    // until stopContent.
    if (!s.downloader) {
        DownloaderOptions options;
        options.stallSeconds = s.config.downloadTimeout;
        s.downloader = std::make_unique<Downloader>(options);
    }
    return *s.downloader;
}

void stopContent(DesktopHost::State& s) {
    // The downloader goes before the server it may be fetching from.
    s.downloader.reset();
    s.contentServer.reset();
}

void collectDownloadReports(DesktopHost::State& s) {
    if (!s.downloader) return;
    // Stripping the prefix gives back the url the app asked with. Patch progress is dropped;
    // patchFileEnded hears only of other states.
    for (const DownloadReport& r : s.downloader->takeReports()) {
        if (startsWith(r.key, kContentPrefix)) {
            queueReport(s, r.key.substr(std::string(kContentPrefix).size()), r.bytes, r.total,
                        r.state);
        } else if (startsWith(r.key, kPatchPrefix) && r.state != kDownloadProgress) {
            patchFileEnded(s, r.key.substr(std::string(kPatchPrefix).size()), r.state);
        }
    }
}

void addContentMethods(MethodTable& t) {
    const std::string c = std::string(kTag) + ".";
    t[c + "download"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        return download(s, a[0].text(), a[1].text());
    };
    t[c + "cancelDownload"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        // False as well when no downloader has been made yet, since nothing can be running.
        return HostValue::ofBool(s.downloader && s.downloader->cancel(contentKey(a[0].text())));
    };
    t[c + "cancelAllDownloads"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        if (!s.downloader) return HostValue::ofBool(true);
        for (const std::string& key : s.downloader->activeKeys()) {
            // The active keys include patch files, which must keep running when the app cancels
            // its content.
            if (startsWith(key, kContentPrefix)) s.downloader->cancel(key);
        }
        return HostValue::ofBool(true);
    };
    t[c + "deleteFile"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const std::string path = localPath(s, a[0].text());
        if (path.empty()) return HostValue::ofBool(false);
        // Looked up before the removal, because the answer is whether there was anything to
        // delete, whole or partial.
        const bool existed = sizeOf(path) >= 0 || sizeOf(partialPath(path)) >= 0;
        if (s.downloader) {
            // A job for this url may still be writing these files, so the downloader does the
            // removal together with the cancel. Without a downloader nobody writes them and they
            // are unlinked directly.
            s.downloader->cancelAndRemove(contentKey(a[0].text()), path);
        } else {
            ::unlink(path.c_str());
            ::unlink(partialPath(path).c_str());
        }
        return HostValue::ofBool(existed);
    };
    t[c + "getDonwloadedSize"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const std::string path = localPath(s, a[0].text());
        // The finished file counts first, then the partial one; with neither, the clamp turns -1
        // into 0. Sizes past the 32-bit range are reported as 2147483647.
        int64_t size = path.empty() ? -1 : sizeOf(path);
        if (size < 0 && !path.empty()) size = sizeOf(partialPath(path));
        return HostValue::ofInt(static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX)));
    };
    t[c + "getContentSize"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const std::string path = localPath(s, a[0].text());
        // Unlike getDonwloadedSize, a partial file counts as 0 here.
        const int64_t size = path.empty() ? 0 : sizeOf(path);
        return HostValue::ofInt(static_cast<int32_t>(std::clamp<int64_t>(size, 0, INT32_MAX)));
    };
    t[c + "getFreeSpace"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        // The cap keeps a huge unsigned value from turning negative in the cast.
        return HostValue::ofLong(static_cast<int64_t>(
            std::min<uint64_t>(freeSpace(s), static_cast<uint64_t>(INT64_MAX))));
    };
    t[c + "checkFreeSpace"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const int64_t need = a[0].asLong();
        // The first test also keeps a negative need from becoming an enormous unsigned one.
        return HostValue::ofBool(need <= 0 || freeSpace(s) >= static_cast<uint64_t>(need));
    };
    t[c + "getFilePathFromUrl"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        // The path is given whether or not the file exists yet.
        return HostValue::ofText(localPath(s, a[0].text()));
    };
    // Reports are already limited to one per 100 ms.
    t[c + "setHandlerCallbackFrequency"] = [](DesktopHost::State&, const bridge::HostArgs&) {
        return HostValue::none();
    };
}

}  // namespace desktop_host
