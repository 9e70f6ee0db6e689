// libFuzzer target for the scene-file reader: any bytes as a scene file, read with an owner
// that resolves everything, then its timelines played, re-run with tweens and re-targeted.
// Nothing may crash, leak or touch memory it does not own.
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/SceneOwner.h"
#include "engine/scene/SceneReader.h"
#include "engine/scene/TimelineManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// One object plays all three roles that the reader consults, so every kind of lookup in a scene
// file gets an answer.
class FuzzOwner : public engine::Ref,
                  public engine::SceneMemberAssigner,
                  public engine::SceneSelectorResolver,
                  public engine::SceneCallbackResolver {
public:
    // The answer depends on the length of the name, so inputs exercise both results: "root" is
    // accepted and "title" is refused.
    bool onAssignMember(engine::Ref*, const std::string& name, engine::Node*) override {
        return name.size() % 2 == 0;
    }
    engine::MenuHandler onResolveMenuSelector(engine::Ref*, const std::string&,
                                              engine::Node*) override {
        return [](engine::Ref*) {};
    }
    // The action runs long after this call, so it captures the name by value and looks up the
    // manager from the node only when it fires. A name starting with 'r' restarts timeline 0 with
    // a 0.05 second tween, one starting with 's' stops playback, and others do nothing.
    engine::Action* onResolveTimelineCallback(engine::Ref*, const std::string& name) override {
        // Callbacks that restart or stop playback from inside it are the interesting ones.
        return engine::CallFuncN::create([name](engine::Node* root) {
            auto* manager =
                root ? dynamic_cast<engine::TimelineManager*>(root->getUserObject()) : nullptr;
            if (!manager || name.empty()) return;
            if (name[0] == 'r') manager->runTimeline(0, 0.05f);
            if (name[0] == 's') manager->stop();
        });
    }
};

void setUp() {
    engine::setLogLevel(engine::LogLevel::Silent);
    // Embedded files resolve against the seeds, so inputs can embed real files.
    engine::FileUtils::getInstance()->setResourceRoot(NUMBAROO_FUZZ_SEEDS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser runs the setup once per process, on the first input.
    static const bool ready = (setUp(), true);
    (void)ready;
    engine::Director* director = engine::Director::getInstance();
    {
        // Declared first and so destroyed last: the root and the owner drop their references
        // before the pool closes, and each input cleans up its own autoreleased objects.
        engine::PoolScope scope;
        engine::RefPtr<FuzzOwner> owner(new FuzzOwner());
        // Drops the reference that came with new, leaving the RefPtr as sole holder.
        owner->release();
        const std::string text(reinterpret_cast<const char*>(data), size);
        engine::RefPtr<engine::Node> root = engine::SceneReader().readFromText(
            text, "fuzz.ccbi", owner.get(), engine::Size(400.f, 300.f));
        if (root) {
            root->onEnter();
            auto* manager = dynamic_cast<engine::TimelineManager*>(root->getUserObject());
            for (int frame = 0; frame < 8; ++frame)
                director->getActionManager()->update(0.07f);
            if (manager) {
                for (const engine::Timeline& t : manager->getTimelines()) {
                    // The tween time varies with the id: ids 0, 1 and 2 give 0, 0.05 and 0.1
                    // seconds, so runs with and without a tween both occur.
                    manager->runTimeline(t.id, (t.id % 3) * 0.05f);
                    director->getActionManager()->update(0.1f);
                }
                engine::RefPtr<engine::Node> target(engine::Node::create());
                target->onEnter();
                // A scene without timelines passes an empty name, since front() on an empty list
                // is undefined.
                manager->retarget(target, manager->getTimelines().empty()
                                              ? std::string()
                                              : manager->getTimelines().front().name);
                for (int frame = 0; frame < 4; ++frame)
                    director->getActionManager()->update(0.1f);
                target->onExit();
                target->cleanup();
            }
            root->onExit();
            root->cleanup();
        }
        // The director's action manager outlives this input, so leftover actions are removed here,
        // while the root and owner still exist, and none reaches the next input.
        director->getActionManager()->removeAllActions();
    }
    return 0;
}
