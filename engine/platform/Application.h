// The application object: the platform calls its launch, background and foreground callbacks.
// The app derives from it; one instance exists while the app runs.
#pragma once

namespace engine {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The instance the platform created, or none.
    static Application* getInstance();

    // Answers whether the app started; the first scene is run from here.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;

    // The platform's "run": calls applicationDidFinishLaunching once. Answers its result.
    bool run();
    bool hasLaunched() const { return launched_; }

private:
    bool launched_ = false;
};

// The lifecycle the platform feeds in (the desktop program, the Android glue, tests).
namespace lifecycle {
void enterBackground();
void enterForeground();
}  // namespace lifecycle

}  // namespace engine
