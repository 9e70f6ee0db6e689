// Helpers every screen shares: modal popups with their dimming layer, toasts, the loading
// overlay, scene replacement, the publishing store and the device locale.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>

#include "engine/input/TouchDelegate.h"

namespace engine {
class LayerColor;
class Node;
class Scene;
}  // namespace engine

class LocalUtil {
public:
    enum PopupAnimation { kPopupScaleUp = 0, kPopupFadeIn = 1, kPopupRiseUp = 2 };

    struct PopupItem {
        engine::Node* parent = nullptr;  // not owned
        // The dimming layer (the loading overlay itself for the loading item); owned by the
        // scene graph.
        engine::Node* layer = nullptr;
        std::vector<engine::TouchableObject*> disabled;
    };

    static constexpr int kPopupZOrder = 500;

    static std::string g_strAppCMSId;
    static int g_iStoreType;
    static std::string g_strStoreName;
    static std::vector<PopupItem> g_vecPopups;
    static PopupItem g_LoadingPopupItem;

    static void showPopup(engine::Node* parent, engine::Node* popup, bool center,
                          PopupAnimation animation);
    static void showPopup(engine::Node* parent, engine::Node* popup, bool center);
    static void showPopup(engine::Node* popup, bool center);
    // Closes the newest popup of the running scene; false when it has none.
    static bool hidePopup();
    static bool isShowingPopup();

    // The host shows toasts and chooses how long; scene and duration are not used.
    static void showToast(engine::Scene* scene, const std::string& text, float duration);
    static void showToast(const std::string& text, float duration);

    static void showLoading();
    static void hideLoading();

    static void replaceScene(engine::Scene* scene);
    static void replaceSceneByDefaultTransition(float duration, engine::Scene* scene);

    static void setAppCMSId(const std::string& id);
    // 1 Apple, 2 Google, 3 Amazon, 4 Xiaomi, 5 Baidu, 6 Qihoo 360: the first word the cms id
    // contains; the last one found (0 at start) when none matches.
    static int getStoreType();
    static std::string getStoreName();
    // Types 4 to 6.
    static bool isChineseStore();

    static std::string getDeviceLocale();
    // Reads a resource file and parses it; false leaves value unchanged.
    static bool parseJson(const std::string& path, Json::Value& value);

    static void showEventPopupIfEnable();
    static void updateDeviceSetting();

    // Tests: back to the state at process start.
    static void resetState();

private:
    // The scene whose popups are shown: the running one, or a transition's incoming scene.
    static engine::Scene* currentScene();
};
