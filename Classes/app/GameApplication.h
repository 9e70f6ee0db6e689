// The application object of the native side: the environment settings the host hands over at
// start, the launch sequence, the background and foreground rules and the content patch runs.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "Classes/bridge/MoxGamePatcher.h"
#include "engine/platform/Application.h"

namespace engine {
class Renderer;
}

class GameApplication : public engine::Application, public MoxGamePatcherHandler {
public:
    // Frame widths from this many pixels use the double-resolution art.
    static constexpr float kHighResolutionWidth = 1536.f;
    // Screens wider than this aspect are letterboxed to 16:9.
    static constexpr float kLetterboxAspect = 1.78f;
    static constexpr float kSixteenByNine = 1.7777778f;
    static constexpr float kDesignWidth = 1366.f;
    static constexpr float kDesignHeight = 768.f;
    // A return to the foreground after more than this many seconds away starts a patch run.
    static constexpr double kPatchAgainAfterSeconds = 60.0;

    static bool g_IsHighResolution;

    GameApplication();
    ~GameApplication() override;

    // The running application, or none.
    static GameApplication* getInstance();

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    virtual void setKey2Str(const std::string& key, const std::string& value);
    // The stored value, or `defaultValue` itself when the key is absent (may be none). The text
    // stays valid until the entry is next replaced.
    virtual const char* getKey2Str(const std::string& key,
                                   const char* defaultValue = nullptr) const;
    // Stores every member of the settings JSON; text that is not a JSON object stores nothing.
    virtual void setEnvJson(const std::string& json);
    virtual void startPatch();

    std::string onMoxPatcherCheckToBeUpdatedFile(const std::string& list) override;
    void onMoxPatcherEventPopupClosed(bool flag) override;
    void onMoxPatcherPatchComplete() override;
    void onMoxPatcherDownloadStatus(float percent) override;
    void onMoxPatcherFirstTimeAppInstall() override;

    bool isForOrbeo() const;
    bool isForPlayden() const;
    bool isPatchComplete() const { return patchComplete; }
    // Shows the patcher's events once per patch run, and only after a run has completed.
    bool showPatcherEvent();

    double getLastBackgroundTime() const { return lastBackgroundTime; }
    bool isPatchEventShown() const { return patchEventShown; }

    // The resource folders of a language, high resolution first when it is on; the file
    // utilities append the root. Shared with LocalUtil::updateDeviceSetting.
    static void applyResourceFolders(const std::string& language);

private:
    std::map<std::string, std::string> key2Str;
    bool patchComplete = false;
    double lastBackgroundTime = 0.0;
    bool patchEventShown = false;
};

namespace app {

// The renderer of the platform's drawing surface, attached to the director at launch; none
// runs the app without drawing. Set by the platform glue before the first renderer hook.
void setPlatformRenderer(engine::Renderer* renderer);
engine::Renderer* platformRenderer();

// The host's renderer-initialisation hook, called every time it has made its drawing surface:
// the first call creates and launches the application, a later one restores GL state after the
// surface was re-created.
void nativeInit(int width, int height, const std::string& settingsJson);

// The first call's work short of running the application: the frame size, the application and
// its settings. The caller owns it and runs it (the simulator keeps its own application).
std::unique_ptr<GameApplication> createApplication(int width, int height,
                                                   const std::string& settingsJson);

// Tests and the desktop glue: destroys the application the hook made, so that the next hook
// launches anew.
void shutdown();

}  // namespace app
