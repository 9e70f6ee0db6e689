// DataManager's tests: a host that keeps properties and pack files the way the real one does,
// small catalogue builders, and a listener that records the queue's reports.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "Classes/app/LocalUtil.h"
#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "FakeHost.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/TestSupport.h"

namespace content_test {

using bridge::HostValue;

// Properties persist, packs are files named after their url with a stored size, digests are
// scripted per file (a stored pack without a script has the catalogue builder's default
// checksum, an unstored one none), the clock is a number of seconds read as local time.
// Everything else is the plain fake host.
class ContentHost : public fakehost::FakeHost {
public:
    // The plain fake host runs first, so each call is recorded and downloads, boxes and events can
    // find it later. The names handled below then replace its answer. A scripted answer for any
    // other name comes through unchanged.
    std::optional<HostValue> callStatic(const char* hostClass, const char* method,
                                        const char* signature,
                                        const bridge::HostArgs& args) override {
        std::optional<HostValue> base = FakeHost::callStatic(hostClass, method, signature, args);
        // No answer from the base is passed on as it is, so a call it leaves unanswered is not
        // covered up by the values below.
        if (!base) return base;
        const std::string name = std::string(hostClass) + "." + method;
        // The prefix takes in the setters of each value type. The value is stored with its type,
        // and getters return it without conversion.
        if (strutil::startsWith(name, "MoxGameProperty.set")) {
            properties[args[0].text()] = args[1];
            return base;
        }
        if (strutil::startsWith(name, "MoxGameProperty.get")) {
            auto found = properties.find(args[0].text());
            // An unset property gives back the caller's own default, argument 1.
            return found == properties.end() ? args[1] : found->second;
        }
        if (name == "MoxGameContentProxy.getFilePathFromUrl")
            return HostValue::ofText(pathOf(args[0].text()));
        if (name == "MoxGameContentProxy.getDonwloadedSize") {
            auto found = stored.find(args[0].text());
            // A pack that was never stored has 0 bytes, the same as an empty one.
            return HostValue::ofInt(found == stored.end() ? 0 : found->second);
        }
        if (name == "MoxGameContentProxy.deleteFile") {
            // Recorded even if nothing is stored under the url, so tests see each request. The
            // size goes, but a scripted digest stays.
            deleted.push_back(args[0].text());
            stored.erase(args[0].text());
            return HostValue::ofBool(true);
        }
        if (name == "MoxGameContentProxy.getFreeSpace") return HostValue::ofLong(freeSpace);
        if (name == "MoxGameContentProxy.download") return HostValue::ofBool(acceptDownloads);
        if (name == "MoxGamePatcher.calcMD5") {
            // A script wins over the default digest, whether or not the file is stored.
            auto found = digests.find(args[0].text());
            if (found != digests.end()) return HostValue::ofText(found->second);
            const std::string path = args[0].text();
            // "/packs/" has 7 characters, so "/packs/a.npk" becomes "a.npk", the key used in
            // stored. The length check keeps substr within the text and leaves out a bare folder
            // path.
            const bool isStored = path.size() > 7 && stored.count(path.substr(7)) > 0;
            return HostValue::ofText(isStored ? kDefaultDigest : "");
        }
        if (name == "MoxGameUtils.timeFrom1970") return HostValue::ofDouble(now);
        // The arguments are ignored: the answer is the present time whatever delta is asked for.
        if (name == "MoxGameUtils.getLocalTimeWithDelta") return HostValue::ofText(timeText(now));
        if (name == "MoxGameUtils.convertTimeFrom1970Time")
            return HostValue::ofText(timeText(args[0].asDouble()));
        if (name == "MoxGameUtils.getUniqueDeviceId") return HostValue::ofText("dev-1");
        return base;
    }

    static constexpr const char* kDefaultDigest = "abc";
    // No url means no path, so an empty url cannot turn into the folder itself.
    static std::string pathOf(const std::string& url) { return url.empty() ? "" : "/packs/" + url; }
    // Seconds since 1970 of a local date, and back as the host's fourteen digits.
    static double at(int year, int month, int day, int hour, int minute) {
        std::tm tm{};
        // A tm counts years from 1900 and months from 0. Seconds stay at zero from the
        // initialisation.
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        // timegm here and gmtime_r in timeText both work without a time zone, so the two are exact
        // inverses and the tests do not depend on the machine's zone.
        return static_cast<double>(timegm(&tm));
    }
    // Fractions of a second are cut off. The result of at(2024, 3, 5, 7, 8) becomes
    // "20240305070800".
    static std::string timeText(double seconds) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
        return text;
    }

    std::string property(const std::string& key) const {
        auto found = properties.find(key);
        // Tells a property that was never written from one that was written as empty, which
        // matters for cleared digests.
        return found == properties.end() ? "<unset>" : found->second.text();
    }
    int intProperty(const std::string& key) const {
        auto found = properties.find(key);
        return found == properties.end() ? -99 : found->second.asInt();
    }
    // Urls of the downloads asked for, in order.
    std::vector<std::string> downloads() const {
        std::vector<std::string> urls;
        // Includes downloads the host refused, since the call is recorded before it is answered.
        for (const auto& call : callsTo("MoxGameContentProxy.download"))
            urls.push_back(call.args[0].text());
        return urls;
    }
    // Host messages as "name:data".
    std::vector<std::string> messages(const std::string& name) const {
        std::vector<std::string> out;
        for (const auto& call : callsTo("HostClientProxy.onMessageFromClient")) {
            if (call.args[0].text() == name) out.push_back(call.args[1].text());
        }
        return out;
    }
    // Message boxes as their message text.
    std::vector<std::string> boxes() const {
        std::vector<std::string> out;
        for (const auto& call : callsTo("MoxGameMsgBox.showMsgBox"))
            out.push_back(call.args[1].text());
        return out;
    }
    // Analytics events, "event key=value key=value".
    std::vector<std::string> events() const {
        // Arguments are sent ahead of their event, so they are gathered until sendLog and then
        // cleared for the next one. Arguments that no sendLog follows do not show up.
        std::vector<std::string> out;
        std::string params;
        for (const auto& call : calls()) {
            if (call.name() == "MoxGameWebLog.addLogArgs") {
                params += " " + call.args[0].text() + "=" + call.args[1].text();
            } else if (call.name() == "MoxGameWebLog.sendLog") {
                out.push_back(call.args[0].text() + params);
                params.clear();
            }
        }
        return out;
    }

    std::map<std::string, HostValue> properties;
    // Bytes on the device by url. Tests write it directly to stage whole or partial packs.
    std::map<std::string, int32_t> stored;
    // Keyed by file path and not by url as in stored, so entries are made with pathOf.
    std::map<std::string, std::string> digests;
    std::vector<std::string> deleted;
    // 2 to the power of 40 bytes, so space does not run out unless a test lowers it.
    int64_t freeSpace = int64_t(1) << 40;
    // Set to false, it makes the host turn down each download it is asked for.
    bool acceptDownloads = true;
    double now = 0.0;
};

// The state is held as an int, so expected reports can be written as plain numbers.
struct Report {
    int32_t album;
    uint64_t bytes;
    uint64_t total;
    int state;
    bool operator==(const Report& o) const {
        return album == o.album && bytes == o.bytes && total == o.total && state == o.state;
    }
};
// Lets a failed comparison print the reports in readable form. It has to be in the namespace of
// Report for the test library to find it.
inline std::ostream& operator<<(std::ostream& os, const Report& r) {
    return os << "{" << r.album << ", " << r.bytes << "/" << r.total << ", " << r.state << "}";
}

class RecordingListener : public OnAlbumDownloadStateListener {
public:
    void onAlbumDownloadState(int32_t albumItemId, uint64_t bytesSoFar, uint64_t totalBytes,
                              MoxGameContentProxyHandler::DownloadState state) override {
        reports.push_back({albumItemId, bytesSoFar, totalBytes, static_cast<int>(state)});
    }
    std::vector<Report> reports;
};

// One album entry; size < 0 leaves "size" out, an empty url leaves "data" out.
inline std::string album(int id, const std::string& url, long long size = 100,
                         const std::string& checksum = "abc") {
    // Returns early, so size and checksum are ignored for an album without a url.
    if (url.empty()) return strutil::format("{\"album_item_id\": %d}", id);
    std::string data = "\"url\": \"" + url + "\"";
    // Zero is written out, which is a different case from a missing size.
    if (size >= 0) data += strutil::format(", \"size\": %lld", size);
    if (!checksum.empty()) data += ", \"checksum\": \"" + checksum + "\"";
    return strutil::format("{\"album_item_id\": %d, \"data\": {%s}}", id, data.c_str());
}

// The extra members are raw JSON placed after the album list. The comma before them is added here,
// so they must not start with one.
inline std::string catalogue(const std::vector<std::string>& albums,
                             const std::string& extraMembers = "") {
    std::string list;
    for (const auto& a : albums)
        list += (list.empty() ? "" : ", ") + a;
    std::string text = "{\"album_list\": [" + list + "]";
    if (!extraMembers.empty()) text += ", " + extraMembers;
    return text + "}";
}

// Tests prepare files and properties in host_, hand a catalogue to dm_ and play the host's part
// with report and complete. DataManager is shared by the whole process, so its state is reset
// before and after each test.
class ContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        LocalUtil::resetState();
        PlioUtil::setCurrentLanguageCode("en");
        engine::FileUtils::resetInstance();
        // Set on the new instance, so that loadXml below finds the file written into the temporary
        // folder.
        engine::FileUtils::getInstance()->setResourceRoot(resources_.path());
        resources_.write("strings/strings.xml",
                         "<resources>"
                         "<string name=\"btn_ok\">OK</string>"
                         "<string name=\"title_confirm\">Confirm</string>"
                         "<string name=\"download_data\">Downloading</string>"
                         "<string name=\"download_data_hold\">Paused</string>"
                         "<string name=\"network_not_good\">No network</string>"
                         "<string name=\"external_storage_exceed_for_download\">Full</string>"
                         "<string name=\"localpush_1day_msg\">d1</string>"
                         "<string name=\"localpush_2day_msg\">d2</string>"
                         "<string name=\"localpush_3day_msg\">d3</string>"
                         "<string name=\"localpush_7day_msg\">d7</string>"
                         "<string name=\"localpush_14day_msg\">d14</string>"
                         "</resources>");
        PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", "en");
        dm_ = DataManager::shareInstance();
        dm_->resetState();
    }
    // Runs while host_ and resources_ still exist, so the shared objects are reset before the host
    // and the folder they used are gone.
    void TearDown() override {
        dm_->resetState();
        LocalUtil::resetState();
        engine::FileUtils::resetInstance();
    }

    // The host's state report for a url.
    void report(const std::string& url, uint64_t bytes, uint64_t total, int state) {
        host_.onMoxGameContentProxyDownloadState(url, static_cast<int64_t>(bytes),
                                                 static_cast<int64_t>(total), state);
    }
    // The pack is now complete on the device with this digest, and the host says so.
    void complete(const std::string& url, int32_t size, const std::string& digest = "abc",
                  int state = 2) {
        // Size and digest are in place before the report goes out, so whatever asks the host
        // during the report already sees the finished pack.
        host_.stored[url] = size;
        host_.digests[ContentHost::pathOf(url)] = digest;
        report(url, static_cast<uint64_t>(size), static_cast<uint64_t>(size), state);
    }

    // Each test gets a new host, so properties, packs and recorded calls start out empty.
    ContentHost host_;
    testing_support::TempDir resources_;
    // Points to the shared instance and is not owned by the fixture.
    DataManager* dm_ = nullptr;
};

}  // namespace content_test
