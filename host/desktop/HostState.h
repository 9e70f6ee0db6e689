// The desktop host's inner state, shared by the files that implement its services; not part of
// the interface the programs use.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/Permissions.h"
#include "host/desktop/ContentServer.h"
#include "host/desktop/DesktopHost.h"
#include "host/desktop/Downloader.h"
#include "host/desktop/PropertyStore.h"

namespace desktop_host {

// A box on screen with what answering it does.
struct OpenBox {
    ShownBox box;
    // Runs with the button index and the typed text; set for host-owned boxes.
    std::function<void(int, const std::string&)> onAnswer;
    // The text typed so far into an input box in the window.
    std::string typed;
    // The permission question the box asks (its serial), 0 for other boxes.
    int question = 0;
};

// A short text shown over the app until `until` on the host clock.
struct TimedText {
    std::string text;
    double until = 0.0;
    // Toasts sit at the bottom, notices at the top.
    bool toast = true;
};

// A callback waiting for update(): recorded under its entry point's name when delivered.
struct QueuedCallback {
    std::string hostClass;
    std::string method;
    bridge::HostArgs args;
    std::function<void()> deliver;
    // Not before this time on the host clock (0: the next frame).
    double due = 0.0;
};

// The overlay's node tree and hit areas (Overlay.cpp).
struct OverlayCache;

class VideoPlayer;
class CameraService;

struct PendingQuestion {
    PendingPermission what;
    engine::PermissionRequest request;
    int serial = 0;
};

struct DesktopHost::State {
    State(HostConfig cfg, Clock* c);

    HostConfig config;
    Clock* clock;
    double startTime = 0.0;
    std::string analyticsPath;
    std::string callsPath;
    std::unique_ptr<PropertyStore> properties;

    bool installed = false;
    bridge::HostChannel* previousChannel = nullptr;
    std::unique_ptr<engine::PermissionBackend> permissionBackend;

    std::vector<HostRecord> records;
    size_t recordLimit = 0;
    std::function<void(const HostRecord&)> observer;

    std::deque<QueuedCallback> callbacks;
    std::vector<OpenBox> boxes;
    // Mirror of boxes for openBoxes().
    std::vector<ShownBox> shownBoxes;
    std::vector<std::string> shownTexts;
    std::vector<TimedText> timedTexts;
    std::vector<std::string> pendingButtons;
    std::shared_ptr<OverlayCache> overlay;

    std::vector<std::pair<std::string, std::string>> pendingLogArgs;
    std::vector<AnalyticsEvent> analytics;
    std::vector<HostMessage> messages;
    std::deque<PendingQuestion> questions;
    int lastQuestion = 0;

    int networkState = 2;
    std::string deviceId;
    std::string clipboard;
    std::function<void(const std::string&)> clipboardHandler;
    bool terminateRequested = false;

    // The movie player, made at its first call.
    std::shared_ptr<VideoPlayer> videoPlayer;
    // Whether the director draws the host's layer under the scene (the movie, the camera
    // preview), set at the first use of either.
    bool underlayInstalled = false;
    // The camera, made at its first call.
    std::shared_ptr<CameraService> camera;
    std::vector<ShareRecord> shares;
    std::string sharesPath;

    // Patcher life cycle.
    bool patcherRunning = false;
    bool patchComplete = false;
    bool eventsShown = false;
    std::string listConfig;
    // Patch files still being fetched in this run, and the run's count of files.
    std::set<std::string> patchPending;
    // The run does not complete before this time on the host clock (patchSeconds).
    double patchDueAt = 0.0;
    int patchTotal = 0;
    int patchDone = 0;

    // Downloads (ContentMethods.cpp). The server outlives the downloader that may be reading
    // from it.
    std::unique_ptr<ContentServer> contentServer;
    std::unique_ptr<Downloader> downloader;
    std::string downloadDir;
    std::string patchDir;
    // Where urls of the content origin are fetched from; empty when nothing serves them.
    std::string contentBase;

    // Seconds on the host clock since the host started.
    double hostTime() const { return clock->now() - startTime; }
    double now() const { return clock->now(); }

    void record(const std::string& direction, const std::string& hostClass,
                const std::string& method, const bridge::HostArgs& args,
                const bridge::HostValue& result);
    // Delivered by the next update() at or after `due` (seconds since 1970 on the host clock);
    // callbacks keep their order.
    void queueCallback(const std::string& hostClass, const std::string& method,
                       bridge::HostArgs args, std::function<void()> deliver, double due = 0.0);
    // Shows a box; returns its position.
    void showBox(ShownBox box, std::function<void(int, const std::string&)> onAnswer);
    void syncBoxes();
    void showText(const std::string& text, bool toast);
    void sendMessage(const std::string& name, const std::string& data);
    std::string localText(double t) const;
};

// One host method as the desktop host answers it.
using MethodHandler =
    std::function<bridge::HostValue(DesktopHost::State&, const bridge::HostArgs&)>;
// "Class.method" to its handler.
using MethodTable = std::map<std::string, MethodHandler>;

// Each service file adds the methods of its classes.
void addPropertyMethods(MethodTable& table);
void addUtilsMethods(MethodTable& table);
void addWebLogMethods(MethodTable& table);
void addMsgBoxMethods(MethodTable& table);
void addClientProxyMethods(MethodTable& table);
void addAppLaunchMethods(MethodTable& table);
void addLocalPushMethods(MethodTable& table);
void addPatcherMethods(MethodTable& table);
void addMediaMethods(MethodTable& table);
void addContentMethods(MethodTable& table);
void addCameraMethods(MethodTable& table);
void addShareMethods(MethodTable& table);

// Gives the director the host's underlay (movie, then camera preview) once the host is
// installed; every later call does nothing.
void installUnderlay(DesktopHost::State& state);
// The camera preview under the scene (CameraMethods.cpp).
void drawCameraLayer(DesktopHost::State& state, engine::Renderer& renderer);
// Once per frame before the queued callbacks go out: the reports of photos written and due.
void updateCamera(DesktopHost::State& state);
// Ends the camera's webcam thread and drops its picture (at the host's end).
void stopCamera(DesktopHost::State& state);

// Starts the content server as configured and makes the download folders (at the host's start).
void startContent(DesktopHost::State& state);
// The downloader, whose worker thread starts with the first download.
Downloader& downloaderOf(DesktopHost::State& state);
// Ends every transfer and stops the server (before the rest of the state goes).
void stopContent(DesktopHost::State& state);
// Hands the downloader's reports to the app (and the patcher) as callbacks of this frame.
void collectDownloadReports(DesktopHost::State& state);
// The address a url is fetched from: the content origin mapped to the content server, other
// http(s) urls as they are; empty (why says why) for a url the host does not fetch.
std::string fetchUrlFor(const DesktopHost::State& state, const std::string& url, std::string* why);
// A patch file's end (any end state): counts it and completes the run after the last one.
void patchFileEnded(DesktopHost::State& state, const std::string& url, int32_t downloadState);
// Download keys: the content proxy's and the patcher's downloads of the same url are apart.
std::string contentKey(const std::string& url);
std::string patchKey(const std::string& url);

// Local notifications whose time the clock has passed are shown and dropped.
void fireDueLocalPushes(DesktopHost::State& state);
// The engine's permission requests, answered by the configuration or held open.
std::unique_ptr<engine::PermissionBackend> makePermissionBackend(DesktopHost::State& state);
// Answers one question by the configuration, or holds it open with a box (PermissionMode::Ask).
void askQuestion(DesktopHost::State& state, PendingQuestion question);
// Answers one question (held or not); a held one's box goes away.
void answerQuestion(DesktopHost::State& state, const PendingQuestion& question, bool granted);

// How long toasts and notices stay, in seconds on the host clock.
constexpr double kToastSeconds = 2.5;
constexpr double kNoticeSeconds = 4.0;

}  // namespace desktop_host
