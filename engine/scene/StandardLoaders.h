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

// ---- Drawing nodes --------------------------------------------------------------------------

// "Sprite": "sheet" (a frame sheet to add first), "file" (a picture) or "frame" (a sheet
// frame), "blend", "flipX", "flipY". Sprite-frame key frames work on its nodes.
class SpriteLoader : public NodeLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    std::vector<std::string> firstProperties() const override { return {"sheet", "file", "frame"}; }
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
    TimelineManager::FrameSetter frameSetter() const override;
};

// "LayerColor": a layer filled with its colour and opacity (white and opaque unless given),
// as large as its parent unless a content size is given; "blend".
class LayerColorLoader : public LayerLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
};

// "Scale9Sprite": "sheet", "file" or "frame", then "capInsets" [x, y, w, h] or "insets"
// [left, top, right, bottom]; the content size is the size drawn (the picture's own size when
// omitted); "blend".
class Scale9SpriteLoader : public NodeLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    std::vector<std::string> firstProperties() const override {
        return {"sheet", "file", "frame", "capInsets", "insets"};
    }
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
    void onLoaded(Node* node, SceneLoadContext& context) override;
};

// "Label": "text", "font" (a font file or "system"), "fontSize", "dimensions" [w, h],
// "hAlign" ("left", "center", "right"), "vAlign" ("top", "center", "bottom"); sprite looks.
class LabelLoader : public SpriteLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    std::vector<std::string> firstProperties() const override {
        return {"font", "fontSize", "dimensions", "hAlign", "vAlign", "text"};
    }
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
};

// "Menu": a layer of menu items; "enabled".
class MenuLoader : public LayerLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
};

// "MenuItem": a touch area; "selector" is a selector name for the owner, or
// {"name": ..., "target": "owner" | "root"}; "enabled".
class MenuItemLoader : public NodeLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
};

// "MenuItemImage": "normal", "selected", "disabled" pictures (or "normalFrame",
// "selectedFrame", "disabledFrame" sheet frames), besides the menu-item properties.
class MenuItemImageLoader : public MenuItemLoader {
public:
    Node* createNode(SceneLoadContext& context) override;
    std::vector<std::string> firstProperties() const override {
        return {"sheet",         "normal",   "normalFrame",  "selected",
                "selectedFrame", "disabled", "disabledFrame"};
    }
    bool onProperty(Node* node, const std::string& name, const Json::Value& value,
                    SceneLoadContext& context) override;
};

// Registers the loaders of the drawing nodes (sprites, colour layers, nine-slices, labels,
// menus); called by registerStandardLoaders.
void registerDrawingLoaders(SceneLoaderRegistry& registry);

}  // namespace engine
