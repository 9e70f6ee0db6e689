// The desktop program's screens as launchable apps: the framework sample screen first, then the
// engine's drawing samples, each behind an application object with the app's lifecycle rules
// (animation stopped in the background, the lifecycle notifications posted).
#include "tools/sim/Launchers.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Scene.h"
#include "engine/platform/Application.h"
#include "tools/desktop/Screens.h"

#include <filesystem>
#include <system_error>

namespace sim {
namespace {

class ScreenApplication : public engine::Application {
public:
    ScreenApplication(size_t index, const LaunchContext& context)
        : index_(index), context_(context) {}

    bool applicationDidFinishLaunching() override {
        desktop::setUpDirector(nullptr, index_, context_.screenWidth, context_.screenHeight);
        // Absolute: the render-texture sample loads its picture back by name.
        std::error_code ec;
        const std::filesystem::path rt = std::filesystem::absolute(
            context_.outDir + "/" + desktop::screenName(index_) + ".rt.png", ec);
        engine::Scene* scene = desktop::createScreen(index_, ec ? std::string() : rt.string());
        if (!scene) {
            ENGINE_LOGE("sim", "the screen \"%s\" could not be made",
                        desktop::screenName(index_).c_str());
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
    LaunchContext context_;
};

std::vector<Launcher> makeLaunchers() {
    std::vector<Launcher> list;
    for (size_t i = 0; i < desktop::screenCount(); ++i) {
        Launcher launcher;
        launcher.name = i == 0 ? "framework-sample" : "sample-" + desktop::screenName(i);
        launcher.about = i == 0 ? "the scene framework's sample screen"
                                : "the engine's drawing sample \"" + desktop::screenName(i) + "\"";
        launcher.create = [i](const LaunchContext& context) {
            return std::unique_ptr<engine::Application>(new ScreenApplication(i, context));
        };
        list.push_back(std::move(launcher));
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
