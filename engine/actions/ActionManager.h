// Runs the actions of every node. A node with actions is retained here until its last action
// ends or is removed; actions are advanced once per frame in the order they were added.
// Adding or removing actions from inside an action (a call-function step) is safe.
#pragma once

#include <cstddef>

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts the action on the target (the action is retained); paused actions wait for
    // resumeTarget.
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;

    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;

    // Advances every running action by dt; finished actions are stopped and removed.
    void update(float dt);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace engine
