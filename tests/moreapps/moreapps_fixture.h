// The more-apps tests: a host that keeps properties, a download cache folder and installed
// apps as the real one does, and a fresh manager over a temporary resource tree.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Classes/moreapps/MoreAppsMgr.h"
#include "FakeHost.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/TestSupport.h"

namespace moreapps_test {

using bridge::HostValue;
using MoreApps::MoreAppsMgr;

// Answers the calls the manager makes from state: properties by key, one cache file per url,
// the apps installed by url scheme. Every call is still checked and recorded by FakeHost.
class MoreAppsHost : public fakehost::FakeHost {
public:
    std::optional<HostValue> callStatic(const char* hostClass, const char* method,
                                        const char* signature,
                                        const bridge::HostArgs& args) override {
        std::optional<HostValue> answer = FakeHost::callStatic(hostClass, method, signature, args);
        if (!answer) return answer;
        const std::string name = std::string(hostClass) + "." + method;
        if (name.rfind("MoxGameProperty.set", 0) == 0) {
            properties[args[0].text()] = args[1];
        } else if (name.rfind("MoxGameProperty.get", 0) == 0) {
            auto it = properties.find(args[0].text());
            return it == properties.end() ? args[1] : it->second;
        } else if (name == "MoxGameContentProxy.getFilePathFromUrl") {
            return HostValue::ofText(cachePath(args[0].text()));
        } else if (name == "MoxGameContentProxy.deleteFile") {
            std::remove(cachePath(args[0].text()).c_str());
            return HostValue::ofBool(true);
        } else if (name == "MoxGameContentProxy.download") {
            return HostValue::ofBool(acceptDownloads);
        } else if (name == "MoxGameAppLaunch.isInstalled") {
            return HostValue::ofBool(installed.count(args[1].text()) > 0);
        } else if (name == "MoxGameAppLaunch.getProperPkgName") {
            return HostValue::ofText(installed.count(args[1].text()) ? "pkg:" + args[1].text()
                                                                     : "");
        } else if (name == "MoxGameAppLaunch.runApp" || name == "MoxGameAppLaunch.installApp") {
            return HostValue::ofBool(true);
        } else if (name == "MoxGameUtils.getCountryCode") {
            return HostValue::ofText(country);
        } else if (name == "MoxGameUtils.getOSVersion") {
            return HostValue::ofText(osVersion);
        }
        return answer;
    }

    // The cache keeps every url in one flat folder, whatever the url holds.
    std::string cachePath(const std::string& url) const {
        std::string name;
        for (unsigned char c : url)
            name += std::isalnum(c) ? static_cast<char>(c) : '_';
        return cache.path() + name;
    }
    // The file arrives and the host reports it complete with its size.
    void serve(const std::string& url, const std::string& contents) {
        cache.write(cachePath(url).substr(cache.path().size()), contents);
        onMoxGameContentProxyDownloadState(url, static_cast<int64_t>(contents.size()),
                                           static_cast<int64_t>(contents.size()),
                                           MoxGameContentProxyHandler::DOWNLOAD_STATE_COMPLETE);
    }
    // A file already in the cache, with the size the manager recorded for it.
    void cached(const std::string& url, const std::string& contents) {
        cache.write(cachePath(url).substr(cache.path().size()), contents);
        properties[MoreAppsMgr::kDownloadSizeKeyPrefix + url] =
            HostValue::ofInt(static_cast<int32_t>(contents.size()));
    }
    void report(const std::string& url, int32_t state) {
        onMoxGameContentProxyDownloadState(url, 0, 0, state);
    }
    // The urls the host was asked to download, in order.
    std::vector<std::string> downloads() const {
        std::vector<std::string> urls;
        for (const auto& call : callsTo("MoxGameContentProxy.download"))
            urls.push_back(call.args[0].text());
        return urls;
    }
    std::string property(const std::string& key) const {
        auto it = properties.find(key);
        return it == properties.end() ? "<unset>" : it->second.describe();
    }

    struct Event {
        std::string name;
        std::map<std::string, std::string> params;
    };
    std::vector<Event> events() const {
        std::vector<Event> out;
        Event next;
        for (const auto& call : calls()) {
            if (call.name() == "MoxGameWebLog.addLogArgs") {
                next.params[call.args[0].text()] = call.args[1].text();
            } else if (call.name() == "MoxGameWebLog.sendLog") {
                next.name = call.args[0].text();
                out.push_back(next);
                next = Event();
            }
        }
        return out;
    }

    testing_support::TempDir cache;
    std::map<std::string, HostValue> properties;
    std::set<std::string> installed;
    std::string country = "us";
    std::string osVersion = "9";
    bool acceptDownloads = true;
};

// Records every answer it gets.
class RecordingCallback : public MoreApps::RequestDownloadCompleteCallback {
public:
    struct Answer {
        std::string url;
        bool success;
        int32_t type;
    };
    void onRequestDownloadComplete(const std::string& url, bool success, int32_t type) override {
        answers.push_back({url, success, type});
    }
    std::vector<Answer> answers;
};

class MoreAppsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(resources.path());
        engine::Device::reset();
        MoreAppsMgr::resetState();
    }
    void TearDown() override {
        MoreAppsMgr::resetState();
        engine::Device::reset();
        engine::FileUtils::resetInstance();
    }

    MoreAppsMgr* mgr() const { return MoreAppsMgr::sharedInstance(); }

    static MoreApps::EnvVar env(const std::string& country = "us",
                                const std::string& language = "en", double os = 9.0) {
        MoreApps::EnvVar e;
        e.appId = "numbaroo";
        e.storeName = "appstore";
        e.dataUrl = MoreAppsMgr::versionAddressFor("appstore");
        e.countryCode = country;
        e.language = language;
        e.osVersion = os;
        return e;
    }

    // The carried copy of a store.
    void writeCarried(const std::string& store, const std::string& json) {
        resources.write("reszorbimoreapps/presaved_moreapps_data_" + store + ".json", json);
    }

    MoreAppsHost host;
    testing_support::TempDir resources;
};

// One data document with one app "<id>" that has every picture (at web addresses under
// http://cdn.test/) and a link.
inline std::string oneAppDocument(const std::string& id, const std::string& extra = "") {
    const std::string pics = "\"img_banner\": {\"url\": \"http://cdn.test/" + id +
                             "_b.png\"}, \"img_icon\": {\"url\": \"http://cdn.test/" + id +
                             "_i.png\"}, \"img_topbanner\": {\"url\": \"http://cdn.test/" + id +
                             "_t.png\"}";
    return "{\"imgs\": [{\"id\": \"" + id + "\", " + pics + "}], \"linkinfo\": [{\"id\": \"" + id +
           "\", \"urlscheme\": \"" + id + "://\", \"store_id\": \"id-" + id +
           "\"}], \"mainlist\": {\"app_ids\": [\"" + id + "\"]}" + extra + "}";
}

}  // namespace moreapps_test
