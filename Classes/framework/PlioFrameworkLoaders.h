// Scene-file loaders of the framework's own node classes (scroll view and clipping nodes), and
// the one registration call the app makes at start.
#pragma once

#include "engine/scene/StandardLoaders.h"

namespace engine {
class SceneLoaderRegistry;
}

// "PlioScrollView": "contentSize" is the view size, "container" an embedded scene file whose
// root becomes the content. "direction", "clipsToBounds" and "bounces" are read and ignored
// (code decides them); the rest is handled as for a layer.
class PlioScrollViewLoader : public engine::LayerLoader {
public:
    engine::Node* createNode(engine::SceneLoadContext& context) override;
    std::vector<std::string> firstProperties() const override { return {"contentSize"}; }
    bool onProperty(engine::Node* node, const std::string& name, const Json::Value& value,
                    engine::SceneLoadContext& context) override;
};

// "PlioClipLayer": a colour layer (as large as its parent unless sized) with
// "useBackgroundColor" (bool).
class PlioClipLayerLoader : public engine::LayerColorLoader {
public:
    engine::Node* createNode(engine::SceneLoadContext& context) override;
    bool onProperty(engine::Node* node, const std::string& name, const Json::Value& value,
                    engine::SceneLoadContext& context) override;
};

// "PlioClipNode": node properties only; its first child is the mask.
class PlioClipNodeLoader : public engine::NodeLoader {
public:
    engine::Node* createNode(engine::SceneLoadContext& context) override;
};

// "PlioMaskSprite": a sprite with "useMask" (bool).
class PlioMaskSpriteLoader : public engine::SpriteLoader {
public:
    engine::Node* createNode(engine::SceneLoadContext& context) override;
    bool onProperty(engine::Node* node, const std::string& name, const Json::Value& value,
                    engine::SceneLoadContext& context) override;
};

// Adds the framework's classes to the registry (the shared one when none is given).
void registerPlioNodeLoaders(engine::SceneLoaderRegistry* registry = nullptr);
