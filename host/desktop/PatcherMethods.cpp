// MoxGamePatcher on the desktop: the patch run over the configured catalogue folder. initPatcher
// asks the app for its patch list with the catalogue, fetches the listed files into the patch
// folder, then reports completion; showEvents shows the folder's events once per run.
#include "Classes/bridge/HostEntryPoints.h"
#include "engine/base/Log.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/HostState.h"
#include "host/desktop/Md5.h"

#include <sys/stat.h>

namespace desktop_host {

using bridge::HostValue;

namespace {

constexpr const char* kPatcher = "MoxGamePatcher";

std::string patchPath(const DesktopHost::State& s, const std::string& url) {
    return url.empty() ? std::string() : joinPath(s.patchDir, localNameForUrl(url));
}

bool isFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void completeRun(DesktopHost::State& s) {
    s.patcherRunning = false;
    s.patchComplete = true;
    bridge::entry::MoxGamePatcher_onPatchComplete();
}

// Completion waits for the run's configured length (a slow network), then comes on a frame.
void queueCompletion(DesktopHost::State& s) {
    DesktopHost::State* state = &s;
    s.queueCallback(
        kPatcher, "onPatchComplete", {}, [state] { completeRun(*state); }, s.patchDueAt);
}

// Starts fetching the files of the app's patch list (a JSON array of objects with "url") that
// are not in the patch folder yet; a list that does not parse fetches nothing.
void fetchPatchList(DesktopHost::State& s, const std::string& list) {
    s.patchPending.clear();
    s.patchDone = 0;
    s.patchTotal = 0;
    Json::Value items;
    std::string why;
    if (list.empty() || !parseJson(list, &items, &why) || !items.isArray()) {
        if (!list.empty() && list != "[]")
            ENGINE_LOGE(kPatcher, "the patch list is not a JSON array: nothing fetched");
        return;
    }
    for (const auto& item : items) {
        if (!item.isObject() || !item["url"].isString()) continue;
        const std::string url = item["url"].asString();
        if (url.empty() || s.patchPending.count(url) || isFile(patchPath(s, url))) continue;
        const std::string fetch = fetchUrlFor(s, url, &why);
        if (fetch.empty()) {
            ENGINE_LOGE(kPatcher, "patch file not fetched: %s", why.c_str());
            continue;
        }
        if (s.networkState == 1) {
            ENGINE_LOGE(kPatcher, "patch file %s not fetched: no network connection", url.c_str());
            continue;
        }
        // One still running from an earlier run reports its end to this one.
        downloaderOf(s).start({patchKey(url), fetch, patchPath(s, url), -1});
        s.patchPending.insert(url);
    }
    s.patchTotal = static_cast<int>(s.patchPending.size());
}

void startRun(DesktopHost::State& s, const std::string& cmsId, const std::string& marketId) {
    s.patcherRunning = true;
    s.patchDueAt = s.now() + s.config.patchSeconds;
    s.eventsShown = false;
    s.listConfig.clear();
    const std::string& folder =
        s.config.catalogueDir.empty() ? s.config.contentDir : s.config.catalogueDir;
    if (folder.empty()) {
        ENGINE_LOGI(kPatcher, "no catalogue folder: the run completes without a catalogue");
    } else {
        const std::string path = joinPath(folder, "catalogue.json");
        if (!readWholeFile(path, &s.listConfig)) {
            ENGINE_LOGE(kPatcher, "catalogue %s cannot be read: the run completes without it",
                        path.c_str());
            s.listConfig.clear();
        }
    }
    ENGINE_LOGI(kPatcher, "patch run for cms id \"%s\", market \"%s\"", cmsId.c_str(),
                marketId.c_str());
    DesktopHost::State* state = &s;
    // The question comes on the next frame, as the Android patcher asks after its download;
    // completion follows at once when nothing is to be fetched, else after the last file.
    s.queueCallback(kPatcher, "onCheckToBeUpdatedFile", {HostValue::ofText(s.listConfig)}, [state] {
        const std::string list =
            bridge::entry::MoxGamePatcher_onCheckToBeUpdatedFile(state->listConfig);
        state->record("callback", kPatcher, "onCheckToBeUpdatedFile.answer", {},
                      HostValue::ofText(list));
        fetchPatchList(*state, list);
        if (!state->patchPending.empty()) return;
        if (state->now() >= state->patchDueAt) {
            state->record("callback", kPatcher, "onPatchComplete", {}, HostValue::none());
            completeRun(*state);
        } else {
            queueCompletion(*state);
        }
    });
}

void showEvents(DesktopHost::State& s) {
    if (s.eventsShown) {
        ENGINE_LOGI(kPatcher, "showEvents: this run's events were already shown");
        return;
    }
    s.eventsShown = true;
    std::string events;
    if (!s.config.catalogueDir.empty()) {
        readWholeFile(joinPath(s.config.catalogueDir, "events.txt"), &events);
    }
    DesktopHost::State* state = &s;
    auto closed = [state](bool shown) {
        state->queueCallback(kPatcher, "onEventPopupClosed", {HostValue::ofBool(shown)},
                             [shown] { bridge::entry::MoxGamePatcher_onEventPopupClosed(shown); });
    };
    if (events.empty()) {
        closed(false);
        return;
    }
    ShownBox box;
    box.owner = ShownBox::Owner::Host;
    box.title = "Events";
    box.message = events;
    box.buttons = {"Close"};
    s.showBox(std::move(box), [closed](int, const std::string&) { closed(true); });
}

}  // namespace

void patchFileEnded(DesktopHost::State& s, const std::string& url, int32_t downloadState) {
    if (!s.patchPending.erase(url)) return;
    if (downloadState != kDownloadComplete) {
        ENGINE_LOGE(kPatcher, "patch file %s was not fetched (state %d)", url.c_str(),
                    downloadState);
    }
    ++s.patchDone;
    const int32_t done = s.patchDone, total = s.patchTotal;
    s.queueCallback(
        kPatcher, "onNotiDownloadStatus", {HostValue::ofInt(done), HostValue::ofInt(total)},
        [done, total] { bridge::entry::MoxGamePatcher_onNotiDownloadStatus(done, total); });
    if (s.patchPending.empty()) queueCompletion(s);
}

void addPatcherMethods(MethodTable& t) {
    const std::string c = std::string(kPatcher) + ".";
    t[c + "initPatcher"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        startRun(s, a[0].text(), a[1].text());
        return HostValue::none();
    };
    t[c + "getListConfig"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        return HostValue::ofText(s.listConfig);
    };
    t[c + "showEvents"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        showEvents(s);
        return HostValue::none();
    };
    // A listed file once fetched; empty before (or when its fetch failed).
    t[c + "getPatchFilePath"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const std::string path = patchPath(s, a[0].text());
        return HostValue::ofText(isFile(path) ? path : std::string());
    };
    t[c + "isPatchFileExist"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        return HostValue::ofBool(isFile(patchPath(s, a[0].text())));
    };
    t[c + "calcMD5"] = [](DesktopHost::State&, const bridge::HostArgs& a) {
        return HostValue::ofText(fileMd5(a[0].text()));
    };
    t[c + "getTextDataFromUrl"] = [](DesktopHost::State&, const bridge::HostArgs& a) {
        ENGINE_LOGD(kPatcher, "getTextDataFromUrl(%s): no network on this host",
                    a[0].text().c_str());
        return HostValue::ofText("");
    };
    t[c + "setStartWithoutVersionInfo"] = [](DesktopHost::State&, const bridge::HostArgs&) {
        return HostValue::none();
    };
}

}  // namespace desktop_host
