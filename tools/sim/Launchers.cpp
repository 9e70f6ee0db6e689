// What the simulator launches: the app first, then the desktop program's screens (the framework
// sample screen, the simulator's host sample and the engine's drawing samples), each screen
// behind an application object with the app's lifecycle rules (animation stopped in the
// background, the lifecycle notifications posted).
#include "tools/sim/Launchers.h"

#include "Classes/app/GameApplication.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Application.h"
#include "host/desktop/DesktopHost.h"
#include "tools/desktop/Screens.h"
#include "tools/sim/HostSample.h"
#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioLocalizedString.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/menu/MainScene.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace sim {
namespace {

// One screen as the whole app. The screen index decides the design resolution (the
// desktop program's); make builds the first scene, autoreleased.
class ScreenApplication : public engine::Application {
public:
    using Make = std::function<engine::Scene*(const LaunchContext&)>;
    ScreenApplication(size_t index, Make make, const LaunchContext& context)
        : index_(index), make_(std::move(make)), context_(context) {}

    bool applicationDidFinishLaunching() override {
        desktop::setUpDirector(nullptr, index_, context_.screenWidth, context_.screenHeight);
        engine::Scene* scene = make_(context_);
        if (!scene) {
            ENGINE_LOGE("sim", "the first screen could not be made");
            return false;
        }
        engine::Director::getInstance()->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {
        engine::Director::getInstance()->stopAnimation();
        engine::NotificationCenter::getInstance()->postNotification("come_to_background");
    }
    void applicationWillEnterForeground() override {
        engine::Director::getInstance()->startAnimation();
        engine::NotificationCenter::getInstance()->postNotification("come_to_foreground");
    }

private:
    size_t index_;
    Make make_;
    LaunchContext context_;
};

Launcher hostSample() {
    Launcher launcher;
    launcher.name = "host-sample";
    launcher.about =
        "buttons that show a box, ask a permission, send a toast, and use the camera and sharing";
    launcher.create = [](const LaunchContext& context) {
        return std::unique_ptr<engine::Application>(new ScreenApplication(
            0, [](const LaunchContext&) { return HostSampleScene::create(); }, context));
    };
    return launcher;
}

// The app itself, made as the host's renderer hook makes it: the screen's size and the host's
// environment settings.
Launcher theApp() {
    Launcher launcher;
    launcher.name = "numbaroo";
    launcher.about = "the app: the intro, the tutorial and on";
    launcher.create = [](const LaunchContext& context) -> std::unique_ptr<engine::Application> {
        const std::string settings = context.host ? context.host->config().settingsJson : "{}";
        return app::createApplication(context.screenWidth, context.screenHeight,
                                      settings.empty() ? "{}" : settings);
    };
    return launcher;
}

// The main menu on its own, as the tutorial leads to it, for scripts that play the menu without
// the intro before it.
Launcher mainMenu() {
    Launcher launcher;
    launcher.name = "main-menu";
    launcher.about = "the main menu, as the tutorial leads to it";
    launcher.create = [](const LaunchContext& context) {
        return std::unique_ptr<engine::Application>(new ScreenApplication(
            0,
            [](const LaunchContext& c) {
                // The launch would have loaded the texts the menu's boxes and toasts show, and
                // its patch run would have handed over the host's catalogue.
                PlioLocalizedString::sharedInstance()->loadXml(
                    "strings/strings.xml", PlioUtil::getCurrentLanguageCode().c_str());
                if (c.host && !c.host->config().catalogueDir.empty()) {
                    std::ifstream in(c.host->config().catalogueDir + "/catalogue.json");
                    std::stringstream text;
                    text << in.rdbuf();
                    if (in) DataManager::shareInstance()->parseData(text.str());
                }
                return MainScene::create();
            },
            context));
    };
    return launcher;
}

std::vector<Launcher> makeLaunchers() {
    std::vector<Launcher> list;
    list.push_back(theApp());
    for (size_t i = 0; i < desktop::screenCount(); ++i) {
        Launcher launcher;
        launcher.name = i == 0 ? "framework-sample" : "sample-" + desktop::screenName(i);
        launcher.about = i == 0 ? "the scene framework's sample screen"
                                : "the engine's drawing sample \"" + desktop::screenName(i) + "\"";
        launcher.create = [i](const LaunchContext& context) {
            auto make = [i](const LaunchContext& c) {
                // Absolute: the render-texture sample loads its picture back by name.
                std::error_code ec;
                const std::filesystem::path rt = std::filesystem::absolute(
                    c.outDir + "/" + desktop::screenName(i) + ".rt.png", ec);
                return desktop::createScreen(i, ec ? std::string() : rt.string());
            };
            return std::unique_ptr<engine::Application>(new ScreenApplication(i, make, context));
        };
        list.push_back(std::move(launcher));
        if (i == 0) {
            list.push_back(hostSample());
            list.push_back(mainMenu());
        }
    }
    return list;
}

}  // namespace

const std::vector<Launcher>& launchers() {
    static const std::vector<Launcher> list = makeLaunchers();
    return list;
}

const Launcher* findLauncher(const std::string& name) {
    for (const Launcher& launcher : launchers()) {
        if (launcher.name == name) return &launcher;
    }
    return nullptr;
}

}  // namespace sim
