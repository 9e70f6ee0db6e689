// Sprite: a node that shows a rectangle of a texture (a whole picture or a sheet frame, maybe
// rotated and trimmed), flipped, tinted and blended as asked; one quad in the batch.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/base/RefPtr.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

class Sprite : public Node {
public:
    // An empty sprite (no texture, draws nothing until it gets one).
    static Sprite* create();
    // A picture through the texture cache; none when it cannot be loaded.
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // From the sprite-frame cache; none (and a log line) when the name is unknown.
    static Sprite* createWithSpriteFrameName(const std::string& name);

    Sprite();
    ~Sprite() override;
    bool init() override;
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    bool initWithTexture(Texture2D* texture);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithFile(const std::string& file);
    const char* getClassName() const override { return "Sprite"; }

    // ---- Texture and rectangle ---------------------------------------------------------------
    // Keeps the texture rectangle; a sprite that had none shows the whole texture.
    virtual void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return texture_.get(); }
    // In points of the texture, origin top-left; the content size becomes the rectangle's.
    void setTextureRect(const Rect& rect);
    // untrimmedSize becomes the content size; the rectangle sits in it by the frame offset.
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    const Rect& getTextureRect() const { return rect_; }
    bool isTextureRectRotated() const { return rotated_; }
    virtual void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& name);
    // The frame shown now (a new one when the sprite was set up from a texture).
    SpriteFrame* getSpriteFrame() const;
    bool isFrameDisplayed(SpriteFrame* frame) const;

    // ---- Looks -------------------------------------------------------------------------------
    void setFlippedX(bool flipped);
    void setFlippedY(bool flipped);
    bool isFlippedX() const { return flippedX_; }
    bool isFlippedY() const { return flippedY_; }
    void setBlendFunc(const BlendFunc& blend) {
        ownKey().blend = blend;
        updatePlainKey();
    }
    const BlendFunc& getBlendFunc() const { return ownKey_ ? ownKey_->blend : kDefaultBlend; }
    // On (the default for premultiplied textures): opacity scales the colour too.
    void setOpacityModifyRGB(bool modify) { opacityModifyRGB_ = modify; }
    bool isOpacityModifyRGB() const { return opacityModifyRGB_; }
    // None: the standard textured program.
    void setProgram(ShaderProgram* program) {
        ownKey().program = program;
        updatePlainKey();
    }
    ShaderProgram* getProgram() const { return ownKey_ ? ownKey_->program.get() : nullptr; }
    // The threshold a program that tests alpha reads.
    void setAlphaThreshold(float threshold) {
        ownKey().alphaThreshold = threshold;
        updatePlainKey();
    }
    float getAlphaThreshold() const { return ownKey_ ? ownKey_->alphaThreshold : 0.f; }

    // The quad in node space as drawn (colours not applied); for tests and subclasses.
    Quad getLocalQuad() const;

    // A leaf sprite's visit draws its quad straight from the parent's state, without composing
    // a state of its own; one with children visits as any node does.
    void visit(Renderer& renderer, const RenderState& parentState) override;
    // Final, so that the leaf visit above draws what any visit would: a subclass that draws
    // otherwise overrides visit (as the mask sprite does) and may call this.
    void draw(Renderer& renderer, const RenderState& state) final;
    // The drawn rectangle sits in the content size, so a new size makes the quad again.
    void setContentSize(const Size& size) override;

protected:
    // Subclasses that keep derived data (mask pictures) hear about new content here.
    virtual void contentChanged() {}
    void updateQuad() const;

private:
    // The drawn rectangle in node space and the texture coordinates of its bottom-left and
    // top-right corners: a quad without its colours and its repeated values. The other two
    // corners mix them, u with the other corner's v, the other way round for a rotated frame.
    struct LocalRect {
        float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
        float u0 = 0.f, v0 = 0.f, u1 = 0.f, v1 = 0.f;
        // The corners' texture coordinates (bl, br, tl, tr as u, v pairs).
        void texCoords(bool rotated, float uv[8]) const {
            const float br[2] = {rotated ? u0 : u1, rotated ? v1 : v0};
            const float tl[2] = {rotated ? u1 : u0, rotated ? v0 : v1};
            uv[0] = u0, uv[1] = v0, uv[2] = br[0], uv[3] = br[1];
            uv[4] = tl[0], uv[5] = tl[1], uv[6] = u1, uv[7] = v1;
        }
    };
    const LocalRect& localRect() const {
        if (quadDirty_) updateQuad();
        return local_;
    }
    // The quad through a node-to-world transform at an alpha in 0..1: draw() and the leaf visit.
    void drawQuad(Renderer& renderer, const AffineTransform& t, float alpha);
    // Apart from drawQuad, which they would only make longer: whether a quad of alpha 0 can be
    // left out, and the quad through a turned or sheared transform.
    bool skipsTransparent(const Renderer& renderer) const;
    // The quad through a transform that only scales and moves (x·a + tx, y·d + ty), and its
    // corners (x0, y0)-(x1, y1) in world space added where the batch does not simply go on.
    inline void drawUpright(Renderer& renderer, float a, float d, float tx, float ty, float alpha);
    void appendUpright(Renderer& renderer, float x0, float y0, float x1, float y1, float alpha);
    // The upright quad with corners (x0, y0)-(x1, y1) in world space.
    inline void writeUpright(Quad* out, float x0, float y0, float x1, float y1, float alpha) const;
    void drawTurned(Renderer& renderer, const AffineTransform& t, float alpha);
    DrawKey drawKey(const Texture2D* texture) const {
        DrawKey key;
        key.texture = texture->glName();
        // Most sprites draw with the defaults: their key needs none of the fields below.
        if (!plainKey_) {
            key.program = ownKey_->program.get();
            key.blend = ownKey_->blend;
            key.alphaThreshold = ownKey_->alphaThreshold;
        }
        return key;
    }
    // A program, blend or threshold of the sprite's own, made when one is first set: most
    // sprites keep the defaults and a pointer where the three would be.
    struct OwnKey {
        RefPtr<ShaderProgram> program;
        BlendFunc blend;
        float alphaThreshold = 0.f;
    };
    static const BlendFunc kDefaultBlend;
    OwnKey& ownKey() {
        if (!ownKey_) ownKey_.reset(new OwnKey());
        return *ownKey_;
    }
    void updatePlainKey() {
        const DrawKey plain;
        plainKey_ = !ownKey_ || (!ownKey_->program && ownKey_->blend == plain.blend &&
                                 ownKey_->alphaThreshold == plain.alphaThreshold);
    }
    // Whether a transform neither turns nor shears: b and c zero, of either sign, in one test
    // of their bits (what `b == 0.f && c == 0.f` answers).
    static bool isUpright(const AffineTransform& t) {
        uint32_t b, c;
        std::memcpy(&b, &t.b, sizeof b);
        std::memcpy(&c, &t.c, sizeof c);
        return ((b | c) & 0x7fffffffu) == 0;
    }

    // What every draw reads (the flags in the node's tail padding, then the texture and the
    // local rectangle), within 160 bytes of the sprite's start; then what only set-up and sprites
    // with a key of their own read.
    mutable bool quadDirty_ = true;
    bool opacityModifyRGB_ = true;
    bool rotated_ = false;  // also how local_'s texture coordinates lie
    bool plainKey_ = true;  // no program, the default blend and no threshold
    RefPtr<Texture2D> texture_;
    mutable LocalRect local_;
    std::unique_ptr<OwnKey> ownKey_;
    bool hasRect_ = false;
    bool flippedX_ = false;
    bool flippedY_ = false;
    Rect rect_;
    Vec2 frameOffset_;  // of the trimmed rectangle's centre from the untrimmed centre
};

// Premultiplied vertex colour for a node colour at an alpha in 0..1.
inline Color4B premultipliedColor(const Color3B& c, float alpha, bool modifyRGB = true) {
    // What most nodes are drawn with, and what the rounding below gives for it.
    if (alpha >= 1.f) return Color4B(c.r, c.g, c.b, 255);
    if (alpha < 0.f) alpha = 0.f;
    const float k = modifyRGB ? alpha : 1.f;
    return Color4B(uint8_t(c.r * k + 0.5f), uint8_t(c.g * k + 0.5f), uint8_t(c.b * k + 0.5f),
                   uint8_t(alpha * 255.f + 0.5f));
}

// Writes a node-space quad into the batch through a transform, with one colour.
inline void emitQuad(Quad* out, const Quad& local, const AffineTransform& t, const Color4B& color) {
    const Vertex* src = &local.bl;
    Vertex* dst = &out->bl;
    for (int i = 0; i < 4; ++i) {
        const float x = src[i].x, y = src[i].y;
        dst[i].x = t.a * x + t.c * y + t.tx;
        dst[i].y = t.b * x + t.d * y + t.ty;
        dst[i].color = color;
        dst[i].u = src[i].u;
        dst[i].v = src[i].v;
    }
}

}  // namespace engine
