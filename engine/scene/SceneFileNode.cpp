// The embedded-file node: keeps track of its file's root so the framework can tell an embedded
// root from any other child, and forgets it when the root is taken away.
#include "engine/scene/SceneFileNode.h"

#include "engine/scene/TimelineManager.h"

namespace engine {

SceneFileNode* SceneFileNode::create() {
    return createObject<SceneFileNode>();
}

TimelineManager* SceneFileNode::getTimelineManager() const {
    return fileRoot_ ? dynamic_cast<TimelineManager*>(fileRoot_->getUserObject()) : nullptr;
}

void SceneFileNode::setFileRoot(Node* root) {
    if (root == fileRoot_) return;
    if (fileRoot_) removeChild(fileRoot_, true);
    fileRoot_ = root;
    if (root) addChild(root);
}

void SceneFileNode::removeChild(Node* child, bool cleanup) {
    if (child && child == fileRoot_) fileRoot_ = nullptr;
    Node::removeChild(child, cleanup);
}

void SceneFileNode::removeAllChildrenWithCleanup(bool cleanup) {
    fileRoot_ = nullptr;
    Node::removeAllChildrenWithCleanup(cleanup);
}

}  // namespace engine
