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

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

// A target's actions in order. The first two sit in the list itself: most nodes run one or
// two, so a frame reads them from their entry's cache line.
class ActionList {
public:
    size_t size() const { return size_; }
    Action*& operator[](size_t i) { return i < kInline ? inline_[i] : (*rest_)[i - kInline]; }
    Action* operator[](size_t i) const { return i < kInline ? inline_[i] : (*rest_)[i - kInline]; }

    void push_back(Action* action) {
        if (size_ < kInline) {
            inline_[size_] = action;
        } else {
            if (!rest_) rest_ = std::make_unique<std::vector<Action*>>();
            rest_->push_back(action);
        }
        ++size_;
    }

    // The slot that holds the action, or size() when none does.
    size_t indexOf(const Action* action) const {
        for (size_t i = 0; i < size_; ++i) {
            if ((*this)[i] == action) return i;
        }
        return size_;
    }

    // Closes the gaps left by removed actions, keeping the order.
    void removeEmpty() {
        size_t kept = 0;
        for (size_t i = 0; i < size_; ++i) {
            if (Action* action = (*this)[i]) (*this)[kept++] = action;
        }
        for (size_t i = kept; i < kInline; ++i)
            inline_[i] = nullptr;
        if (rest_) rest_->resize(kept > kInline ? kept - kInline : 0);
        size_ = static_cast<uint32_t>(kept);
    }

private:
    static constexpr size_t kInline = 2;
    Action* inline_[kInline] = {};
    std::unique_ptr<std::vector<Action*>> rest_;  // the third action on
    uint32_t size_ = 0;
};

// One target's entry, kept by value in arrival order within one cache line: a frame walks
// the entries one line after another.
struct alignas(64) Entry {
    enum : uint8_t { kPaused = 1, kDead = 2 };

    bool isDead() const { return (flags & kDead) != 0; }
    bool isPaused() const { return (flags & kPaused) != 0; }
    void setPaused(bool paused) {
        flags = static_cast<uint8_t>(paused ? flags | kPaused : flags & ~kPaused);
    }

    Node* target = nullptr;  // retained while the entry is live
    // This entry's index as the lookup table holds it (table nodes stay put), updated when the
    // sweep moves the entry; none once the entry is dead.
    size_t* index = nullptr;
    ActionList actions;  // retained; an empty slot is an action removed mid-pass
    uint32_t live = 0;
    uint8_t flags = 0;  // paused, dead: a frame tests both at once
    bool holes = false;
};
static_assert(sizeof(Entry) == 64, "an entry fills one cache line");

}  // namespace

// Entries are named by index, never by address, wherever a call may run an action's code: a
// stop() or a release can add entries and so move them all.
struct ActionManager::Impl {
    std::vector<Entry> entries;  // in order of arrival
    std::unordered_map<const Node*, size_t> byTarget;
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

    static constexpr size_t kNone = ~size_t(0);

    size_t find(const Node* target) const {
        auto it = byTarget.find(target);
        return it == byTarget.end() ? kNone : it->second;
    }

    Entry* entryOf(const Node* target) {
        const size_t i = find(target);
        return i == kNone ? nullptr : &entries[i];
    }
    const Entry* entryOf(const Node* target) const {
        const size_t i = find(target);
        return i == kNone ? nullptr : &entries[i];
    }

    // Takes the action out of its slot, then stops and releases it. The slot is emptied first so
    // that a stop() reaching back into the manager finds a consistent entry.
    void removeAt(size_t entryIndex, size_t index) {
        Entry& entry = entries[entryIndex];
        Action* action = entry.actions[index];
        if (!action) return;
        entry.actions[index] = nullptr;
        entry.holes = true;
        needsSweep = true;
        --entry.live;
        // The node outlives the stop() even when we held its last reference: an action may
        // put its node back the way it found it.
        RefPtr<Node> target(entry.target);
        if (entry.live == 0) kill(entryIndex);
        action->stop();
        release(action);
    }

    // The target has no actions left: forget it. The entry itself goes at the next sweep.
    void kill(size_t entryIndex) {
        Entry& entry = entries[entryIndex];
        if (entry.isDead()) return;
        entry.flags |= Entry::kDead;
        needsSweep = true;
        Node* target = entry.target;
        entry.target = nullptr;
        entry.index = nullptr;
        byTarget.erase(target);
        release(target);
    }

    // Guarded by the size as well: a stop() that clears the whole manager sweeps the entries.
    void removeAllFrom(size_t entryIndex) {
        for (size_t i = 0; entryIndex < entries.size() && i < entries[entryIndex].actions.size() &&
                           !entries[entryIndex].isDead();
             ++i)
            removeAt(entryIndex, i);
    }

    void compactAt(size_t entryIndex) {
        if (entryIndex < entries.size()) compact(entries[entryIndex]);
    }

    // Outside a pass an entry's empty slots go at once (a few actions per node); dead entries
    // wait for the next pass, so removing the actions of many nodes (a scene's cleanup) stays
    // linear instead of walking every entry per node.
    void compact(Entry& entry) {
        if (updating || !entry.holes) return;
        entry.holes = false;
        entry.actions.removeEmpty();
    }

    void sweep() {
        if (!needsSweep || updating) return;
        needsSweep = false;
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].isDead()) continue;
            if (kept != i) {
                entries[kept] = std::move(entries[i]);
                *entries[kept].index = kept;
            }
            compact(entries[kept]);
            ++kept;
        }
        entries.resize(kept);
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
        const Entry* owner = impl_->entryOf(running);
        if (owner && owner->actions.indexOf(action) != owner->actions.size()) {
            ENGINE_LOGW("action", "addAction: the action is already running on a %s",
                        running->getClassName());
            return;
        }
    }
    Entry* entry = impl_->entryOf(target);
    if (!entry) {
        auto slot = impl_->byTarget.emplace(target, impl_->entries.size()).first;
        entry = &impl_->entries.emplace_back();
        entry->target = target;
        entry->setPaused(paused);
        entry->index = &slot->second;
        target->retain();
    }
    action->retain();
    entry->actions.push_back(action);
    ++entry->live;
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    // Entries added while removing (a stop() that runs a new action) stay.
    const size_t count = impl_->entries.size();
    for (size_t i = 0; i < count && i < impl_->entries.size(); ++i) {
        if (!impl_->entries[i].isDead()) impl_->removeAllFrom(i);
    }
    impl_->sweep();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    const size_t i = impl_->find(target);
    if (i != Impl::kNone) impl_->removeAllFrom(i);
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    const size_t i = impl_->find(action->getOriginalTarget());
    if (i == Impl::kNone) return;
    const size_t slot = impl_->entries[i].actions.indexOf(action);
    if (slot != impl_->entries[i].actions.size()) impl_->removeAt(i, slot);
    impl_->compactAt(i);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    const size_t i = impl_->find(target);
    if (i == Impl::kNone) return;
    for (size_t j = 0; j < impl_->entries[i].actions.size(); ++j) {
        Action* action = impl_->entries[i].actions[j];
        if (action && action->getTag() == tag) {
            impl_->removeAt(i, j);
            break;
        }
    }
    impl_->compactAt(i);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    const Entry* entry = impl_->entryOf(target);
    if (!entry) return nullptr;
    for (size_t j = 0; j < entry->actions.size(); ++j) {
        Action* action = entry->actions[j];
        if (action && action->getTag() == tag) return action;
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    const Entry* entry = impl_->entryOf(target);
    return entry ? entry->live : 0;
}

void ActionManager::pauseTarget(Node* target) {
    if (Entry* entry = impl_->entryOf(target)) entry->setPaused(true);
}

void ActionManager::resumeTarget(Node* target) {
    if (Entry* entry = impl_->entryOf(target)) entry->setPaused(false);
}

bool ActionManager::isTargetPaused(const Node* target) const {
    const Entry* entry = impl_->entryOf(target);
    return entry && entry->isPaused();
}

void ActionManager::update(float dt) {
    if (impl_->updating) {
        ENGINE_LOGW("action", "update: called from inside an action; ignored");
        return;
    }
    impl_->updating = true;
    std::vector<Entry>& entries = impl_->entries;
    const size_t count = entries.size();
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].flags) continue;  // dead or paused
        // The node and the actions stay alive for the pass even when a step removes them: what
        // is let go of now is released after it. A step may add entries, which moves them all:
        // the entry is looked up again after every step.
        const size_t actionCount = entries[i].actions.size();
        for (size_t j = 0; j < actionCount; ++j) {
            Action* action = entries[i].actions[j];
            if (!action) continue;
            const bool done = action->tick(dt);
            const Entry& entry = entries[i];
            // Still in its slot (not removed during its own step) and finished.
            if (done && entry.actions[j] == action) impl_->removeAt(i, j);
            if (entries[i].flags) break;  // the step stopped or paused its node
        }
    }
    impl_->updating = false;
    impl_->releaseLetGo();
    impl_->sweep();
}

}  // namespace engine
