// Scale9Sprite: a nine-slice picture. The corners keep their size, the edges stretch along one
// axis and the centre along both, so a small frame art fills any preferred size.
#pragma once

#include <string>

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/renderer/Renderer.h"

namespace engine {

class Scale9Sprite : public Node {
public:
    // capInsets is the centre slice in points of the picture, origin top-left; an empty
    // rectangle slices the picture in thirds.
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets = Rect());
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect());
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name,
                                                   const Rect& capInsets = Rect());

    Scale9Sprite() = default;
    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    const char* getClassName() const override { return "Scale9Sprite"; }

    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return capInsets_; }
    // The same slices as distances from each edge, in points.
    void setInsets(float left, float top, float right, float bottom);
    // The size drawn; the same as the content size.
    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }
    // The picture's own size.
    Size getOriginalSize() const;

    void setBlendFunc(const BlendFunc& blend) { blend_ = blend; }
    const BlendFunc& getBlendFunc() const { return blend_; }

    // The nine quads in node space (fewer when a slice is empty); for tests.
    const std::vector<Quad>& getLocalQuads() const;

    void draw(Renderer& renderer, const RenderState& state) override;

private:
    void rebuild() const;

    RefPtr<SpriteFrame> frame_;
    Rect capInsets_;
    BlendFunc blend_;
    mutable std::vector<Quad> quads_;
    mutable bool dirty_ = true;
    mutable Size builtFor_;
};

}  // namespace engine
