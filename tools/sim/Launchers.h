// What the simulator can start: each launcher makes the application object that the platform
// would make, so a script runs the same launch, background and foreground paths as a device.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Application;
}
namespace desktop_host {
class DesktopHost;
}

namespace sim {

struct LaunchContext {
    // The screen in pixels, as the host's surface reports it.
    int screenWidth = 0;
    int screenHeight = 0;
    desktop_host::DesktopHost* host = nullptr;
    // A folder the launcher may write into (the run's output folder).
    std::string outDir;
};

struct Launcher {
    std::string name;
    std::string about;
    // The application object; run() is called on it next. None when it cannot be made.
    std::function<std::unique_ptr<engine::Application>(const LaunchContext&)> create;
};

const std::vector<Launcher>& launchers();
// None for an unknown name.
const Launcher* findLauncher(const std::string& name);

}  // namespace sim
