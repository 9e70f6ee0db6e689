// The desktop host: the Android side's services made real on Linux behind the bridge's host
// channel, shared by the desktop program (a window) and the simulator (headless, scripted).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Classes/bridge/HostChannel.h"

namespace engine {
class Renderer;
}

namespace desktop_host {

class ContentServer;

// Seconds since 1970: the one clock every time answer of the host comes from.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

// The wall clock, for the window.
class SystemClock : public Clock {
public:
    double now() const override;
};

// The wall clock's pace from a chosen start: the window with a configured clock start.
class ShiftedClock : public Clock {
public:
    explicit ShiftedClock(double start);
    double now() const override;

private:
    double offset_;
};

// A clock that moves only when told, for the simulator and tests.
class SimulatedClock : public Clock {
public:
    explicit SimulatedClock(double start) : now_(start) {}
    double now() const override { return now_; }
    void advance(double seconds) {
        if (seconds > 0.0) now_ += seconds;
    }

private:
    double now_;
};

// Another app the device has: found by its package name or by one of its url schemes.
struct InstalledApp {
    std::string packageName;
    std::vector<std::string> urlSchemes;
};

// How the host answers permission questions ("check_permission" and the engine's requests).
enum class PermissionMode {
    Grant,
    Deny,
    // Held open until answerPermission (a person's key, a script step).
    Ask,
};

// Where the camera's pictures come from.
enum class CameraMode {
    // A webcam when one opens, else the generated picture (the window's default).
    Auto,
    // The generated moving scene, driven by the host clock (the simulator's and tests' default).
    Generated,
    // The configured Video4Linux device; the generated picture, with a notice, when it fails.
    Webcam,
    // A device without a camera: nothing is shown and every capture fails.
    None,
};

// What the host is told about its device and user; read from a configuration file and flags
// (docs/desktop-host.md lists every key and flag).
struct HostConfig {
    // The environment settings handed to the app at start.
    std::string settingsJson;
    // Device languages, preferred first ("ko-KR", "en-US").
    std::vector<std::string> languages;
    // The screen in pixels (landscape).
    int screenWidth = 1366;
    int screenHeight = 768;
    // 1 no connection, 2 Wi-Fi, 3 mobile data.
    int networkState = 2;
    std::vector<InstalledApp> installedApps;
    // The data of the host's "check_permission" answer, and whether the engine's permission
    // requests are granted.
    std::string permissionAnswer = "SUCCESS_ALL";
    bool grantPermissions = true;
    // Ask holds both kinds open; otherwise grantPermissions decides (Deny sets it false).
    PermissionMode permissionMode = PermissionMode::Grant;
    // The "check_permission" answer data when permissions are refused.
    std::string permissionDeniedAnswer = "DENIED";
    // Per kind of the engine's requests ("camera", "storage"): overrides permissionMode for
    // that kind only; "check_permission" keeps following permissionMode.
    std::map<std::string, PermissionMode> permissionKinds;
    // Where the properties file, downloads and the host's files live; tests always set it.
    std::string writableDir;
    // Where the host writes analytics.jsonl and host-calls.jsonl; empty: the writable folder.
    std::string logDir;
    // The photo album; empty: "album" in the writable folder.
    std::string albumDir;
    // What registerToPhotoAlbum reports: 0 registered (the photo is copied), 1 access denied,
    // 2 failed.
    int albumResult = 0;
    // Where shares are recorded, one folder per share; empty: "outbox" in the writable folder.
    std::string outboxDir;
    CameraMode camera = CameraMode::Generated;
    // The webcam for CameraMode::Webcam and Auto.
    std::string cameraDevice = "/dev/video0";
    // The patcher's catalogue folder; empty: the content folder's catalogue, if any.
    std::string catalogueDir;
    // How long a patch run takes on the host's clock before it completes (a slow network).
    int patchSeconds = 0;
    // The folder the content server serves; empty: no server of our own.
    std::string contentDir;
    // Whether the host starts the content server for contentDir.
    bool serveContent = true;
    // Where urls of contentOrigin go when the host serves nothing itself ("http://HOST:PORT/").
    std::string contentServerUrl;
    // The fixed origin of the catalogue's and the more-apps documents' urls; the host maps it
    // to the content server, so urls and local names stay the same from run to run.
    std::string contentOrigin = "http://content.numbaroo.test/";
    // The content server's bytes per second per response; 0: no limit.
    int64_t bandwidth = 0;
    // Where downloads go; empty: "downloads" in the writable folder.
    std::string downloadDir;
    // Most bytes the download folder may hold (getFreeSpace answers within it); 0: no quota.
    int64_t freeSpaceQuota = 0;
    // Seconds without data after which a download is a network error.
    double downloadTimeout = 30.0;
    // Seconds since 1970 at start; 0: now.
    double clockStart = 0.0;
    // IANA time zone of the local-time texts ("Asia/Seoul"); empty: the system's.
    std::string timeZone;
    std::string country;
    std::string osVersion;
    std::string appVersion;
    // Movies play their sound through SDL's output and follow its clock (the window); without,
    // frames follow the host clock and each frame waits for its picture (the simulator).
    bool movieSound = false;

    // Reads a configuration file over the current values; false (error says why) leaves the
    // values as they were.
    bool loadFile(const std::string& path, std::string* error);
    // Applies the host flag at argv[index] ("--writable DIR", "--screen 2960x1440", ...):
    // answers how many arguments it took, 0 when argv[index] is not a host flag, -1 when its
    // value is bad (error says why).
    int applyFlag(int argc, char** argv, int index, std::string* error);
    // The host flags, one per line, for usage texts.
    static std::string flagsUsage();
};

// A box the host shows and waits on.
struct ShownBox {
    // Who waits for the answer: the app's message box, the hosted edition's packed box (answered
    // with the host message "msgboxfororbeoresult"), or the host's own pages.
    enum class Owner { App, Orbeo, Host };
    Owner owner = Owner::App;
    int32_t sequenceId = 0;
    int32_t userId = 0;
    // 0 message box, 1 input box.
    int type = 0;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
};

// One line of analytics.jsonl: an event with its parameter pairs in the order they were added.
struct AnalyticsEvent {
    double time = 0.0;
    std::string event;
    std::vector<std::pair<std::string, std::string>> params;
};

// A host message the app sent ("toast", "initstats" ...).
struct HostMessage {
    double time = 0.0;
    std::string name;
    std::string data;
};

// A local notification the app scheduled; fireTime is the fourteen-digit local time.
struct LocalPush {
    std::string key;
    std::string fireTime;
    std::string message;
    int32_t number = 0;
    std::string extra;
};

// A question the host holds open in PermissionMode::Ask.
struct PendingPermission {
    // "check_permission" for the host message, "camera" or "storage" for an engine request.
    std::string what;
    int32_t requestId = 0;
};

// One share the app asked for (ShareHelper.shareImage).
struct ShareRecord {
    double time = 0.0;
    int32_t target = 0;
    // "Facebook", "Twitter", ... "Other" (target 6); "" for a number outside 0 to 6.
    std::string targetName;
    std::string text;
    // The image the app named, and its copy in the outbox entry (empty when not shared).
    std::string sourcePath;
    std::string imagePath;
    // The outbox entry's folder, empty when nothing was recorded.
    std::string entryDir;
    // What onShareImageResult reported: 0 shared, 1 the target's app is not installed, 2 failed.
    int32_t result = 0;
};

// The camera preview as the host shows it, for tests.
struct CameraPreview {
    // Between startCamera and endCamera.
    bool running = false;
    // Front camera: the preview and the photos are turned left to right.
    bool mirrored = false;
    // The webcam feeds it (else the generated scene, or nothing with CameraMode::None).
    bool webcam = false;
    // The rectangle of initCamera, fractions of the screen from its top left.
    float left = 0.f, top = 0.f, width = 1.f, height = 1.f;
};

// The keys an open box understands (see key()).
enum class HostKey {
    Enter,
    Escape,
    Backspace,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9
};

// One line of host-calls.jsonl.
struct HostRecord {
    // Seconds on the host clock since the host started.
    double time = 0.0;
    // "call": the app called the host; "callback": the host called into the app.
    std::string direction;
    std::string hostClass;
    std::string method;
    bridge::HostArgs args;
    // The answer of a call (none() for void, and for callbacks).
    bridge::HostValue result;
};

class DesktopHost : public bridge::HostChannel {
public:
    // clock must outlive the host.
    DesktopHost(HostConfig config, Clock* clock);
    ~DesktopHost() override;
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // Becomes the bridge's host channel and the engine's permission backend; the destructor
    // gives both back.
    void install();

    std::optional<bridge::HostValue> callStatic(const char* hostClass, const char* method,
                                                const char* signature,
                                                const bridge::HostArgs& args) override;

    // Once per frame on the engine thread: delivers what has come due (player reports,
    // notifications whose time the clock passed, expired toasts).
    void update();

    // Draws the host's own layer (boxes, toasts, notices) over the frame just drawn.
    void drawOverlay(engine::Renderer& renderer, int pixelWidth, int pixelHeight);
    // Input for that layer in screen pixels (phase 0 down, 1 moved, 2 up, 3 cancelled); true
    // when the host took it (an open box takes every touch).
    bool touch(int phase, float x, float y);
    // Keys for an open box: Enter answers its first button, Escape its last, digits 1-9 the
    // button of that number; true when taken.
    bool key(HostKey key);
    // The same from a character: '\r' or '\n' Enter, 27 Escape, '\b' or 127 Backspace, '1'-'9'
    // (or 1-9) the digits. With a box open every key is the box's (true).
    bool key(int digitOrKey);
    // Text typed into an open input box (the window's text input); true when a box is open.
    bool typeText(const std::string& utf8);

    // What a person sees, for the simulator and tests.
    const std::vector<ShownBox>& openBoxes() const;
    // Answers the top box with a button index (and text for an input box); false without one.
    bool answerBox(int buttonIndex, const std::string& text = std::string());
    // Every text the host has shown (toasts, notices, boxes), in order.
    const std::vector<std::string>& shownTexts() const;

    // A named message from the host ("exit", "check_permission" ...), through the bridge on
    // the next update().
    void sendMessageToApp(const std::string& name, const std::string& data);
    // The host's "exit" message (the window's key, a script step).
    void sendExit();
    // 1 none, 2 Wi-Fi, 3 mobile data; false (and a log line) for another value.
    bool setNetworkState(int state);
    int networkState() const;
    // A notice at the top of the screen for a few seconds (the host's own news).
    void showNotice(const std::string& text);

    // Questions held open in PermissionMode::Ask, oldest first.
    std::vector<PendingPermission> pendingPermissions() const;
    // Answers the oldest; false when none is open.
    bool answerPermission(bool granted);
    // Answers the oldest question of that kind ("check_permission", "camera", "storage").
    bool answerPermission(const std::string& what, bool granted);

    // Every share the app asked for, in order.
    const std::vector<ShareRecord>& shares() const;
    CameraPreview cameraPreview() const;

    // Every analytics event and host message the app sent, in order.
    const std::vector<AnalyticsEvent>& analytics() const;
    const std::vector<HostMessage>& messagesFromApp() const;
    // The notifications still scheduled, by key.
    std::vector<LocalPush> localPushes() const;
    // The text "copydeviceid" put on the clipboard; the handler (the window's clipboard) gets it
    // too.
    const std::string& clipboard() const;
    void setClipboardHandler(std::function<void(const std::string&)> handler);
    // Whether the app called MoxGameUtils.terminateApp.
    bool terminateRequested() const;

    // The property store as the app sees it.
    std::optional<bridge::HostValue> property(const std::string& key) const;
    void setProperty(const std::string& key, const bridge::HostValue& value);

    const std::vector<HostRecord>& records() const;
    // Keeps only the latest records in memory once there are more than twice limit (the oldest
    // are dropped in one go; host-calls.jsonl keeps everything): for long window sessions.
    // 0, the default, keeps all, as scripts that count records need.
    void setRecordLimit(size_t limit);
    // Called for every record as it is made.
    void setRecordObserver(std::function<void(const HostRecord&)> observer);

    const HostConfig& config() const;
    Clock* clock() const;
    // The running content server (faults for tests), or null.
    ContentServer* contentServer() const;

    // The implementation's own state (host/desktop/HostState.h).
    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace desktop_host
