// MoxGamePatcher on the desktop: the patch run over the configured catalogue folder. initPatcher
// asks the app for its patch list with the catalogue, then reports completion; showEvents shows
// the folder's events once per run.
#include "Classes/bridge/HostEntryPoints.h"
#include "engine/base/Log.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/HostState.h"

namespace desktop_host {

using bridge::HostValue;

namespace {

constexpr const char* kPatcher = "MoxGamePatcher";

void startRun(DesktopHost::State& s, const std::string& cmsId, const std::string& marketId) {
    s.patcherRunning = true;
    s.eventsShown = false;
    s.listConfig.clear();
    if (s.config.catalogueDir.empty()) {
        ENGINE_LOGI(kPatcher, "no catalogue folder: the run completes without a catalogue");
    } else {
        const std::string path = joinPath(s.config.catalogueDir, "catalogue.json");
        if (!readWholeFile(path, &s.listConfig)) {
            ENGINE_LOGE(kPatcher, "catalogue %s cannot be read: the run completes without it",
                        path.c_str());
            s.listConfig.clear();
        }
    }
    ENGINE_LOGI(kPatcher, "patch run for cms id \"%s\", market \"%s\"", cmsId.c_str(),
                marketId.c_str());
    DesktopHost::State* state = &s;
    // Both steps come on the next frame, as the Android patcher answers after its download.
    s.queueCallback(kPatcher, "onCheckToBeUpdatedFile", {HostValue::ofText(s.listConfig)}, [state] {
        const std::string list =
            bridge::entry::MoxGamePatcher_onCheckToBeUpdatedFile(state->listConfig);
        state->record("callback", kPatcher, "onCheckToBeUpdatedFile.answer", {},
                      HostValue::ofText(list));
    });
    s.queueCallback(
        kPatcher, "onPatchComplete", {},
        [state] {
            state->patcherRunning = false;
            state->patchComplete = true;
            bridge::entry::MoxGamePatcher_onPatchComplete();
        },
        s.now() + s.config.patchSeconds);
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
    // The listed files are fetched by the catalogue work; until then none is on the device.
    t[c + "getPatchFilePath"] = [](DesktopHost::State&, const bridge::HostArgs& a) {
        ENGINE_LOGD(kPatcher, "getPatchFilePath(%s): no fetched files yet", a[0].text().c_str());
        return HostValue::ofText("");
    };
    t[c + "isPatchFileExist"] = [](DesktopHost::State&, const bridge::HostArgs&) {
        return HostValue::ofBool(false);
    };
    t[c + "calcMD5"] = [](DesktopHost::State&, const bridge::HostArgs& a) {
        ENGINE_LOGD(kPatcher, "calcMD5(%s): not on this host", a[0].text().c_str());
        return HostValue::ofText("");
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
