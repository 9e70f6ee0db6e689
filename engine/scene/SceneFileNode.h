// The node that holds an embedded scene file: its root is this node's child, with its own
// timeline manager, and the options that say which timeline plays and when.
#pragma once

#include <string>

#include "engine/nodes/Node.h"

namespace engine {

class TimelineManager;

class SceneFileNode : public Node {
public:
    static SceneFileNode* create();
    SceneFileNode() = default;
    const char* getClassName() const override { return "SceneFile"; }

    // The embedded file's root (a child of this node), or none when it could not be read.
    Node* getFileRoot() const { return fileRoot_; }
    // The embedded file's timelines (the root's user object), or none.
    TimelineManager* getTimelineManager() const;

    const std::string& getFileName() const { return fileName_; }
    const std::string& getTimelineName() const { return timelineName_; }
    float getStretchFactor() const { return stretchFactor_; }
    bool isStartFromVisible() const { return startFromVisible_; }

    // The reader's setters; the root is added as a child.
    void setFileName(const std::string& name) { fileName_ = name; }
    void setTimelineName(const std::string& name) { timelineName_ = name; }
    void setStretchFactor(float factor) { stretchFactor_ = factor; }
    void setStartFromVisible(bool start) { startFromVisible_ = start; }
    void setFileRoot(Node* root);

    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

private:
    Node* fileRoot_ = nullptr;  // a child, retained as such
    std::string fileName_;
    std::string timelineName_;
    float stretchFactor_ = 1.f;
    bool startFromVisible_ = false;
};

}  // namespace engine
