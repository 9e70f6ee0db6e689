// The application singleton and the lifecycle entry points.
#include "engine/platform/Application.h"

#include "engine/base/Log.h"

namespace engine {
namespace {
Application* g_instance = nullptr;
bool g_inBackground = false;
}  // namespace

Application::Application() {
    if (g_instance) ENGINE_LOGW("app", "a second application object replaces the first");
    g_instance = this;
}

Application::~Application() {
    if (g_instance == this) g_instance = nullptr;
}

Application* Application::getInstance() {
    return g_instance;
}

bool Application::run() {
    if (launched_) return true;
    launched_ = true;
    g_inBackground = false;
    return applicationDidFinishLaunching();
}

namespace lifecycle {

// Repeated reports of the same state (the platform may send them) reach the app once.
void enterBackground() {
    if (!g_instance || g_inBackground) return;
    g_inBackground = true;
    g_instance->applicationDidEnterBackground();
}

void enterForeground() {
    if (!g_instance || !g_inBackground) return;
    g_inBackground = false;
    g_instance->applicationWillEnterForeground();
}

}  // namespace lifecycle
}  // namespace engine
