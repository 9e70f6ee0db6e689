// The GLES 2 renderer under the scene graph: a 2D projection per target, immediate drawing in
// visit order with automatic batching of quads, a small GL state cache, scissor and stencil
// helpers for clipping nodes, render-target switching and the built-in programs.
//
// Batching: quads go into one CPU vertex array and out through a prebuilt 16-bit quad index
// buffer. What is pending is sent when the array is full, when GL state that affects drawing
// changes (stencil, target, a scissor the CPU cannot apply) and at the end of the frame; it is
// sent as one draw call per run of equal texture, program, blend and alpha threshold, and a
// quad that overlaps nothing drawn since the last batch of its key joins that batch, so sheets
// that alternate without overlapping still share draw calls. The list lives in breaksBatch().
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/image/Image.h"
#include "engine/math/Geometry.h"
#include "engine/renderer/GLObjects.h"
#include "engine/renderer/ShaderProgram.h"

namespace engine {

// One vertex as the programs read it: design points, premultiplied colour, texture coordinate.
struct Vertex {
    float x = 0.f, y = 0.f;
    Color4B color;
    float u = 0.f, v = 0.f;
};
static_assert(sizeof(Vertex) == 20, "the vertex layout is shared with the programs");

// Corners in index order: bottom-left, bottom-right, top-left, top-right.
struct Quad {
    Vertex bl, br, tl, tr;
};

// A node-space rectangle (x0, y0)–(x1, y1) through a transform, kept as the products its
// corners are sums of: the same numbers give its exact bounds for culling and its vertices.
struct TransformedRect {
    float ax0, ax1, bx0, bx1;  // a·x + tx and b·x + ty for both x
    float cy0, cy1, dy0, dy1;  // c·y and d·y for both y

    TransformedRect(const AffineTransform& t, float x0, float y0, float x1, float y1)
        : ax0(t.a * x0 + t.tx),
          ax1(t.a * x1 + t.tx),
          bx0(t.b * x0 + t.ty),
          bx1(t.b * x1 + t.ty),
          cy0(t.c * y0),
          cy1(t.c * y1),
          dy0(t.d * y0),
          dy1(t.d * y1) {}

    float minX() const { return std::min(ax0, ax1) + std::min(cy0, cy1); }
    float maxX() const { return std::max(ax0, ax1) + std::max(cy0, cy1); }
    float minY() const { return std::min(bx0, bx1) + std::min(dy0, dy1); }
    float maxY() const { return std::max(bx0, bx1) + std::max(dy0, dy1); }

    // The corners with texture coordinates (bl, br, tl, tr as u, v pairs) and one colour.
    void write(Quad* out, const float uv[8], const Color4B& color) const {
        out->bl = {ax0 + cy0, bx0 + dy0, color, uv[0], uv[1]};
        out->br = {ax1 + cy0, bx1 + dy0, color, uv[2], uv[3]};
        out->tl = {ax0 + cy1, bx0 + dy1, color, uv[4], uv[5]};
        out->tr = {ax1 + cy1, bx1 + dy1, color, uv[6], uv[7]};
    }
};

enum class BuiltinProgram {
    TextureColor,      // texture × vertex colour; what sprites and labels use
    TextureAlphaTest,  // the same, discarding texels at or below a threshold (stencil masks)
    Color,             // vertex colour only (colour layers, solid rectangles)
};

// What a quad is drawn with. Consecutive quads with equal keys share one draw call.
struct DrawKey {
    GLuint texture = 0;
    ShaderProgram* program = nullptr;  // none: the standard textured (or colour) program
    BlendFunc blend;
    float alphaThreshold = 0.f;  // read only by programs that test alpha

    bool operator==(const DrawKey& o) const {
        return texture == o.texture && program == o.program && blend == o.blend &&
               alphaThreshold == o.alphaThreshold;
    }
    bool operator!=(const DrawKey& o) const { return !(*this == o); }
};

// Why a batch went out; counted per frame so the batching can be checked and tuned.
enum class FlushReason {
    Texture,
    Program,
    Blend,
    Threshold,
    BufferFull,
    StateChange,  // scissor, stencil, target, explicit flush()
    EndOfFrame,
    BatchingOff,
    Count
};

struct FrameStats {
    unsigned drawCalls = 0;
    unsigned quads = 0;
    unsigned culled = 0;  // quads skipped as wholly outside the target
    unsigned flushes[size_t(FlushReason::Count)] = {};
    unsigned flushesFor(FlushReason r) const { return flushes[size_t(r)]; }
};

// Scissor in design points of the current target.
struct ScissorState {
    bool enabled = false;
    Rect rect;
};

struct StencilState {
    bool enabled = false;
    GLuint writeMask = ~0u;
    GLenum func = GL_ALWAYS;
    GLint ref = 0;
    GLuint valueMask = ~0u;
    GLenum fail = GL_KEEP;
    GLenum depthFail = GL_KEEP;
    GLenum pass = GL_KEEP;
    bool operator==(const StencilState& o) const {
        return enabled == o.enabled && writeMask == o.writeMask && func == o.func && ref == o.ref &&
               valueMask == o.valueMask && fail == o.fail && depthFail == o.depthFail &&
               pass == o.pass;
    }
};

// Everything the cache tracks, for code that issues GL calls of its own and must leave the
// renderer's view of the context intact.
struct GLStateSnapshot {
    GLuint program = 0;
    GLuint texture = 0;
    BlendFunc blend;
    GLuint framebuffer = 0;
    bool depthMask = true;
    ScissorState scissor;
    StencilState stencil;
};

class Renderer {
public:
    // 16-bit indices would address 16384 quads; a batch holds a quarter of that, so that its
    // vertex array (320 KB) stays in a core's second-level cache from one batch to the next
    // instead of going out to memory and back with every field of sprites.
    static constexpr size_t kMaxQuadsPerBatch = 4096;
    // One stencil bit per nesting level of masks.
    static constexpr int kMaxStencilLevels = 8;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Builds programs and buffers in the current context; false (with a log line) when the
    // context cannot run them. The first renderer initialised becomes the active one.
    bool init();
    bool isInitialized() const { return initialized_; }
    // The renderer that render targets and screenshots use when not given one.
    static Renderer* active();
    void makeActive();

    // The context went away with every GL object in it: forget the names, delete nothing.
    void contextLost();
    // A new context is current: rebuild programs and buffers and reload every live texture
    // from its source. False when the programs cannot be rebuilt.
    bool contextRecreated();

    // ---- Frames ------------------------------------------------------------------------------
    // The framebuffer a frame draws into (0: the window's) and its size in pixels.
    void setDefaultFramebuffer(GLuint framebuffer, int pixelWidth, int pixelHeight);
    GLuint defaultFramebuffer() const { return defaultFramebuffer_; }
    int defaultFramebufferWidth() const { return defaultWidth_; }
    int defaultFramebufferHeight() const { return defaultHeight_; }
    void setClearColor(const Color4F& color) { clearColor_ = color; }
    // Clears the whole framebuffer (bars included) and maps the design area onto the viewport.
    void beginFrame(const Size& designSize, const Rect& viewportPixels);
    void endFrame();
    bool isInFrame() const { return inFrame_; }
    // Figures since the last beginFrame (or resetStats).
    const FrameStats& stats() const { return stats_; }
    void resetStats() { stats_ = FrameStats(); }
    // Off: every quad is its own draw call (for measuring what batching saves).
    void setBatchingEnabled(bool enabled);
    bool isBatchingEnabled() const { return batching_; }
    // Off: batches are built and counted as usual but dropped instead of drawn, so a benchmark
    // can time the engine's own side of a frame without the driver's.
    void setSubmitEnabled(bool enabled) { submit_ = enabled; }
    bool isSubmitEnabled() const { return submit_; }
    // On (the default): quads wholly outside the current target are skipped before they reach
    // the batch. Off draws them, for comparing pixels and measuring.
    void setCullingEnabled(bool enabled);
    bool isCullingEnabled() const { return culling_; }
    // On (the default): a quad joins an earlier batch of its own key when it overlaps nothing
    // drawn after that batch, which changes no pixel. Off keeps every quad in submission order.
    void setReorderingEnabled(bool enabled);
    bool isReorderingEnabled() const { return reordering_; }
    // On (the default): a scissor is applied on the CPU where that gives the same pixels (quads
    // wholly inside it kept, wholly outside dropped as culled, axis-aligned rectangles cut to
    // it), so changing the scissor does not break the batch. A quad it cannot cut that way gets
    // the GL scissor as before. Off: every scissor change flushes and sets the GL scissor.
    void setSoftScissorEnabled(bool enabled);
    bool isSoftScissorEnabled() const { return softScissor_; }

    // ---- Programs ----------------------------------------------------------------------------
    ShaderProgram* program(BuiltinProgram which) const;
    // Named programs for nodes that draw with their own; the renderer retains them.
    void addProgram(const std::string& name, ShaderProgram* program);
    ShaderProgram* getProgram(const std::string& name) const;
    // While pushed, quads of the standard textured program are drawn with the alpha-test
    // program and this threshold: how a node tree is drawn as a stencil mask. Nests.
    void pushAlphaTest(float threshold);
    void popAlphaTest();
    bool isAlphaTestActive() const { return !alphaTests_.empty(); }

    // ---- Drawing -----------------------------------------------------------------------------
    // Room for `count` quads (at most kMaxQuadsPerBatch) in the batch of `key`, flushing first
    // when the key breaks the batch or the array is full. Fill every corner.
    Quad* allocQuads(const DrawKey& key, size_t count) {
        // The common case, a quad like the one before with room left, needs no key resolved
        // and breaks nothing.
        if (sameKeyAsLast_ && quadCount_ != 0 && count != 0 &&
            count <= kMaxQuadsPerBatch - quadCount_ && key == lastKey_) {
            Quad* out = &quads_[quadCount_];
            quadCount_ += count;
            stats_.quads += unsigned(count);
            return out;
        }
        return allocQuadsSlow(key, count);
    }
    // allocQuads(key, 1) for when that takes the fast path above; none when it would not, so
    // that a caller's fast path makes no call and keeps its values in registers.
    Quad* continueBatch(const DrawKey& key) {
        if (sameKeyAsLast_ && quadCount_ != 0 && quadCount_ < kMaxQuadsPerBatch &&
            key == lastKey_) {
            ++stats_.quads;
            return &quads_[quadCount_++];
        }
        return nullptr;
    }
    // continueBatch() for the key of `texture` with the default program, blend and threshold,
    // which a caller that knows its key is plain can ask for without building it.
    Quad* continuePlainBatch(GLuint texture) {
        if (sameKeyAsLast_ && lastKeyPlain_ && quadCount_ != 0 && quadCount_ < kMaxQuadsPerBatch &&
            texture == lastKey_.texture) {
            ++stats_.quads;
            return &quads_[quadCount_++];
        }
        return nullptr;
    }
    // Whether a transformed rectangle lies wholly outside the current target; its `quads` then
    // count as culled and the caller skips them. Rotated and scaled rectangles are judged by
    // their transformed bounds.
    bool cull(const TransformedRect& r, unsigned quads = 1) {
        return cullBounds(r.minX(), r.minY(), r.maxX(), r.maxY(), quads);
    }
    // The same for bounds already known, in design points of the target.
    bool cullBounds(float minX, float minY, float maxX, float maxY, unsigned quads = 1) {
        if (maxX < cullMin_.x || minX > cullMax_.x || maxY < cullMin_.y || minY > cullMax_.y) {
            stats_.culled += quads;
            return true;
        }
        return false;
    }
    // The same for one axis (0: x, 1: y) of an upright rectangle, from its two edges in either
    // order: the sprites' test, an axis at a time.
    bool cullSpan(float e0, float e1, int axis) {
        const float lo = std::min(e0, e1), hi = std::max(e0, e1);
        const float min = axis == 0 ? cullMin_.x : cullMin_.y;
        const float max = axis == 0 ? cullMax_.x : cullMax_.y;
        if (hi < min || lo > max) {
            ++stats_.culled;
            return true;
        }
        return false;
    }
    bool cullRect(const AffineTransform& t, float x0, float y0, float x1, float y1,
                  unsigned quads = 1) {
        return cull(TransformedRect(t, x0, y0, x1, y1), quads);
    }
    void drawQuads(const DrawKey& key, const Quad* quads, size_t count);
    // A solid rectangle in a node's space (colour premultiplied), drawn with the colour program
    // and the given blend; as a stencil mask it writes only the stencil.
    void drawSolidRect(const AffineTransform& transform, const Rect& rect, const Color4B& color,
                       const BlendFunc& blend = BlendFunc::premultiplied());
    // A quad over the whole viewport of the current target.
    void drawFullViewportQuad(const Color4B& color,
                              const BlendFunc& blend = BlendFunc::premultiplied());
    // Sends what is pending now and leaves the context's state as the renderer's state says
    // (scissor included), for code that calls GL itself next.
    void flush();
    // The design area and viewport of the target being drawn.
    Size targetDesignSize() const { return target_.designSize; }
    Rect targetViewport() const { return target_.viewport; }
    // Pixels of the current target (rows from the top, premultiplied); flushes first.
    Image readPixels(int x, int y, int width, int height);

    // ---- Render targets ----------------------------------------------------------------------
    // Draws into `framebuffer` with the design area mapped onto all of its pixels, from a clean
    // clipping state (no scissor, no stencil level). Pop restores the previous target with its
    // scissor and stencil.
    void pushRenderTarget(GLuint framebuffer, const Size& pixelSize, const Size& designSize);
    void popRenderTarget();
    size_t renderTargetDepth() const { return targetStack_.size(); }

    // ---- State cache -------------------------------------------------------------------------
    void useProgram(GLuint program);
    void bindTexture(GLuint texture);
    void setBlendFunc(const BlendFunc& blend);
    void bindFramebuffer(GLuint framebuffer);
    void setDepthMask(bool write);
    // The texture is about to change or go away: flush a batch that uses it and forget it in
    // the cache.
    void textureChanged(GLuint texture);
    GLStateSnapshot snapshot() const;
    void restore(const GLStateSnapshot& state);
    // Someone else touched GL: re-apply everything the cache believes.
    void invalidateStateCache();

    // ---- Scissor (design points of the current target) ---------------------------------------
    bool isScissorEnabled() const { return scissor_.enabled; }
    Rect getScissorRect() const { return scissor_.rect; }
    ScissorState scissorState() const { return scissor_; }
    void setScissorRect(const Rect& rect);
    void disableScissor();
    void restoreScissor(const ScissorState& state);
    // Limits drawing to `rect`, intersected with the active scissor when there is one. False
    // when nothing is left to draw (the scissor is then empty).
    bool intersectScissor(const Rect& rect);

    // Clips drawing to a rectangle for a scope and restores the earlier scissor after it.
    class ScissorScope {
    public:
        ScissorScope(Renderer& renderer, const Rect& rect)
            : renderer_(renderer), saved_(renderer.scissorState()) {
            visible_ = renderer.intersectScissor(rect);
        }
        ~ScissorScope() { renderer_.restoreScissor(saved_); }
        ScissorScope(const ScissorScope&) = delete;
        ScissorScope& operator=(const ScissorScope&) = delete;
        // Whether anything of the rectangle is on screen.
        bool visible() const { return visible_; }

    private:
        Renderer& renderer_;
        ScissorState saved_;
        bool visible_ = false;
    };

    // ---- Stencil -----------------------------------------------------------------------------
    StencilState stencilState() const { return stencil_; }
    void setStencilState(const StencilState& state);
    // The nesting level in use, -1 when no mask is active.
    int stencilLevel() const { return stencilLevel_; }
    // Between beginStencilMask() and beginStencilContent(): what is drawn only writes the mask,
    // so even fully transparent quads count.
    bool isDrawingMask() const { return stencilLevel_ >= 0 && stencil_.func == GL_NEVER; }
    // Starts one more mask level: clears this level's bit, then everything drawn until
    // beginStencilContent() sets it without drawing colour. False at kMaxStencilLevels.
    bool beginStencilMask();
    // From here on drawing shows only where this level's mask and every enclosing one are set.
    void beginStencilContent();
    // Restores the stencil state from before beginStencilMask() and leaves the level.
    void endStencil();

private:
    struct Target {
        GLuint framebuffer = 0;
        Rect viewport;  // pixels
        Size designSize;
        bool valid = false;
    };
    struct StencilSave {
        StencilState state;
        bool depthMask = true;
    };
    struct SavedTarget {
        Target target;
        ScissorState scissor;
        StencilState stencil;
        int stencilLevel = -1;
        std::vector<StencilSave> stencilSaves;
        bool depthMask = true;
    };

    // A rectangle in design points of the current target.
    struct Box {
        float x0 = 0.f, y0 = 0.f, x1 = 0.f, y1 = 0.f;
    };
    // Consecutive quads of one key under one scissor, in the array from `start`.
    struct Run {
        uint32_t start = 0;
        uint32_t count = 0;
        bool hasBox = false;
        Box box;
    };
    // One draw call to be: runs of one key, drawn in the order of the list.
    struct Batch {
        DrawKey key;
        bool hasBox = false;
        Box box;  // of all its runs
        std::vector<uint32_t> runs;
    };

    Quad* allocQuadsSlow(const DrawKey& key, size_t count);
    // The open run is complete once the next allocation or a flush comes: cut it to its scissor
    // and give it its place among the batches.
    void closeRun();
    // Applies the run's scissor on the CPU; false when a quad needs the GL scissor.
    bool clipRunToScissor();
    void placeRun(uint32_t run);
    const Box& runBox(uint32_t run);
    const Box& batchBox(Batch& batch);
    // The GL scissor box of a rectangle, in design points.
    Box scissorBox(const Rect& rect) const;
    void scissorPixels(const Rect& rect, long out[4]) const;
    // Sends the placed batches; the open run, if any, stays pending.
    void submitBatches(FlushReason reason);
    void resetPending();
    // The target's design area with a margin for rounding; nothing is culled when culling is
    // off or the area is empty.
    void updateCullBounds();
    DrawKey resolve(const DrawKey& key) const;
    // The one list of batch breaks; Count when the quad can join the open batch.
    FlushReason breaksBatch(const DrawKey& next, size_t count) const;
    void flush(FlushReason reason);
    void applyTarget();
    void applyScissor();
    void applyStencil();
    void applyBlend(const BlendFunc& blend);
    void buildBuffers();

    bool initialized_ = false;
    bool inFrame_ = false;
    bool batching_ = true;
    bool submit_ = true;
    bool culling_ = true;
    bool reordering_ = true;
    bool softScissor_ = true;
    Vec2 cullMin_{-INFINITY, -INFINITY};
    Vec2 cullMax_{INFINITY, INFINITY};
    FrameStats stats_;
    Color4F clearColor_{0.f, 0.f, 0.f, 1.f};

    GLuint defaultFramebuffer_ = 0;
    int defaultWidth_ = 0;
    int defaultHeight_ = 0;
    Target target_;
    std::vector<SavedTarget> targetStack_;
    unsigned projectionSerial_ = 1;

    RefPtr<ShaderProgram> builtin_[3];
    std::map<std::string, RefPtr<ShaderProgram>> programs_;
    std::vector<float> alphaTests_;

    std::unique_ptr<Quad[]> quads_;
    std::unique_ptr<Quad[]> ordered_;  // the pending quads in batch order, when they moved
    size_t quadCount_ = 0;
    // The open run: its key (resolved), where it starts, and the scissor it was drawn under.
    bool runOpen_ = false;
    DrawKey batchKey_;
    uint32_t runStart_ = 0;
    ScissorState runScissor_;
    std::vector<Run> runs_;
    std::vector<Batch> batches_;  // the first batchCount_ are in use; the rest keep capacity
    size_t batchCount_ = 0;
    bool reordered_ = false;  // a run joined a batch other than the last
    // The key as given for the open batch, before resolution; valid while nothing that the
    // resolution reads (the alpha-test stack, batching) has changed.
    DrawKey lastKey_;
    bool lastKeyPlain_ = false;  // lastKey_ has the default program, blend and threshold
    bool sameKeyAsLast_ = false;
    GLBuffer vertexBuffer_;
    GLBuffer indexBuffer_;

    // The cache: what the context holds as far as this renderer knows.
    GLuint program_ = 0;
    GLuint texture_ = 0;
    BlendFunc blend_;
    GLuint framebuffer_ = 0;
    bool depthMask_ = true;
    ScissorState scissor_;  // as asked for; the GL scissor may differ while the CPU applies it
    ScissorState glScissor_;
    StencilState stencil_;
    int stencilLevel_ = -1;
    std::vector<StencilSave> stencilSaves_;
};

}  // namespace engine
