// The desktop host's core: the channel that checks every call against the host's method table
// and hands it to its service, the records, and the callback queue update() delivers.
#include "host/desktop/DesktopHost.h"

#include "Classes/bridge/HostEntryPoints.h"
#include "Classes/bridge/HostMethods.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"
#include "host/desktop/HostFiles.h"
#include "host/desktop/HostState.h"
#include "host/desktop/LocalTime.h"
#include "host/desktop/VideoPlayerMethods.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace desktop_host {

using bridge::HostValue;

namespace {

constexpr const char* kTag = "DesktopHost";

// Built once, on first use, and never freed, so it stays valid even while static objects are torn
// down at exit. callStatic looks entries up under "Class.method". The signature is not part of
// that key, so two overloads of one name would reach the same entry.
const MethodTable& methodTable() {
    static const MethodTable* table = [] {
        auto* t = new MethodTable();
        addPropertyMethods(*t);
        addUtilsMethods(*t);
        addWebLogMethods(*t);
        addMsgBoxMethods(*t);
        addClientProxyMethods(*t);
        addAppLaunchMethods(*t);
        addLocalPushMethods(*t);
        addPatcherMethods(*t);
        addMediaMethods(*t);
        addContentMethods(*t);
        addCameraMethods(*t);
        addShareMethods(*t);
        return t;
    }();
    return *table;
}

Json::Value argsJson(const bridge::HostArgs& args) {
    Json::Value list(Json::arrayValue);
    for (const auto& arg : args)
        list.append(hostValueJson(arg));
    return list;
}

// The device id: made once from the system's random source and kept in the writable folder.
std::string loadOrMakeDeviceId(const std::string& writableDir) {
    // The file holds the id and a line end, 37 bytes as written below. Trimming the end gives back
    // 36 characters, and any other length counts as broken and is replaced.
    const std::string path = joinPath(writableDir, "device-id");
    std::string id;
    if (readWholeFile(path, &id)) {
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
            id.pop_back();
        if (id.size() == 36) return id;
        ENGINE_LOGE(kTag, "device id file %s is broken: making a new id", path.c_str());
    }
    std::random_device random;
    char buf[40];
    // Four 32-bit draws fill the 32 hex digits. With b = 0x1234abcd the second and third groups
    // are 1234 and 4bcd, as b's digit between them gives way to the version 4. The fourth group
    // keeps 14 bits of c and sets the top bit, so 0xffff becomes bfff. With four dashes that makes
    // 36 characters, and buf has room for the ending zero.
    const uint32_t a = random(), b = random(), c = random(), d = random();
    // Version 4 UUID layout, so the id looks like an Android one.
    std::snprintf(buf, sizeof buf, "%08x-%04x-4%03x-%04x-%04x%08x", a, b >> 16, b & 0xfff,
                  (c >> 16 & 0x3fff) | 0x8000, c & 0xffff, d);
    id = buf;
    writeFileAtomically(path, id + "\n");
    return id;
}

}  // namespace

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Only the distance from the wall clock is kept. Starting at 1000 when the wall clock says 5000
// gives -4000, so ten seconds later now() answers 5010 - 4000 = 1010. A change of the system's
// time moves this clock by the same amount.
ShiftedClock::ShiftedClock(double start) : offset_(start - SystemClock().now()) {}

double ShiftedClock::now() const {
    return SystemClock().now() + offset_;
}

// May be called again and again, since the flag lets one call through. A call before install()
// leaves the flag unset, so a later one can still succeed.
void installUnderlay(DesktopHost::State& s) {
    // Only an installed host draws into the app's frames; the director is up by the first use.
    if (!s.installed || s.underlayInstalled) return;
    s.underlayInstalled = true;
    // The director keeps this raw pointer inside the lambda, so the destructor has to remove the
    // underlay before the state goes away.
    DesktopHost::State* state = &s;
    engine::Director::getInstance()->setUnderlay([state](engine::Renderer& renderer) {
        // The camera is drawn second and so lies over the video where both show.
        drawVideoLayer(*state, renderer);
        drawCameraLayer(*state, renderer);
    });
}

DesktopHost::State::State(HostConfig cfg, Clock* c) : config(std::move(cfg)), clock(c) {}

// Single entry for both directions: callStatic records a call once it has been answered, update()
// records a callback just before delivering it. Each record goes to memory, to the calls file if
// there is one, and to the observer.
void DesktopHost::State::record(const std::string& direction, const std::string& hostClass,
                                const std::string& method, const bridge::HostArgs& args,
                                const HostValue& result) {
    HostRecord r;
    r.time = hostTime();
    r.direction = direction;
    r.hostClass = hostClass;
    r.method = method;
    r.args = args;
    r.result = result;
    // Trimming in blocks spares moving the whole vector for each new record. With a limit of 100,
    // the record that finds 200 stored drops the oldest 100 and becomes number 101.
    if (recordLimit > 0 && records.size() >= 2 * recordLimit) {
        records.erase(records.begin(),
                      records.begin() + static_cast<std::ptrdiff_t>(records.size() - recordLimit));
    }
    records.push_back(r);
    if (!callsPath.empty()) {
        Json::Value line(Json::objectValue);
        line["time"] = r.time;
        line["direction"] = direction;
        line["class"] = hostClass;
        line["method"] = method;
        line["args"] = argsJson(args);
        line["result"] = hostValueJson(result);
        appendLine(callsPath, compactJson(line));
    }
    // The observer gets a reference into the vector, which the next record may move, so it must
    // copy what it wants to keep.
    if (observer) observer(records.back());
}

// Nothing is called here. update() runs deliver once the host clock has reached due and the
// entries ahead have gone; the class, method and args serve the record and must match what deliver
// really passes.
void DesktopHost::State::queueCallback(const std::string& hostClass, const std::string& method,
                                       bridge::HostArgs args, std::function<void()> deliver,
                                       double due) {
    callbacks.push_back({hostClass, method, std::move(args), std::move(deliver), due});
}

// shownBoxes is a plain copy of the open boxes without their answer handlers, kept so openBoxes()
// can return a reference. Adding or removing a box must be followed by this call, or callers see
// the old list.
void DesktopHost::State::syncBoxes() {
    shownBoxes.clear();
    for (const auto& open : boxes)
        shownBoxes.push_back(open.box);
}

void DesktopHost::State::showBox(ShownBox box,
                                 std::function<void(int, const std::string&)> onAnswer) {
    // Title "Update" and message "Ready" are logged as "Update: Ready"; if one is empty the other
    // stands alone. The text is built first because box is moved from below.
    std::string text = box.title;
    if (!box.message.empty()) text += (text.empty() ? "" : ": ") + box.message;
    shownTexts.push_back(text);
    ENGINE_LOGI(kTag, "box shown: %s", text.c_str());
    boxes.push_back({std::move(box), std::move(onAnswer), std::string()});
    syncBoxes();
}

void DesktopHost::State::showText(const std::string& text, bool toast) {
    // shownTexts is the lasting history, while the entry in timedTexts is removed by update() once
    // its end time is reached.
    shownTexts.push_back(text);
    ENGINE_LOGI(kTag, "%s: %s", toast ? "toast" : "notice", text.c_str());
    timedTexts.push_back({text, now() + (toast ? kToastSeconds : kNoticeSeconds), toast});
}

void DesktopHost::State::sendMessage(const std::string& name, const std::string& data) {
    // The lambda holds its own copies of name and data, since the caller's strings may be gone by
    // the time update() delivers.
    queueCallback("HostClientProxy", "nativeSendMessageToClient",
                  {HostValue::ofText(name), HostValue::ofText(data)}, [name, data] {
                      bridge::entry::HostClientProxy_nativeSendMessageToClient(name, data);
                  });
}

std::string DesktopHost::State::localText(double t) const {
    return localTimeText(t, config.timeZone);
}

DesktopHost::DesktopHost(HostConfig config, Clock* clock)
    : state_(std::make_unique<State>(std::move(config), clock)) {
    State& s = *state_;
    s.startTime = clock->now();
    // Settled before everything else, because the album, the outbox, the properties file and the
    // device id take their places from it. The result is written back, so config() shows the
    // folder really used.
    if (s.config.writableDir.empty()) {
        s.config.writableDir = engine::FileUtils::getInstance()->getWritablePath();
    }
    if (!makeFolders(s.config.writableDir)) {
        ENGINE_LOGE(kTag, "writable folder %s cannot be made: nothing will be kept",
                    s.config.writableDir.c_str());
    }
    const std::string logDir = s.config.logDir.empty() ? s.config.writableDir : s.config.logDir;
    if (!s.config.logDir.empty() && !makeFolders(logDir)) {
        ENGINE_LOGE(kTag, "log folder %s cannot be made", logDir.c_str());
    }
    s.analyticsPath = joinPath(logDir, "analytics.jsonl");
    // Calls are written to disk only when a log folder was configured. Otherwise the path stays
    // empty and record() skips the file, while analytics still go to the writable folder.
    if (!s.config.logDir.empty()) s.callsPath = joinPath(logDir, "host-calls.jsonl");
    s.sharesPath = joinPath(logDir, "shares.jsonl");
    if (s.config.albumDir.empty()) s.config.albumDir = joinPath(s.config.writableDir, "album");
    if (s.config.outboxDir.empty()) s.config.outboxDir = joinPath(s.config.writableDir, "outbox");
    s.properties =
        std::make_unique<PropertyStore>(joinPath(s.config.writableDir, "properties.json"));
    // A working copy: setNetworkState changes this one and leaves the configuration as it was
    // given.
    s.networkState = s.config.networkState;
    s.deviceId = loadOrMakeDeviceId(s.config.writableDir);
    startContent(s);
}

DesktopHost::~DesktopHost() {
    State& s = *state_;
    stopCamera(s);
    stopContent(s);
    if (s.installed) {
        // The channel is given back only while this host still holds it; a channel set later by
        // someone else is left alone. If the remembered one is this host itself, null is set
        // instead, so the bridge never keeps a pointer to a destroyed host.
        if (bridge::hostChannel() == this)
            bridge::setHostChannel(s.previousChannel == this ? nullptr : s.previousChannel);
        // The state owns the backend and is destroyed after this body, so the engine has to let go
        // of it here.
        engine::Permissions::getInstance()->setBackend(nullptr);
        if (s.underlayInstalled) engine::Director::getInstance()->setUnderlay(nullptr);
    }
}

void DesktopHost::install() {
    State& s = *state_;
    // A second run would remember this host as its own previous channel and lose the real one.
    if (s.installed) return;
    s.installed = true;
    s.previousChannel = bridge::setHostChannel(this);
    s.permissionBackend = makePermissionBackend(s);
    engine::Permissions::getInstance()->setBackend(s.permissionBackend.get());
    if (!s.config.languages.empty()) {
        engine::Device::setPreferredLanguages(s.config.languages);
        engine::Device::setCurrentLanguage(engine::Device::languageFromCode(s.config.languages[0]));
    }
}

// Every failed check logs and answers nullopt, and leaves no record. The order matters: the method
// must be known to the bridge, then the arguments must fit its signature, and only then is the
// desktop service looked up and run.
std::optional<HostValue> DesktopHost::callStatic(const char* hostClass, const char* method,
                                                 const char* signature,
                                                 const bridge::HostArgs& args) {
    State& s = *state_;
    const std::string cls = hostClass ? hostClass : "";
    const std::string name = method ? method : "";
    if (!bridge::findHostMethod(hostClass, method, signature)) {
        ENGINE_LOGE(kTag, "the host has no static method %s.%s%s", cls.c_str(), name.c_str(),
                    signature ? signature : "");
        return std::nullopt;
    }
    std::vector<HostValue::Type> params;
    HostValue::Type resultType = HostValue::Type::Void;
    // The count is compared before the types, so the loop below can index params by argument. It
    // stops at the first mismatch.
    bool fits =
        bridge::parseSignature(signature, &params, &resultType) && params.size() == args.size();
    for (size_t i = 0; fits && i < args.size(); ++i)
        fits = params[i] == args[i].type();
    if (!fits) {
        ENGINE_LOGE(kTag, "arguments of %s.%s do not fit %s", cls.c_str(), name.c_str(), signature);
        return std::nullopt;
    }
    // Texts arrive as the JNI channel would deliver them.
    bridge::HostArgs clean = args;
    for (auto& arg : clean) {
        if (arg.type() == HostValue::Type::Text) arg = HostValue::ofText(validUtf8(arg.text()));
    }
    const auto& table = methodTable();
    auto it = table.find(cls + "." + name);
    HostValue result;
    if (it == table.end()) {
        ENGINE_LOGE(kTag, "%s.%s has no desktop implementation", cls.c_str(), name.c_str());
        return std::nullopt;
    }
    result = it->second(s, clean);
    // By now the service has run, so whatever it changed stays changed; only its answer is
    // withheld.
    if (result.type() != resultType) {
        ENGINE_LOGE(kTag, "%s.%s answered a %s for a %s", cls.c_str(), name.c_str(),
                    bridge::typeName(result.type()), bridge::typeName(resultType));
        return std::nullopt;
    }
    // Recorded after the service returns, with the cleaned texts. Messages the service queues get
    // their own records in update(), so they come after this call.
    s.record("call", cls, name, clean, result);
    return result;
}

void DesktopHost::update() {
    State& s = *state_;
    // These run before the queue is drained, so a callback one of them queues with its time
    // already reached still goes out in this frame.
    collectDownloadReports(s);
    updateVideoPlayer(s);
    updateCamera(s);
    // Only what was queued before this frame: a callback's own host calls wait for the next.
    // A callback that is not due yet holds back the ones behind it, so order is kept.
    std::deque<QueuedCallback> due;
    const double time = s.now();
    // With entries due at 0, 5 and 0 and the clock at 3, only the first leaves; the third waits
    // behind the second.
    while (!s.callbacks.empty() && s.callbacks.front().due <= time) {
        due.push_back(std::move(s.callbacks.front()));
        s.callbacks.pop_front();
    }
    for (auto& cb : due) {
        // Recorded first, so host calls made inside the callback follow it in the records.
        s.record("callback", cb.hostClass, cb.method, cb.args, HostValue::none());
        cb.deliver();
    }
    fireDueLocalPushes(s);
    const double now = s.now();
    // Erasing moves the next text into slot i, so i advances only when the text there stays.
    for (size_t i = 0; i < s.timedTexts.size();) {
        if (s.timedTexts[i].until <= now) {
            s.timedTexts.erase(s.timedTexts.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The list is rebuilt whenever a box opens or is answered, so references to single boxes must not
// be held across that.
const std::vector<ShownBox>& DesktopHost::openBoxes() const {
    return state_->shownBoxes;
}

bool DesktopHost::answerBox(int buttonIndex, const std::string& text) {
    State& s = *state_;
    if (s.boxes.empty()) return false;
    const size_t buttons = s.boxes.back().box.buttons.size();
    // A box with two buttons takes 0 or 1. One without buttons still takes 0, or it could never be
    // closed.
    if (buttonIndex < 0 || static_cast<size_t>(buttonIndex) >= std::max<size_t>(buttons, 1)) {
        ENGINE_LOGE(kTag, "box %d has no button %d", s.boxes.back().box.sequenceId, buttonIndex);
        return false;
    }
    // The box is taken off and the visible list renewed before the handler runs, so a handler that
    // opens another box adds to a list that no longer holds this one.
    OpenBox open = std::move(s.boxes.back());
    s.boxes.pop_back();
    s.syncBoxes();
    ENGINE_LOGI(kTag, "box %d answered with button %d", open.box.sequenceId, buttonIndex);
    if (open.onAnswer) open.onAnswer(buttonIndex, text);
    return true;
}

const std::vector<std::string>& DesktopHost::shownTexts() const {
    return state_->shownTexts;
}

void DesktopHost::sendMessageToApp(const std::string& name, const std::string& data) {
    state_->sendMessage(name, data);
}

void DesktopHost::sendExit() {
    state_->sendMessage("exit", "");
}

// A value out of range leaves the current state in place. No message is sent to the app from here.
bool DesktopHost::setNetworkState(int state) {
    if (state < 1 || state > 3) {
        ENGINE_LOGE(kTag, "network state %d is not 1 (none), 2 (Wi-Fi) or 3 (mobile)", state);
        return false;
    }
    state_->networkState = state;
    return true;
}

int DesktopHost::networkState() const {
    return state_->networkState;
}

void DesktopHost::showNotice(const std::string& text) {
    state_->showText(text, false);
}

std::vector<PendingPermission> DesktopHost::pendingPermissions() const {
    std::vector<PendingPermission> list;
    for (const auto& q : state_->questions)
        list.push_back(q.what);
    return list;
}

bool DesktopHost::answerPermission(bool granted) {
    State& s = *state_;
    if (s.questions.empty()) return false;
    // Copied and removed before it is answered, so the question is already off the list while its
    // answer is handled.
    PendingQuestion q = s.questions.front();
    s.questions.pop_front();
    answerQuestion(s, q, granted);
    return true;
}

bool DesktopHost::answerPermission(const std::string& what, bool granted) {
    State& s = *state_;
    for (auto it = s.questions.begin(); it != s.questions.end(); ++it) {
        if (it->what.what != what) continue;
        PendingQuestion q = *it;
        // Erasing ends the iterator's validity, hence the copy above and the return without going
        // on with the loop.
        s.questions.erase(it);
        answerQuestion(s, q, granted);
        return true;
    }
    return false;
}

const std::vector<ShareRecord>& DesktopHost::shares() const {
    return state_->shares;
}

const std::vector<AnalyticsEvent>& DesktopHost::analytics() const {
    return state_->analytics;
}

const std::vector<HostMessage>& DesktopHost::messagesFromApp() const {
    return state_->messages;
}

std::vector<LocalPush> DesktopHost::localPushes() const {
    std::vector<LocalPush> list;
    for (const auto& [key, push] : state_->properties->pushes())
        list.push_back(push);
    return list;
}

const std::string& DesktopHost::clipboard() const {
    return state_->clipboard;
}

void DesktopHost::setClipboardHandler(std::function<void(const std::string&)> handler) {
    state_->clipboardHandler = std::move(handler);
}

bool DesktopHost::terminateRequested() const {
    return state_->terminateRequested;
}

std::optional<HostValue> DesktopHost::property(const std::string& key) const {
    return state_->properties->get(key);
}

void DesktopHost::setProperty(const std::string& key, const HostValue& value) {
    state_->properties->set(key, value);
}

// The reference stays good for the host's life and shows later records too, but a reference to a
// single record may not survive the next one.
const std::vector<HostRecord>& DesktopHost::records() const {
    return state_->records;
}

// Takes effect when the next record is made; nothing is dropped here.
void DesktopHost::setRecordLimit(size_t limit) {
    state_->recordLimit = limit;
}

void DesktopHost::setRecordObserver(std::function<void(const HostRecord&)> observer) {
    state_->observer = std::move(observer);
}

const HostConfig& DesktopHost::config() const {
    return state_->config;
}

Clock* DesktopHost::clock() const {
    return state_->clock;
}

ContentServer* DesktopHost::contentServer() const {
    return state_->contentServer.get();
}

}  // namespace desktop_host
