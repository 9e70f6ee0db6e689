// Loaders of the engine's own node classes. They are public so that other classes can derive
// their loaders from the loader of their base class and pass unknown names on to it.
#pragma once

#include "engine/scene/NodeLoader.h"

namespace engine {

// "Layer": touch and keypad switches besides the node properties.
class LayerLoader : public NodeLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
};

// "SceneFile": another file embedded here. "file" names it; "timelineName" picks its
// auto-play timeline, "stretchFactor" scales its times, "startFromVisible" starts it whenever
// the node turns visible (and stops it when hidden) instead of at load.
class SceneFileLoader : public NodeLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
    void onLoaded(Node* node, SceneLoadContext& context) override;
};

// Registers the loaders of the drawing nodes (sprites, colour layers, nine-slices, labels,
// menus); called by registerStandardLoaders.
void registerDrawingLoaders(SceneLoaderRegistry& registry);

}  // namespace engine
