// The launch sequence, the lifecycle rules and the patch runs of the application object.
#include "Classes/app/GameApplication.h"

#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "Classes/app/IntroCoverScene.h"
#include "Classes/app/LocalUtil.h"
#include "Classes/bridge/HostEntryPoints.h"
#include "Classes/bridge/MoxGamePatcher.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameUtils.h"
#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/menu/MainScene.h"
#include "Classes/moreapps/MoreAppsMgr.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/TimeSource.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/NodeLoader.h"

// The first renderer hook creates the application object, stores the host's settings as texts and
// runs it. Launch then reads those settings, fits the design area to the frame, sets the resource
// folders and opens the intro scene. Later hooks find the registered instance and only restore the
// renderer. Patch runs start from the intro's cover or after a long absence, and their completion
// sets the flag that the intro polls. The frame size and the settings must be in place before
// launch, because launch reads both.
bool GameApplication::g_IsHighResolution = false;

namespace {

// Does not own the object. The constructor sets it, so it also covers an application that the hook
// did not create, and nativeInit tests this pointer rather than the owning one.
GameApplication* g_application = nullptr;
// Not owned. It is only remembered here until launch attaches it to the director.
engine::Renderer* g_platformRenderer = nullptr;
// Owned here: the renderer hook creates the one application of the process.
std::unique_ptr<GameApplication> g_ownedApplication;

const char* const kLogTag = "main";
// This app's id in the more-apps documents.
const char* const kMoreAppsId = "numbaroo";

}  // namespace

// Registering here rather than at launch lets getInstance() answer as soon as the object exists.
GameApplication::GameApplication() {
    g_application = this;
}

// Undoes only what belongs to this object: the patcher's handler and the global pointer are
// compared with this first, so a newer application that has taken over either one keeps it.
GameApplication::~GameApplication() {
    if (MoxGamePatcher::sharedInstance()->getHandlerImpl() == this) {
        MoxGamePatcher::sharedInstance()->setHandlerImpl(nullptr);
    }
    if (engine::AudioEngine* audio = engine::AudioEngine::getInstance()) audio->end();
    engine::SceneLoaderRegistry::getInstance()->resetToStandard();
    key2Str.clear();
    if (g_application == this) g_application = nullptr;
}

GameApplication* GameApplication::getInstance() {
    return g_application;
}

// ---- Settings ----------------------------------------------------------------------------------

void GameApplication::setKey2Str(const std::string& key, const std::string& value) {
    key2Str[key] = value;
}

// The default is passed back as it is, null included, so a caller that builds a std::string from
// the answer must pass a real text as the default.
const char* GameApplication::getKey2Str(const std::string& key, const char* defaultValue) const {
    auto it = key2Str.find(key);
    return it == key2Str.end() ? defaultValue : it->second.c_str();
}

// Turns the host's JSON into plain texts. With
// {"publishstore":"orbeo","isforplayden":true,"level":3}, the first is stored as "orbeo", the
// second as "true", and the third is skipped. A repeated call replaces the keys it names and keeps
// the rest.
void GameApplication::setEnvJson(const std::string& json) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // The object test must come before the member names are read, since valid JSON can also be an
    // array or a bare value, which has none.
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors) ||
        !root.isObject()) {
        // Every read then answers its default.
        return;
    }
    for (const std::string& name : root.getMemberNames()) {
        const Json::Value& value = root[name];
        if (value.isString()) {
            setKey2Str(name, value.asString());
        } else if (value.isBool()) {
            // Gives a JSON true and the text "true" the same stored form, so isForPlayden()
            // accepts either.
            setKey2Str(name, value.asBool() ? "true" : "false");
        } else if (value.isNull()) {
            // The key now exists, so getKey2Str answers the empty text and not the caller's
            // default. A null publishstore therefore reaches the more-apps setup as "" and not as
            // "appstore".
            setKey2Str(name, "");
        } else {
            // Numbers, arrays and objects have no text form the app reads; a number would be
            // ambiguous ("1" or "1.0"), so none is stored rather than a guess.
            ENGINE_LOGW(kLogTag, "setting %s is not a text, true, false or null: skipped",
                        name.c_str());
        }
    }
}

// An exact, case-sensitive match. The empty default keeps a missing key from handing std::string a
// null pointer.
bool GameApplication::isForOrbeo() const {
    return std::string(getKey2Str("publishstore", "")) == "orbeo";
}

bool GameApplication::isForPlayden() const {
    return std::string(getKey2Str("isforplayden", "")) == "true";
}

// ---- Launch ------------------------------------------------------------------------------------

void GameApplication::applyResourceFolders(const std::string& language) {
    std::vector<engine::ResolutionFolder> folders;
    // Language folders come before the shared one, so localized art wins even over sharper shared
    // art. For "ko" in high resolution the order is res-ko-ipadhd, res-ko, res-ipadhd; otherwise
    // only res-ko is listed.
    if (g_IsHighResolution) folders.push_back({"res-" + language + "-ipadhd", 2.f});
    folders.push_back({"res-" + language, 1.f});
    if (g_IsHighResolution) folders.push_back({"res-ipadhd", 2.f});
    engine::FileUtils::getInstance()->setSearchResolutionsOrder(folders);
}

bool GameApplication::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    // Host callbacks that arrive off the engine thread are handed to it from here on.
    bridge::setEngineTaskQueue(&director->getTaskQueue());

    // Must precede the folder and string setup below, which read this code back through PlioUtil.
    PlioUtil::setCurrentLanguageCode(LocalUtil::getDeviceLocale());
    // The engine's time source: the wall clock on a device, the simulated one in a script run.
    std::srand(static_cast<unsigned>(engine::timesource::secondsSince1970()));
    MoreApps::EnvVar moreAppsEnv;
    moreAppsEnv.init(kMoreAppsId, getKey2Str("publishstore", "appstore"));
    MoreApps::MoreAppsMgr::sharedInstance()->init(moreAppsEnv);
    // LocalUtil derives the store type from this id, and the intro asks for that type once
    // permissions are granted.
    LocalUtil::setAppCMSId(getKey2Str("cmsid", ""));

    // A renderer the director already has is kept. With neither one present, launch goes on
    // without a renderer.
    if (!director->getRenderer() && g_platformRenderer) director->setRenderer(g_platformRenderer);
    const engine::Size frame = director->getFrameSize();
    const float aspect = frame.width / frame.height;
    MoxGameProperty* properties = MoxGameProperty::sharedInstance();
    // The limit lies just above 16:9 (1.7778), so a 1920x1080 frame takes the other branch. A
    // 2400x1080 frame (2.22) gets a design width of about 1920, and widthLetterBox becomes (2400 -
    // 1920) * 0.5, about 240 for the bar on one side.
    if (aspect > kLetterboxAspect) {
        director->setDesignResolutionSize(frame.height * kSixteenByNine, frame.height,
                                          engine::ResolutionPolicy::ShowAll);
        properties->setBool("isShowLetterBox", true);
        properties->setInt("widthOrigin", static_cast<int32_t>(frame.width));
        properties->setInt("heightOrigin", static_cast<int32_t>(frame.height));
        properties->setInt(
            "widthLetterBox",
            static_cast<int32_t>((frame.width - frame.height * kSixteenByNine) * 0.5f));
    } else {
        director->setDesignResolutionSize(kDesignWidth, kDesignHeight,
                                          engine::ResolutionPolicy::FixedHeight);
    }
    director->setAnimationInterval(1.0 / 60.0);

    // Judged by the frame's real pixels, not the design size, and set before applyResourceFolders,
    // which reads it. A width of exactly 1536 counts as high resolution.
    g_IsHighResolution = frame.width >= kHighResolutionWidth;
    const std::string language = PlioUtil::getCurrentLanguageCode();
    applyResourceFolders(language);
    PlioLocalizedString::sharedInstance()->loadXml("strings/strings.xml", language.c_str());

    // Comes last because the intro measures the window in init() and later looks up its movie
    // through the folders set above.
    director->runWithScene(IntroCoverScene::create());
    return true;
}

// ---- Background and foreground -----------------------------------------------------------------

void GameApplication::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    if (engine::AudioEngine* audio = engine::AudioEngine::getInstance()) {
        audio->pauseBackgroundMusic();
        audio->pauseAllEffects();
    }
    // Start of the absence that applicationWillEnterForeground measures.
    lastBackgroundTime = MoxGameUtils::sharedInstance()->timeFrom1970();
    engine::NotificationCenter::getInstance()->postNotification("come_to_background");
}

void GameApplication::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    if (engine::AudioEngine* audio = engine::AudioEngine::getInstance()) {
        audio->resumeBackgroundMusic();
        audio->resumeAllEffects();
    }
    const double now = MoxGameUtils::sharedInstance()->timeFrom1970();
    // Strictly more than the limit: 60 seconds away starts nothing, 61 does. Before any move to
    // the background the stored time is 0, so with a wall clock the difference is huge and a run
    // starts.
    if (now - lastBackgroundTime > kPatchAgainAfterSeconds) startPatch();
    // Moves the mark forward, so a second foreground call without a background call in between
    // does not count the same absence again.
    lastBackgroundTime = now;
    // The intro scene listens for this name and leaves its movie for the cover when it arrives.
    engine::NotificationCenter::getInstance()->postNotification("come_to_foreground");
}

// ---- Patch runs --------------------------------------------------------------------------------

void GameApplication::startPatch() {
    // Allows the events to be shown again for the new run. patchComplete is left alone, so after
    // one finished run it stays true while later ones are under way.
    patchEventShown = false;
    MoxGamePatcher* patcher = MoxGamePatcher::sharedInstance();
    // Set before the patcher starts, so that callbacks raised during its start already reach this
    // object.
    patcher->setHandlerImpl(this);
    patcher->initPatcher(getKey2Str("cmsid", ""), getKey2Str("marketid", ""));
}

bool GameApplication::showPatcherEvent() {
    // False tells the caller that nothing was shown, either because no run has finished yet or
    // because this run's events were already shown.
    if (patchEventShown || !patchComplete) return false;
    MoxGamePatcher::sharedInstance()->showEvents();
    patchEventShown = true;
    return true;
}

std::string GameApplication::onMoxPatcherCheckToBeUpdatedFile(const std::string& list) {
    // The answer is JSON text, so an empty list is answered with an empty array and never reaches
    // the data manager.
    if (list.empty()) return "[]";
    return DataManager::shareInstance()->parseDataToBeUpdatedFile(list);
}

void GameApplication::onMoxPatcherPatchComplete() {
    patchComplete = true;
    // Parsed before the main scene is told, so that the scene finds the new data when it reacts.
    DataManager::shareInstance()->parseData(MoxGamePatcher::sharedInstance()->getListConfig());
    if (auto* main = dynamic_cast<MainScene*>(engine::Director::getInstance()->getRunningScene())) {
        main->onMoxPatcherPatchComplete();
    }
}

void GameApplication::onMoxPatcherEventPopupClosed(bool /*flag*/) {}
void GameApplication::onMoxPatcherDownloadStatus(float /*percent*/) {}
void GameApplication::onMoxPatcherFirstTimeAppInstall() {}

// ---- The renderer hook -------------------------------------------------------------------------

namespace app {

void setPlatformRenderer(engine::Renderer* renderer) {
    g_platformRenderer = renderer;
}
engine::Renderer* platformRenderer() {
    return g_platformRenderer;
}

void nativeInit(int width, int height, const std::string& settingsJson) {
    engine::Director* director = engine::Director::getInstance();
    // From the second call on, the size and settings arguments are ignored; only the renderer is
    // restored.
    if (g_application) {
        ENGINE_LOGD(kLogTag, "nativeInit : second..");
        if (engine::Renderer* renderer = director->getRenderer()) {
            // The cached state describes the lost context, so it is dropped before the resources
            // are rebuilt; otherwise needed state changes could be skipped as already made.
            renderer->invalidateStateCache();
            // Programs, buffers and every live texture come back from their sources.
            renderer->contextRecreated();
        }
        // This name differs from "come_to_foreground", so re-creating the surface does not trigger
        // the intro's foreground handler.
        engine::NotificationCenter::getInstance()->postNotification("event_come_to_foreground");
        return;
    }
    g_ownedApplication = createApplication(width, height, settingsJson);
    g_ownedApplication->run();
}

std::unique_ptr<GameApplication> createApplication(int width, int height,
                                                   const std::string& settingsJson) {
    ENGINE_LOGD(kLogTag, "nativeInit : first..");
    // Launch divides this width by the height to choose the design area, so it must be set before
    // the application runs.
    engine::Director::getInstance()->setFrameSize(engine::Size(float(width), float(height)));
    auto application = std::make_unique<GameApplication>();
    application->setEnvJson(settingsJson);
    return application;
}

void shutdown() {
    // The destructor clears the global pointer, which sends the next nativeInit down its
    // first-call path. An application owned by someone else is not touched.
    g_ownedApplication.reset();
}

}  // namespace app
