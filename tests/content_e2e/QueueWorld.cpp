// The end-to-end queue tests' device: real host, real server, the app's DataManager.
#include "tests/content_e2e/QueueWorld.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "Classes/app/LocalUtil.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Permissions.h"
#include "host/desktop/Downloader.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/Md5.h"

namespace content_e2e {

namespace {

// 2026-03-01 00:00:00 UTC.
constexpr double kStart = 1772323200.0;

// Gives -1 when the file cannot be examined, for instance because it is missing, so that 0 means a
// file that exists and is empty.
long long sizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

// The same size and seed give the same bytes on every run. Size does not enter the sequence, so
// with one seed a shorter pack is the beginning of a longer one.
std::string patternBytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles. The 32-bit arithmetic is meant to wrap.
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

void QueueListener::onAlbumDownloadState(int32_t albumItemId, uint64_t bytesSoFar,
                                         uint64_t totalBytes,
                                         MoxGameContentProxyHandler::DownloadState state) {
    reports.push_back({albumItemId, bytesSoFar, totalBytes, static_cast<int>(state)});
}

// Progress is left out and the order of arrival kept, so an album that was retried shows one end
// state for each attempt.
std::vector<int> QueueListener::endStates(int32_t album) const {
    std::vector<int> states;
    for (const Report& r : reports) {
        if (r.album == album && r.state != kProgress) states.push_back(r.state);
    }
    return states;
}

// The managers used here are shared by the whole process, so each test resets them before it
// starts.
void QueueTest::SetUp() {
    LocalUtil::resetState();
    PlioUtil::setCurrentLanguageCode("en");
    engine::FileUtils::resetInstance();
    engine::FileUtils::getInstance()->setResourceRoot(resources_.path());
    resources_.write("strings/strings.xml",
                     "<resources>"
                     "<string name=\"btn_ok\">OK</string>"
                     "<string name=\"title_confirm\">Confirm</string>"
                     "<string name=\"download_data\">Downloading</string>"
                     "<string name=\"download_data_hold\">Paused</string>"
                     "<string name=\"network_not_good\">No network</string>"
                     "<string name=\"external_storage_exceed_for_download\">Full</string>"
                     "</resources>");
    // The name is relative to the resource root, so the root must be set and the file written
    // before this call.
    PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", "en");
    DataManager::shareInstance()->resetState();
}

void QueueTest::TearDown() {
    DataManager::shareInstance()->resetState();
    LocalUtil::resetState();
    // Drops the resource root too, since it points into this test's own folder.
    engine::FileUtils::resetInstance();
}

// The folder names are appended directly, so root has to end with a slash.
Device::Device(const std::string& root) : root_(root), clock_(kStart) {
    config.writableDir = root + "data";
    config.contentDir = root + "content";
    desktop_host::makeFolders(config.contentDir);
    // Short enough that a stalled transfer fails within the test.
    config.downloadTimeout = 0.5;
}

Device::~Device() {
    stop();
}

// Writes the pack where the server finds it and takes the MD5 from the same bytes, so catalogue
// and file agree. The origin is joined to the path as it is and must bring its own slash.
Pack Device::addPack(int32_t id, const std::string& name, size_t size, unsigned seed) {
    Pack pack;
    pack.id = id;
    pack.path = "packs/" + name;
    pack.url = config.contentOrigin + pack.path;
    pack.bytes = patternBytes(size, seed);
    pack.md5 = desktop_host::textMd5(pack.bytes);
    desktop_host::makeFolders(config.contentDir + "/packs");
    desktop_host::writeFileAtomically(config.contentDir + "/" + pack.path, pack.bytes);
    return pack;
}

Pack Device::replacePack(const Pack& pack, size_t size, unsigned seed) {
    // Cutting the 6 characters of "packs/" gives back the bare name, so the new content takes over
    // the same file and url. The caller's old Pack keeps the old bytes and MD5, so a catalogue
    // made from it no longer matches the server.
    return addPack(pack.id, pack.path.substr(6), size, seed);
}

std::string Device::catalogue(const std::vector<Pack>& packs) {
    std::string list;
    for (const Pack& p : packs) {
        // Urls go into the JSON unescaped, so pack names must not contain quotes or backslashes.
        list += strutil::format(
            "%s{\"album_item_id\": %d, \"data\": {\"url\": \"%s\", \"size\": %zu, "
            "\"checksum\": \"%s\"}}",
            list.empty() ? "" : ", ", p.id, p.url.c_str(), p.bytes.size(), p.md5.c_str());
    }
    return "{\"album_list\": [" + list + "]}";
}

// Calling this on a running device acts as a restart: the old host goes, while the folders and
// clock_ carry over. The catalogue is parsed last, once the host and the listener are in place.
void Device::start(const std::string& catalogueText) {
    stop();
    host_ = std::make_unique<desktop_host::DesktopHost>(config, &clock_);
    host_->install();
    DataManager& dm = data();
    dm.resetState();
    dm.setOnAlbumDownloadStateListener(&listener);
    dm.parseData(catalogueText);
}

// Does nothing without a host, so start() and the destructor can both call it. The DataManager is
// reset while its host still exists, and only then is the host destroyed.
void Device::stop() {
    if (!host_) return;
    data().resetState();
    host_.reset();
    engine::Permissions::resetInstance();
}

// Needs a started device. The short real pause gives the server and the transfers time to move
// between updates.
void Device::frame() {
    host_->update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

bool Device::runUntilIdle() {
    const bool idle = runUntil([&] { return !data().isDownloadingNow(); });
    // A few more frames let late reports and messages arrive before the test looks. The result
    // still tells whether the queue was idle before them.
    for (int i = 0; i < 5; ++i)
        frame();
    return idle;
}

std::vector<std::string> Device::toasts() const {
    std::vector<std::string> texts;
    for (const auto& m : host_->messagesFromApp()) {
        if (m.name == "toast") texts.push_back(m.data);
    }
    return texts;
}

std::vector<std::string> Device::boxes() const {
    std::vector<std::string> texts;
    // Only boxes still open are listed, each as title, colon and message, such as "Confirm: No
    // network".
    for (const auto& b : host_->openBoxes())
        texts.push_back(b.title + ": " + b.message);
    return texts;
}

// The refresh comes first because an album can count as downloaded until its pack is checked
// again. Ids come in album order.
std::vector<int32_t> Device::downloadedAfterRefresh() {
    DataManager& dm = data();
    dm.refreshDatas();
    std::vector<int32_t> ids;
    for (int32_t id : dm.getAlbumOrder()) {
        if (dm.getAlbumData(id)->downloaded) ids.push_back(id);
    }
    return ids;
}

// Asks the app's own proxy for the path, so the tests look at the very file the app would use.
std::string Device::packFile(const Pack& pack) const {
    return MoxGameContentProxy::sharedInstance()->getFilePathFromUrl(pack.url);
}

long long Device::packSize(const Pack& pack) const {
    return sizeOf(packFile(pack));
}

long long Device::partialSize(const Pack& pack) const {
    return sizeOf(desktop_host::partialPath(packFile(pack)));
}

std::string Device::packMd5(const Pack& pack) const {
    // A missing pack gives an empty text, while an empty file has size 0 and still gets its
    // digest.
    return packSize(pack) < 0 ? std::string() : desktop_host::fileMd5(packFile(pack));
}

}  // namespace content_e2e
