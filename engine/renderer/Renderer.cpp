// The batching renderer: quad submission, flushes, the state cache, targets, scissor and
// stencil.
#include "engine/renderer/Renderer.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/renderer/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace engine {

namespace {
Renderer* s_active = nullptr;

// Column-major orthographic projection of [0, w] × [0, h] onto the viewport.
void orthoMatrix(const Size& size, float out[16]) {
    const float w = size.width > 0.f ? size.width : 1.f;
    const float h = size.height > 0.f ? size.height : 1.f;
    std::fill(out, out + 16, 0.f);
    out[0] = 2.f / w;
    out[5] = 2.f / h;
    out[10] = -1.f;
    out[12] = -1.f;
    out[13] = -1.f;
    out[15] = 1.f;
}

// Design points a quad's bounds may stray outside the target and still be drawn: more than
// the rounding of a transform, less than anything visible.
constexpr float kCullMargin = 1.f;

Rect normalized(const Rect& r) {
    Rect n = r;
    if (n.size.width < 0.f) {
        n.origin.x += n.size.width;
        n.size.width = -n.size.width;
    }
    if (n.size.height < 0.f) {
        n.origin.y += n.size.height;
        n.size.height = -n.size.height;
    }
    return n;
}
}  // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() {
    if (s_active == this) s_active = nullptr;
}

Renderer* Renderer::active() {
    return s_active;
}
void Renderer::makeActive() {
    s_active = this;
}

bool Renderer::init() {
    if (initialized_) return true;
    // The renderer may be made before any frame runs; its programs must not wait in the
    // process's bottom pool.
    PoolScope pool;
    builtin_[0] = ShaderProgram::create("texture-color", shaders::kPositionTextureColorVert,
                                        shaders::kPositionTextureColorFrag);
    builtin_[1] = ShaderProgram::create("texture-alpha-test", shaders::kPositionTextureColorVert,
                                        shaders::kAlphaTestFrag);
    builtin_[2] =
        ShaderProgram::create("color", shaders::kPositionColorVert, shaders::kPositionColorFrag);
    if (!builtin_[0] || !builtin_[1] || !builtin_[2]) {
        ENGINE_LOGE("renderer", "the built-in programs do not build in this context");
        return false;
    }
    quads_.reset(new Quad[kMaxQuadsPerBatch]);
    buildBuffers();
    invalidateStateCache();
    initialized_ = true;
    if (!s_active) s_active = this;
    return true;
}

void Renderer::buildBuffers() {
    std::vector<GLushort> indices(kMaxQuadsPerBatch * 6);
    for (size_t i = 0; i < kMaxQuadsPerBatch; ++i) {
        const GLushort base = GLushort(i * 4);
        // bl, br, tl / tl, br, tr
        indices[i * 6 + 0] = base + 0;
        indices[i * 6 + 1] = base + 1;
        indices[i * 6 + 2] = base + 2;
        indices[i * 6 + 3] = base + 2;
        indices[i * 6 + 4] = base + 1;
        indices[i * 6 + 5] = base + 3;
    }
    indexBuffer_ = makeGLBuffer();
    GL_CHECK(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.get()));
    GL_CHECK(glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLushort)),
                          indices.data(), GL_STATIC_DRAW));
    vertexBuffer_ = makeGLBuffer();
}

void Renderer::contextLost() {
    quadCount_ = 0;
    for (auto& p : builtin_)
        if (p) p->abandon();
    for (auto& entry : programs_)
        entry.second->abandon();
    vertexBuffer_.release();
    indexBuffer_.release();
    Texture2D::abandonAll();
    GLCaps::markContextLost();
    program_ = texture_ = framebuffer_ = 0;
}

bool Renderer::contextRecreated() {
    GLCaps::resetCurrent();
    bool ok = true;
    for (auto& p : builtin_)
        if (p && !p->rebuild()) ok = false;
    for (auto& entry : programs_)
        if (!entry.second->rebuild()) ok = false;
    if (!quads_) quads_.reset(new Quad[kMaxQuadsPerBatch]);
    buildBuffers();
    // The new context starts from GL's defaults.
    program_ = texture_ = framebuffer_ = 0;
    invalidateStateCache();
    Texture2D::reloadAll();
    initialized_ = ok;
    if (!ok) ENGINE_LOGE("renderer", "programs could not be rebuilt after a context re-creation");
    return ok;
}

// ---- Frames ----------------------------------------------------------------------------------

void Renderer::setDefaultFramebuffer(GLuint framebuffer, int pixelWidth, int pixelHeight) {
    defaultFramebuffer_ = framebuffer;
    defaultWidth_ = pixelWidth;
    defaultHeight_ = pixelHeight;
}

void Renderer::setBatchingEnabled(bool enabled) {
    if (batching_ == enabled) return;
    flush(FlushReason::StateChange);
    batching_ = enabled;
    sameKeyAsLast_ = false;
}

void Renderer::setCullingEnabled(bool enabled) {
    culling_ = enabled;
    updateCullBounds();
}

void Renderer::updateCullBounds() {
    const Size& s = target_.designSize;
    if (!culling_ || !(s.width > 0.f) || !(s.height > 0.f)) {
        const float inf = INFINITY;
        cullMin_ = Vec2(-inf, -inf);
        cullMax_ = Vec2(inf, inf);
        return;
    }
    cullMin_ = Vec2(-kCullMargin, -kCullMargin);
    cullMax_ = Vec2(s.width + kCullMargin, s.height + kCullMargin);
}

void Renderer::beginFrame(const Size& designSize, const Rect& viewportPixels) {
    if (inFrame_) {
        ENGINE_LOGW("renderer", "beginFrame while a frame is open; ending it first");
        endFrame();
    }
    if (!targetStack_.empty()) {
        ENGINE_LOGW("renderer", "%zu render target(s) left open by the last frame",
                    targetStack_.size());
        targetStack_.clear();
    }
    resetStats();
    inFrame_ = true;
    target_.framebuffer = defaultFramebuffer_;
    target_.viewport = viewportPixels;
    target_.designSize = designSize;
    target_.valid = true;
    ++projectionSerial_;
    updateCullBounds();

    // A clean clipping state: no scissor, no mask level.
    stencilLevel_ = -1;
    stencilSaves_.clear();
    scissor_ = ScissorState();
    stencil_ = StencilState();
    applyScissor();
    applyStencil();
    setDepthMask(true);

    bindFramebuffer(defaultFramebuffer_);
    const int fullW = defaultWidth_ > 0 ? defaultWidth_ : int(viewportPixels.maxX());
    const int fullH = defaultHeight_ > 0 ? defaultHeight_ : int(viewportPixels.maxY());
    glViewport(0, 0, fullW, fullH);
    glClearColor(clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
    glClearStencil(0);
    GL_CHECK(glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT));
    applyTarget();
}

void Renderer::endFrame() {
    flush(FlushReason::EndOfFrame);
    inFrame_ = false;
}

// ---- Programs --------------------------------------------------------------------------------

ShaderProgram* Renderer::program(BuiltinProgram which) const {
    return builtin_[size_t(which)].get();
}

void Renderer::addProgram(const std::string& name, ShaderProgram* program) {
    if (!program) {
        programs_.erase(name);
        return;
    }
    programs_[name] = program;
}

ShaderProgram* Renderer::getProgram(const std::string& name) const {
    auto it = programs_.find(name);
    return it == programs_.end() ? nullptr : it->second.get();
}

void Renderer::pushAlphaTest(float threshold) {
    alphaTests_.push_back(threshold);
    sameKeyAsLast_ = false;
}

void Renderer::popAlphaTest() {
    if (!alphaTests_.empty()) alphaTests_.pop_back();
    sameKeyAsLast_ = false;
}

// ---- Batching --------------------------------------------------------------------------------

DrawKey Renderer::resolve(const DrawKey& key) const {
    DrawKey k = key;
    ShaderProgram* textured = builtin_[size_t(BuiltinProgram::TextureColor)].get();
    if (!k.program) k.program = k.texture ? textured : program(BuiltinProgram::Color);
    if (!alphaTests_.empty() && k.program == textured) {
        k.program = program(BuiltinProgram::TextureAlphaTest);
        k.alphaThreshold = alphaTests_.back();
    }
    // A threshold the program never reads must not split batches.
    if (!k.program || !k.program->usesAlphaThreshold()) k.alphaThreshold = 0.f;
    return k;
}

FlushReason Renderer::breaksBatch(const DrawKey& next, size_t count) const {
    if (quadCount_ == 0) return FlushReason::Count;
    if (!batching_) return FlushReason::BatchingOff;
    if (quadCount_ + count > kMaxQuadsPerBatch) return FlushReason::BufferFull;
    if (next.program != batchKey_.program) return FlushReason::Program;
    if (next.texture != batchKey_.texture) return FlushReason::Texture;
    if (next.blend != batchKey_.blend) return FlushReason::Blend;
    if (next.alphaThreshold != batchKey_.alphaThreshold) return FlushReason::Threshold;
    return FlushReason::Count;
}

Quad* Renderer::allocQuadsSlow(const DrawKey& key, size_t count) {
    if (!initialized_) {
        ENGINE_LOGE("renderer", "drawing before init()");
        return nullptr;
    }
    if (count == 0 || count > kMaxQuadsPerBatch) {
        if (count) ENGINE_LOGE("renderer", "%zu quads do not fit one batch", count);
        return nullptr;
    }
    const DrawKey k = resolve(key);
    const FlushReason reason = breaksBatch(k, count);
    if (reason != FlushReason::Count) flush(reason);
    batchKey_ = k;
    lastKey_ = key;
    sameKeyAsLast_ = batching_;
    Quad* out = &quads_[quadCount_];
    quadCount_ += count;
    stats_.quads += unsigned(count);
    return out;
}

void Renderer::drawQuads(const DrawKey& key, const Quad* quads, size_t count) {
    while (count > 0) {
        const size_t chunk = std::min(count, kMaxQuadsPerBatch);
        Quad* out = allocQuads(key, chunk);
        if (!out) return;
        std::copy(quads, quads + chunk, out);
        quads += chunk;
        count -= chunk;
    }
}

void Renderer::drawSolidRect(const AffineTransform& t, const Rect& rect, const Color4B& color,
                             const BlendFunc& blend) {
    if (cullRect(t, rect.minX(), rect.minY(), rect.maxX(), rect.maxY())) return;
    DrawKey key;
    key.program = program(BuiltinProgram::Color);
    key.blend = blend;
    Quad* q = allocQuads(key, 1);
    if (!q) return;
    const Vec2 bl = t.apply(Vec2(rect.minX(), rect.minY()));
    const Vec2 br = t.apply(Vec2(rect.maxX(), rect.minY()));
    const Vec2 tl = t.apply(Vec2(rect.minX(), rect.maxY()));
    const Vec2 tr = t.apply(Vec2(rect.maxX(), rect.maxY()));
    q->bl = {bl.x, bl.y, color, 0.f, 0.f};
    q->br = {br.x, br.y, color, 1.f, 0.f};
    q->tl = {tl.x, tl.y, color, 0.f, 1.f};
    q->tr = {tr.x, tr.y, color, 1.f, 1.f};
}

void Renderer::drawFullViewportQuad(const Color4B& color, const BlendFunc& blend) {
    const Size s = target_.designSize;
    drawSolidRect(AffineTransform::identity(), Rect(0.f, 0.f, s.width, s.height), color, blend);
}

void Renderer::flush(FlushReason reason) {
    if (quadCount_ == 0) return;
    ShaderProgram* p = batchKey_.program;
    if (!p || !p->glName()) {
        quadCount_ = 0;
        return;
    }
    if (!submit_) {
        ++stats_.drawCalls;
        ++stats_.flushes[size_t(reason)];
        quadCount_ = 0;
        return;
    }
    useProgram(p->glName());
    if (p->projectionSerial != projectionSerial_) {
        float m[16];
        orthoMatrix(target_.designSize, m);
        glUniformMatrix4fv(p->projectionLocation(), 1, GL_FALSE, m);
        p->projectionSerial = projectionSerial_;
    }
    if (p->usesAlphaThreshold() && p->currentThreshold != batchKey_.alphaThreshold) {
        glUniform1f(p->alphaThresholdLocation(), batchKey_.alphaThreshold);
        p->currentThreshold = batchKey_.alphaThreshold;
    }
    if (batchKey_.texture) bindTexture(batchKey_.texture);
    applyBlend(batchKey_.blend);

    // glBufferData gives the buffer new storage each time, so the driver never waits for (or
    // overwrites) data an earlier draw call may still read.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadCount_ * sizeof(Quad)), quads_.get(),
                 GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_.get());
    glEnableVertexAttribArray(kAttribPosition);
    glEnableVertexAttribArray(kAttribColor);
    glEnableVertexAttribArray(kAttribTexCoord);
    glVertexAttribPointer(kAttribPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glVertexAttribPointer(kAttribColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, color)));
    glVertexAttribPointer(kAttribTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<const void*>(offsetof(Vertex, u)));
    GL_CHECK(glDrawElements(GL_TRIANGLES, GLsizei(quadCount_ * 6), GL_UNSIGNED_SHORT, nullptr));
    ++stats_.drawCalls;
    ++stats_.flushes[size_t(reason)];
    quadCount_ = 0;
}

Image Renderer::readPixels(int x, int y, int width, int height) {
    flush(FlushReason::StateChange);
    if (width <= 0 || height <= 0) return Image();
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    GL_CHECK(glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()));
    Image image = Image::fromPixels(width, height, std::move(pixels));
    // GL reads the bottom row first.
    image.flipVertical();
    return image;
}

// ---- Targets ---------------------------------------------------------------------------------

void Renderer::applyTarget() {
    bindFramebuffer(target_.framebuffer);
    const Rect& v = target_.viewport;
    glViewport(GLint(std::lround(v.minX())), GLint(std::lround(v.minY())),
               GLsizei(std::lround(v.size.width)), GLsizei(std::lround(v.size.height)));
}

void Renderer::pushRenderTarget(GLuint framebuffer, const Size& pixelSize, const Size& designSize) {
    flush(FlushReason::StateChange);
    SavedTarget saved;
    saved.target = target_;
    saved.scissor = scissor_;
    saved.stencil = stencil_;
    saved.stencilLevel = stencilLevel_;
    saved.stencilSaves.swap(stencilSaves_);
    saved.depthMask = depthMask_;
    targetStack_.push_back(std::move(saved));

    target_.framebuffer = framebuffer;
    target_.viewport = Rect(0.f, 0.f, pixelSize.width, pixelSize.height);
    target_.designSize = designSize;
    target_.valid = true;
    ++projectionSerial_;
    updateCullBounds();
    applyTarget();
    // Masks and clips of the enclosing target mean nothing in this one.
    scissor_ = ScissorState();
    applyScissor();
    stencil_ = StencilState();
    applyStencil();
    stencilLevel_ = -1;
    setDepthMask(true);
}

void Renderer::popRenderTarget() {
    if (targetStack_.empty()) {
        ENGINE_LOGW("renderer", "popRenderTarget without a pushed target");
        return;
    }
    flush(FlushReason::StateChange);
    SavedTarget saved = std::move(targetStack_.back());
    targetStack_.pop_back();
    target_ = saved.target;
    ++projectionSerial_;
    updateCullBounds();
    if (target_.valid) {
        applyTarget();
    } else {
        bindFramebuffer(defaultFramebuffer_);
    }
    scissor_ = saved.scissor;
    applyScissor();
    stencil_ = saved.stencil;
    applyStencil();
    stencilLevel_ = saved.stencilLevel;
    stencilSaves_.swap(saved.stencilSaves);
    setDepthMask(saved.depthMask);
}

// ---- State cache -----------------------------------------------------------------------------

void Renderer::useProgram(GLuint program) {
    if (program_ == program) return;
    glUseProgram(program);
    program_ = program;
}

void Renderer::bindTexture(GLuint texture) {
    if (texture_ == texture) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    texture_ = texture;
}

void Renderer::applyBlend(const BlendFunc& blend) {
    if (blend_ == blend) return;
    glBlendFunc(blend.src, blend.dst);
    blend_ = blend;
}

void Renderer::setBlendFunc(const BlendFunc& blend) {
    applyBlend(blend);
}

void Renderer::bindFramebuffer(GLuint framebuffer) {
    if (framebuffer_ == framebuffer) return;
    flush(FlushReason::StateChange);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    framebuffer_ = framebuffer;
}

void Renderer::setDepthMask(bool write) {
    if (depthMask_ == write) return;
    flush(FlushReason::StateChange);
    glDepthMask(write ? GL_TRUE : GL_FALSE);
    depthMask_ = write;
}

void Renderer::textureChanged(GLuint texture) {
    if (texture == 0) return;
    if (quadCount_ > 0 && batchKey_.texture == texture) flush(FlushReason::StateChange);
    if (texture_ == texture) texture_ = 0;
}

GLStateSnapshot Renderer::snapshot() const {
    GLStateSnapshot s;
    s.program = program_;
    s.texture = texture_;
    s.blend = blend_;
    s.framebuffer = framebuffer_;
    s.depthMask = depthMask_;
    s.scissor = scissor_;
    s.stencil = stencil_;
    return s;
}

void Renderer::restore(const GLStateSnapshot& s) {
    flush(FlushReason::StateChange);
    // GL calls made since the snapshot went past the cache, so the cache may still match the
    // snapshot while the context does not: apply everything, not only what differs. A program
    // or texture deleted meanwhile is not bound again (binding a dead texture name would
    // create a new texture under it).
    program_ = s.program != 0 && glIsProgram(s.program) ? s.program : 0;
    texture_ = s.texture != 0 && glIsTexture(s.texture) ? s.texture : 0;
    blend_ = s.blend;
    framebuffer_ = s.framebuffer;
    depthMask_ = s.depthMask;
    scissor_ = s.scissor;
    stencil_ = s.stencil;
    invalidateStateCache();
}

void Renderer::invalidateStateCache() {
    glUseProgram(program_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glEnable(GL_BLEND);
    glBlendFunc(blend_.src, blend_.dst);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glDepthMask(depthMask_ ? GL_TRUE : GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    applyScissor();
    applyStencil();
}

// ---- Scissor ---------------------------------------------------------------------------------

void Renderer::applyScissor() {
    if (!scissor_.enabled) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const Rect& vp = target_.viewport;
    const Size& ds = target_.designSize;
    const float sx = ds.width > 0.f ? vp.size.width / ds.width : 1.f;
    const float sy = ds.height > 0.f ? vp.size.height / ds.height : 1.f;
    const Rect& r = scissor_.rect;
    const long x0 = std::lround(vp.minX() + r.minX() * sx);
    const long y0 = std::lround(vp.minY() + r.minY() * sy);
    const long x1 = std::lround(vp.minX() + r.maxX() * sx);
    const long y1 = std::lround(vp.minY() + r.maxY() * sy);
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(x0), GLint(y0), GLsizei(std::max(0L, x1 - x0)), GLsizei(std::max(0L, y1 - y0)));
}

void Renderer::setScissorRect(const Rect& rect) {
    const Rect r = normalized(rect);
    if (scissor_.enabled && scissor_.rect == r) return;
    flush(FlushReason::StateChange);
    scissor_.enabled = true;
    scissor_.rect = r;
    applyScissor();
}

void Renderer::disableScissor() {
    if (!scissor_.enabled) return;
    flush(FlushReason::StateChange);
    scissor_.enabled = false;
    applyScissor();
}

void Renderer::restoreScissor(const ScissorState& state) {
    if (state.enabled) {
        setScissorRect(state.rect);
    } else {
        disableScissor();
    }
    scissor_.rect = normalized(state.rect);
}

bool Renderer::intersectScissor(const Rect& rect) {
    Rect r = normalized(rect);
    if (scissor_.enabled) r = scissor_.rect.intersection(r);
    if (r.size.width < 0.f) r.size.width = 0.f;
    if (r.size.height < 0.f) r.size.height = 0.f;
    setScissorRect(r);
    return !r.isEmpty();
}

// ---- Stencil ---------------------------------------------------------------------------------

void Renderer::applyStencil() {
    if (stencil_.enabled) {
        glEnable(GL_STENCIL_TEST);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    glStencilMask(stencil_.writeMask);
    glStencilFunc(stencil_.func, stencil_.ref, stencil_.valueMask);
    glStencilOp(stencil_.fail, stencil_.depthFail, stencil_.pass);
}

void Renderer::setStencilState(const StencilState& state) {
    if (state == stencil_) return;
    flush(FlushReason::StateChange);
    stencil_ = state;
    applyStencil();
}

bool Renderer::beginStencilMask() {
    if (stencilLevel_ + 1 >= kMaxStencilLevels) {
        ENGINE_LOGW("renderer", "stencil: all %d mask levels are in use", kMaxStencilLevels);
        return false;
    }
    ++stencilLevel_;
    stencilSaves_.push_back({stencil_, depthMask_});
    const GLuint bit = 1u << stencilLevel_;

    // Clear this level's bit everywhere: every fragment fails and writes zero.
    StencilState s;
    s.enabled = true;
    s.writeMask = bit;
    s.func = GL_NEVER;
    s.ref = GLint(bit);
    s.valueMask = bit;
    s.fail = GL_ZERO;
    s.depthFail = GL_KEEP;
    s.pass = GL_KEEP;
    setStencilState(s);
    setDepthMask(false);
    drawFullViewportQuad(Color4B(255, 255, 255, 255), BlendFunc::premultiplied());
    // What is drawn next as the mask sets the bit, still without drawing colour.
    s.fail = GL_REPLACE;
    setStencilState(s);
    return true;
}

void Renderer::beginStencilContent() {
    if (stencilLevel_ < 0) return;
    setDepthMask(stencilSaves_.back().depthMask);
    const GLuint bit = 1u << stencilLevel_;
    const GLuint upTo = bit | (bit - 1);
    StencilState s;
    s.enabled = true;
    s.writeMask = bit;
    s.func = GL_EQUAL;
    s.ref = GLint(upTo);
    s.valueMask = upTo;
    s.fail = s.depthFail = s.pass = GL_KEEP;
    setStencilState(s);
}

void Renderer::endStencil() {
    if (stencilLevel_ < 0 || stencilSaves_.empty()) {
        ENGINE_LOGW("renderer", "stencil: endStencil without a mask level");
        return;
    }
    const StencilSave saved = stencilSaves_.back();
    stencilSaves_.pop_back();
    setStencilState(saved.state);
    setDepthMask(saved.depthMask);
    --stencilLevel_;
}

}  // namespace engine
