// What the owner of a scene file (usually the screen that loads it) may implement to hear from
// the reader: member assignment, menu and control selectors, and timeline callbacks.
// The reader finds them with dynamic_cast on the owner (or on the file's root node).
#pragma once

#include <functional>
#include <string>

namespace engine {

class Action;
class Node;
class Ref;

// What a menu item calls when it is activated; the sender is the item.
using MenuHandler = std::function<void(Ref* sender)>;
// What a control calls for its events (a bit set of the control's event kinds).
using ControlHandler = std::function<void(Ref* sender, unsigned events)>;

// Told about every node whose member-variable name targets it; answers whether it took the
// node. Called once the whole file is built, in file order, before timelines start.
class SceneMemberAssigner {
public:
    virtual ~SceneMemberAssigner() = default;
    virtual bool onAssignMember(Ref* target, const std::string& memberName, Node* node) = 0;
};

// Turns selector names of menu items (and controls) that target it into callbacks; an empty
// function leaves the item without one. `item` is the node being loaded.
class SceneSelectorResolver {
public:
    virtual ~SceneSelectorResolver() = default;
    virtual MenuHandler onResolveMenuSelector(Ref* target, const std::string& selectorName,
                                              Node* item) = 0;
    virtual ControlHandler onResolveControlSelector(Ref* target, const std::string& selectorName,
                                                    Node* control) {
        (void)target;
        (void)selectorName;
        (void)control;
        return {};
    }
};

// Turns a callback key frame that targets it into an action (autoreleased, or none to drop the
// callback); the timeline runs the action on the file's root when it passes the key frame.
// The file's timeline manager keeps the action as long as the root lives, so the action must
// not retain an owner that holds the root (the two would keep each other alive).
class SceneCallbackResolver {
public:
    virtual ~SceneCallbackResolver() = default;
    virtual Action* onResolveTimelineCallback(Ref* target, const std::string& callbackName) = 0;
};

}  // namespace engine
