// Loaders of the framework's node classes: each handles its own properties and hands the rest
// to the loader of the class it derives from.
#include "Classes/framework/PlioFrameworkLoaders.h"

#include <memory>

#include "Classes/framework/PlioClipLayer.h"
#include "Classes/framework/PlioClipNode.h"
#include "Classes/framework/PlioMaskSprite.h"
#include "Classes/framework/PlioScrollView.h"
#include "engine/base/Log.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SceneValues.h"

using engine::Node;
using engine::SceneLoadContext;

// ---- PlioScrollView --------------------------------------------------------------------------

Node* PlioScrollViewLoader::createNode(SceneLoadContext& context) {
    (void)context;
    return PlioScrollView::create();
}

// Answers true for the names it handles even after reporting a bad value, so a rejected value is
// never offered to the layer loader as well.
bool PlioScrollViewLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                                      SceneLoadContext& context) {
    std::string why;  // what is wrong with a bad value, for the log line
    auto* view = dynamic_cast<PlioScrollView*>(node);
    // A node of another class gets only the layer's handling, for every name including
    // "contentSize".
    if (!view) return LayerLoader::onProperty(node, name, value, context);
    if (name == "contentSize") {
        engine::Size size;
        if (engine::scenevalue::toSize(value, context.parentSize(), size, &why)) {
            // The size goes to the view's window instead of the layer loader's own "contentSize"
            // handling. The parent's size is passed to toSize because a length may be given as a
            // percentage.
            view->setViewSize(size);
        } else {
            context.badValue(name, value, "[width, height] of non-negative numbers or \"n%\" texts",
                             why);
        }
    } else if (name == "container") {
        // This branch reads getViewSize(), so "contentSize" has to be applied before it; that is
        // why firstProperties() lists that name.
        std::string file;
        if (!engine::scenevalue::toString(value, file) || file.empty()) {
            context.badValue(name, value, "a scene file name");
            return true;
        }
        // The content's relative lengths refer to the window it is seen through.
        Node* root = context.readEmbeddedFile(file, view->getViewSize());
        if (root) {
            view->setContainer(root);
        } else {
            // An unreadable file is only a warning: setContainer is not called, and the property
            // still counts as handled.
            context.warn("container file \"" + file + "\" could not be read; the view stays empty");
        }
    } else if (name == "direction" || name == "clipsToBounds" || name == "bounces") {
        // Decided by code: the view stays vertical, clipped and without bounce distances.
    } else {
        return LayerLoader::onProperty(node, name, value, context);
    }
    return true;
}

// ---- Clipping nodes --------------------------------------------------------------------------

Node* PlioClipLayerLoader::createNode(SceneLoadContext& context) {
    // Starts opaque white and as large as the parent, so a layer whose scene file gives no size
    // covers its parent.
    const engine::Size parent = context.parentSize();
    return PlioClipLayer::create(engine::Color4B(255, 255, 255, 255), parent.width, parent.height);
}

bool PlioClipLayerLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                                     SceneLoadContext& context) {
    auto* layer = dynamic_cast<PlioClipLayer*>(node);
    // Past this test the node is a clip layer and the name is "useBackgroundColor"; everything
    // else belongs to the colour layer's loader.
    if (!layer || name != "useBackgroundColor") {
        return LayerColorLoader::onProperty(node, name, value, context);
    }
    bool use = false;
    if (engine::scenevalue::toBool(value, use)) {
        // Called only with a value that converted, so a bad one leaves the layer's setting as it
        // was.
        layer->setUseBackgroundColor(use);
    } else {
        context.badValue(name, value, "a bool");
    }
    return true;
}

Node* PlioClipNodeLoader::createNode(SceneLoadContext& context) {
    (void)context;
    return PlioClipNode::create();
}

Node* PlioMaskSpriteLoader::createNode(SceneLoadContext& context) {
    (void)context;
    return PlioMaskSprite::create();
}

bool PlioMaskSpriteLoader::onProperty(Node* node, const std::string& name, const Json::Value& value,
                                      SceneLoadContext& context) {
    auto* sprite = dynamic_cast<PlioMaskSprite*>(node);
    // As with the clip layer, one test sends both foreign nodes and foreign names to the base
    // loader.
    if (!sprite || name != "useMask") return SpriteLoader::onProperty(node, name, value, context);
    bool use = false;
    if (engine::scenevalue::toBool(value, use)) {
        sprite->setUseMask(use);
    } else {
        context.badValue(name, value, "a bool");
    }
    return true;
}

// ---- Registration ----------------------------------------------------------------------------

void registerPlioNodeLoaders(engine::SceneLoaderRegistry* registry) {
    // Passing a registry fills that one alone; the shared registry is not touched then.
    engine::SceneLoaderRegistry* target =
        registry ? registry : engine::SceneLoaderRegistry::getInstance();
    // One loader object serves all nodes of its class, so loaders must keep no state about a
    // single node; what they need arrives through the node and the context. The names are those
    // that scene files use for the classes.
    target->registerLoader("PlioScrollView", std::make_shared<PlioScrollViewLoader>());
    target->registerLoader("PlioClipLayer", std::make_shared<PlioClipLayerLoader>());
    target->registerLoader("PlioClipNode", std::make_shared<PlioClipNodeLoader>());
    target->registerLoader("PlioMaskSprite", std::make_shared<PlioMaskSpriteLoader>());
}
