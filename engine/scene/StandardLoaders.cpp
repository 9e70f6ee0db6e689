// Loaders of the engine's structural classes (plain nodes, layers, embedded files), and the
// registration of every built-in loader.
#include "engine/scene/StandardLoaders.h"

#include "engine/base/Log.h"
#include "engine/nodes/Scene.h"
#include "engine/scene/SceneFileNode.h"
#include "engine/scene/SceneValues.h"
#include "engine/scene/TimelineManager.h"

#include <cmath>

namespace engine {

namespace {

// Makes layers and embedded-file nodes, applies their properties and registers the loaders under
// the class names used in scene files. Properties a loader does not own go on to NodeLoader. For
// an embedded file, onProperty only stores the options on the node; onLoaded then reads the file
// and applies them to its timeline manager. The properties must therefore be set before onLoaded
// runs. This key names the visibility listener that onLoaded installs.
constexpr const char* kVisibilityKey = "scene.startFromVisible";

}  // namespace

// ---- Layer ----------------------------------------------------------------------------------

Node* LayerLoader::createNode(SceneLoadContext& context) {
    (void)context;
    return Layer::create();
}

// Handles the four touch and key properties and passes the rest to NodeLoader. A bad value is
// reported and the layer keeps its setting, yet the answer is still true, because the name was
// recognised.
bool LayerLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                             SceneLoadContext& context) {
    std::string why;  // what is wrong with a bad value, for the log line
    // The name first: most properties are the node's, and the cast costs more than the test.
    const bool own = isProperty(name, "touchEnabled") || isProperty(name, "keypadEnabled") ||
                     isProperty(name, "swallowsTouches") || isProperty(name, "touchPriority");
    auto* layer = own ? dynamic_cast<Layer*>(node) : nullptr;
    // Null either because the name is not a layer's or because the node is no Layer; NodeLoader
    // decides in both cases.
    if (!layer) return NodeLoader::onProperty(node, name, value, context);
    bool b = false;
    int i = 0;
    if (isProperty(name, "touchEnabled")) {
        if (scenevalue::toBool(value, b)) {
            layer->setTouchEnabled(b);
        } else {
            context.badValue(name, value, "a bool");
        }
    } else if (isProperty(name, "keypadEnabled")) {
        if (scenevalue::toBool(value, b)) {
            layer->setKeypadEnabled(b);
        } else {
            context.badValue(name, value, "a bool");
        }
    } else if (isProperty(name, "swallowsTouches")) {
        if (scenevalue::toBool(value, b)) {
            layer->setSwallowsTouches(b);
        } else {
            context.badValue(name, value, "a bool");
        }
    } else if (isProperty(name, "touchPriority")) {
        if (scenevalue::toInt(value, i, &why)) {
            layer->setTouchPriority(i);
        } else {
            context.badValue(name, value, "an integer", why);
        }
    } else {
        return NodeLoader::onProperty(node, name, value, context);
    }
    return true;
}

// ---- Embedded files -------------------------------------------------------------------------

Node* SceneFileLoader::createNode(SceneLoadContext& context) {
    (void)context;
    return SceneFileNode::create();
}

bool SceneFileLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                                 SceneLoadContext& context) {
    std::string why;  // what is wrong with a bad value, for the log line
    auto* fileNode = dynamic_cast<SceneFileNode*>(node);
    if (!fileNode) return NodeLoader::onProperty(node, name, value, context);
    std::string text;
    if (isProperty(name, "file")) {
        // An empty name is refused like a wrong type, since onLoaded reads an empty file name as
        // no file given.
        if (scenevalue::toString(value, text) && !text.empty()) {
            fileNode->setFileName(text);
        } else {
            context.badValue(name, value, "a file name");
        }
    } else if (isProperty(name, "timelineName")) {
        // An empty text is accepted here: onLoaded then leaves the embedded file's own auto-play
        // choice alone.
        if (scenevalue::toString(value, text)) {
            fileNode->setTimelineName(text);
        } else {
            context.badValue(name, value, "a text");
        }
    } else if (isProperty(name, "stretchFactor")) {
        float f = 1.f;
        // Zero and negative factors convert well, so `why` stays empty for them and the log line
        // has only the expected kind to go by.
        if (scenevalue::toFloat(value, f, &why) && f > 0.f) {
            fileNode->setStretchFactor(f);
        } else {
            context.badValue(name, value, "a positive number", why);
        }
    } else if (isProperty(name, "startFromVisible")) {
        bool b = false;
        if (scenevalue::toBool(value, b)) {
            fileNode->setStartFromVisible(b);
        } else {
            context.badValue(name, value, "a bool");
        }
    } else {
        return NodeLoader::onProperty(node, name, value, context);
    }
    return true;
}

// Reads the embedded file, attaches its root, then sets up its timelines. The order matters: the
// root brings the manager, and stretching and the timeline choice must be in place before anything
// plays.
void SceneFileLoader::onLoaded(Node* node, SceneLoadContext& context) {
    auto* fileNode = dynamic_cast<SceneFileNode*>(node);
    if (!fileNode) return;
    if (fileNode->getFileName().empty()) {
        context.warn("embedded file node without a \"file\"");
        return;
    }
    // The embedded root measures itself against this node, or against what this node is
    // measured against while it has no size of its own.
    Size against = node->getContentSize();
    // Falls back only when neither side is positive. A node of 200 by 0 still measures by itself,
    // so a height of "50%" in the embedded root comes to 0.
    if (against.width <= 0.f && against.height <= 0.f) against = context.parentSize();
    // The auto-play timeline starts at the end of the read (once the options below are in),
    // or when the node is shown.
    Node* root =
        context.readEmbeddedFile(fileNode->getFileName(), against, !fileNode->isStartFromVisible());
    if (!root) return;
    fileNode->setFileRoot(root);
    // A node without a size takes the root's; one sized in the outer file keeps its own.
    if (node->getContentSize() == Size()) node->setContentSize(root->getContentSize());

    auto* manager = dynamic_cast<TimelineManager*>(root->getUserObject());
    // Without a manager on the root there is nothing to stretch, choose or play, so the content
    // stays attached and the timeline options have no effect.
    if (!manager) return;
    if (fileNode->getStretchFactor() != 1.f) manager->stretchTimes(fileNode->getStretchFactor());
    if (!fileNode->getTimelineName().empty()) {
        int id = manager->getTimelineId(fileNode->getTimelineName());
        if (id < 0) {
            context.warn("embedded file \"" + fileNode->getFileName() + "\" has no timeline \"" +
                         fileNode->getTimelineName() + "\"; nothing plays automatically");
        }
        // A negative id is passed on too, after the warning, so a misspelt name replaces the
        // file's own auto-play choice instead of falling back to it.
        manager->setAutoPlayTimelineId(id);
    }
    if (fileNode->isStartFromVisible()) {
        // The listener captures this reference, so the manager stays alive for as long as the
        // listener does, even if the root lets go of it.
        RefPtr<TimelineManager> keep(manager);
        node->setVisibilityListener(kVisibilityKey, [keep](Node*, bool visible) {
            if (visible) {
                // Runs on every change to visible, so the timeline is started again each time the
                // node is shown, not just the first time.
                keep->runAutoPlayTimeline();
            } else {
                keep->stop();
            }
        });
    }
}

// ---- Registration ---------------------------------------------------------------------------

void registerStandardLoaders(SceneLoaderRegistry& registry) {
    // The names are the keys under which the registry holds these loaders, so changing one breaks
    // the scene files that use it.
    registry.registerLoader("Node", std::make_shared<NodeLoader>());
    registry.registerLoader("Layer", std::make_shared<LayerLoader>());
    registry.registerLoader("SceneFile", std::make_shared<SceneFileLoader>());
    registerDrawingLoaders(registry);
}

}  // namespace engine
