// Back-key dispatch: every delegate in registration order, and registration changes made while
// the key is being dispatched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/input/InputInjector.h"
#include "engine/input/KeypadDispatcher.h"

namespace {

using namespace engine;
using Log = std::vector<std::string>;

// Writes its calls into a log that several recorders share, which makes the order between them
// visible. The log is borrowed and must outlive the recorder.
class KeyRecorder : public KeypadDelegate {
public:
    KeyRecorder(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
    void keyBackClicked() override {
        // Logged before the callback runs, so the entry is there even when the callback removes
        // this delegate.
        log_->push_back(name_ + " back");
        if (onBack) onBack();
    }
    void keyMenuClicked() override { log_->push_back(name_ + " menu"); }
    std::function<void()> onBack;

private:
    std::string name_;
    Log* log_;
};

class KeypadDispatcherTest : public EngineTest {
protected:
    KeypadDispatcher& dispatcher() { return *Director::getInstance()->getKeypadDispatcher(); }
    Log log_;
};

TEST_F(KeypadDispatcherTest, BackKeyReachesEveryDelegateInRegistrationOrder) {
    KeyRecorder scene("scene", &log_), popup("popup", &log_);
    dispatcher().addDelegate(&scene);
    dispatcher().addDelegate(&popup);
    dispatcher().addDelegate(&scene);  // already there: ignored
    input::backKey();
    input::menuKey();
    EXPECT_EQ(log_, (Log{"scene back", "popup back", "scene menu", "popup menu"}));
}

TEST_F(KeypadDispatcherTest, ChangesDuringTheDispatchAreSafe) {
    KeyRecorder a("a", &log_), b("b", &log_), c("c", &log_), late("late", &log_);
    // a removes itself and b, and registers late: only c is called after a this time.
    a.onBack = [&] {
        // Removing a happens while its own callback is running, so the dispatcher must cope with
        // its list changing under it. b loses its turn although it was registered when the key was
        // pressed.
        dispatcher().removeDelegate(&a);
        dispatcher().removeDelegate(&b);
        dispatcher().addDelegate(&late);
    };
    dispatcher().addDelegate(&a);
    dispatcher().addDelegate(&b);
    dispatcher().addDelegate(&c);
    input::backKey();
    EXPECT_EQ(log_, (Log{"a back", "c back"}));
    log_.clear();
    // a is gone, so its callback does not run again. late now gets its first call, after c because
    // it was registered later.
    input::backKey();
    EXPECT_EQ(log_, (Log{"c back", "late back"}));
    EXPECT_EQ(dispatcher().getDelegateCount(), 2u);
}

}  // namespace
