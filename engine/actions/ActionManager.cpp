// The action manager: one entry per target in order of arrival, each with its actions in order.
// While update runs nothing is erased: removed actions leave an empty slot and emptied entries
// are marked dead, and both are swept once the frame's pass is over. Actions and entries added
// during the pass wait for the next frame. What the pass lets go of (removed actions, targets
// without actions) is released after it, so nothing is deleted while a step may still use it.
#include "engine/actions/ActionManager.h"

#include "engine/actions/Action.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

struct Entry {
    Node* target = nullptr;        // retained while the entry is live
    std::vector<Action*> actions;  // retained; an empty slot is an action removed mid-pass
    size_t live = 0;
    bool paused = false;
    bool dead = false;
    bool holes = false;
};

}  // namespace

struct ActionManager::Impl {
    std::vector<std::unique_ptr<Entry>> entries;  // in order of arrival
    std::unordered_map<const Node*, Entry*> byTarget;
    std::vector<Ref*> letGo;  // released when the pass is over
    bool updating = false;
    bool needsSweep = false;

    void release(Ref* obj) {
        if (updating) {
            letGo.push_back(obj);
        } else {
            obj->release();
        }
    }

    // Releases may run destructors that remove further actions; those are released at once.
    void releaseLetGo() {
        std::vector<Ref*> batch;
        batch.swap(letGo);
        for (Ref* obj : batch)
            obj->release();
    }

    Entry* find(const Node* target) const {
        auto it = byTarget.find(target);
        return it == byTarget.end() ? nullptr : it->second;
    }

    // Takes the action out of its slot, then stops and releases it. The slot is emptied first so
    // that a stop() reaching back into the manager finds a consistent entry.
    void removeAt(Entry* entry, size_t index) {
        Action* action = entry->actions[index];
        if (!action) return;
        entry->actions[index] = nullptr;
        entry->holes = true;
        needsSweep = true;
        --entry->live;
        // The node outlives the stop() even when we held its last reference: an action may
        // put its node back the way it found it.
        RefPtr<Node> target(entry->target);
        if (entry->live == 0) kill(entry);
        action->stop();
        release(action);
    }

    // The target has no actions left: forget it. The entry itself goes at the next sweep.
    void kill(Entry* entry) {
        if (entry->dead) return;
        entry->dead = true;
        needsSweep = true;
        byTarget.erase(entry->target);
        Node* target = entry->target;
        entry->target = nullptr;
        release(target);
    }

    void removeAllFrom(Entry* entry) {
        for (size_t i = 0; i < entry->actions.size() && !entry->dead; ++i)
            removeAt(entry, i);
    }

    // Outside a pass an entry's empty slots go at once (a few actions per node); dead entries
    // wait for the next pass, so removing the actions of many nodes (a scene's cleanup) stays
    // linear instead of walking every entry per node.
    void compact(Entry* entry) {
        if (updating || !entry->holes) return;
        entry->holes = false;
        auto& list = entry->actions;
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    }

    void sweep() {
        if (!needsSweep || updating) return;
        needsSweep = false;
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const std::unique_ptr<Entry>& e) { return e->dead; }),
                      entries.end());
        for (auto& entry : entries)
            compact(entry.get());
    }
};

ActionManager::ActionManager() : impl_(new Impl) {}

ActionManager::~ActionManager() {
    removeAllActions();
    impl_->updating = false;
    impl_->sweep();
    delete impl_;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) {
        ENGINE_LOGW("action", "addAction: %s", action ? "no target given" : "no action given");
        return;
    }
    // An action runs on one node at a time; run a clone to run it on several.
    if (Node* running = action->getTarget()) {
        Entry* owner = impl_->find(running);
        if (owner && std::find(owner->actions.begin(), owner->actions.end(), action) !=
                         owner->actions.end()) {
            ENGINE_LOGW("action", "addAction: the action is already running on a %s",
                        running->getClassName());
            return;
        }
    }
    Entry* entry = impl_->find(target);
    if (!entry) {
        auto fresh = std::make_unique<Entry>();
        fresh->target = target;
        fresh->paused = paused;
        target->retain();
        entry = fresh.get();
        impl_->entries.push_back(std::move(fresh));
        impl_->byTarget[target] = entry;
    }
    action->retain();
    entry->actions.push_back(action);
    ++entry->live;
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    // Entries added while removing (a stop() that runs a new action) stay.
    const size_t count = impl_->entries.size();
    for (size_t i = 0; i < count; ++i) {
        Entry* entry = impl_->entries[i].get();
        if (!entry->dead) impl_->removeAllFrom(entry);
    }
    impl_->sweep();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (Entry* entry = impl_->find(target)) impl_->removeAllFrom(entry);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Entry* entry = impl_->find(action->getOriginalTarget());
    if (!entry) return;
    auto& list = entry->actions;
    auto it = std::find(list.begin(), list.end(), action);
    if (it != list.end()) impl_->removeAt(entry, static_cast<size_t>(it - list.begin()));
    impl_->compact(entry);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Entry* entry = impl_->find(target);
    if (!entry) return;
    for (size_t i = 0; i < entry->actions.size(); ++i) {
        Action* action = entry->actions[i];
        if (action && action->getTag() == tag) {
            impl_->removeAt(entry, i);
            break;
        }
    }
    impl_->compact(entry);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Entry* entry = impl_->find(target);
    if (!entry) return nullptr;
    for (Action* action : entry->actions) {
        if (action && action->getTag() == tag) return action;
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Entry* entry = impl_->find(target);
    return entry ? entry->live : 0;
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* entry = impl_->find(target)) entry->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* entry = impl_->find(target)) entry->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Entry* entry = impl_->find(target);
    return entry && entry->paused;
}

void ActionManager::update(float dt) {
    if (impl_->updating) {
        ENGINE_LOGW("action", "update: called from inside an action; ignored");
        return;
    }
    impl_->updating = true;
    const size_t count = impl_->entries.size();
    for (size_t i = 0; i < count; ++i) {
        Entry* entry = impl_->entries[i].get();
        if (entry->dead || entry->paused) continue;
        // The node and the actions stay alive for the pass even when a step removes them: what
        // is let go of now is released after it.
        const size_t actionCount = entry->actions.size();
        for (size_t j = 0; j < actionCount && !entry->dead && !entry->paused; ++j) {
            Action* action = entry->actions[j];
            if (!action) continue;
            const bool done = action->tick(dt);
            // Still in its slot (not removed during its own step) and finished.
            if (done && entry->actions[j] == action) impl_->removeAt(entry, j);
        }
    }
    impl_->updating = false;
    impl_->releaseLetGo();
    impl_->sweep();
}

}  // namespace engine
