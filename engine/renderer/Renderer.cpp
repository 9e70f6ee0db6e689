// The batching renderer: quad submission, runs regrouped into batches and cut to the scissor
// on the CPU where they can be, flushes, the state cache, targets, scissor and stencil.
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
    resetPending();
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

void Renderer::setReorderingEnabled(bool enabled) {
    if (reordering_ == enabled) return;
    flush(FlushReason::StateChange);
    reordering_ = enabled;
}

void Renderer::setSoftScissorEnabled(bool enabled) {
    if (softScissor_ == enabled) return;
    flush();
    softScissor_ = enabled;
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

namespace {

// The first difference between two keys, in the order of the list; Count when they are equal.
FlushReason keyChange(const DrawKey& a, const DrawKey& b) {
    if (a.program != b.program) return FlushReason::Program;
    if (a.texture != b.texture) return FlushReason::Texture;
    if (a.blend != b.blend) return FlushReason::Blend;
    if (a.alphaThreshold != b.alphaThreshold) return FlushReason::Threshold;
    return FlushReason::Count;
}

// Closed boxes: two quads whose bounds only touch share no pixel, so a sliver is enough.
constexpr float kOverlapMargin = 1.f / 64.f;

template <class B>
bool boxesOverlap(const B& a, const B& b) {
    return a.x0 < b.x1 + kOverlapMargin && b.x0 < a.x1 + kOverlapMargin &&
           a.y0 < b.y1 + kOverlapMargin && b.y0 < a.y1 + kOverlapMargin;
}

template <class B>
void growBox(B& into, const B& by) {
    into.x0 = std::min(into.x0, by.x0);
    into.y0 = std::min(into.y0, by.y0);
    into.x1 = std::max(into.x1, by.x1);
    into.y1 = std::max(into.y1, by.y1);
}

template <class B>
B quadBox(const Quad& q) {
    B b;
    b.x0 = std::min(std::min(q.bl.x, q.br.x), std::min(q.tl.x, q.tr.x));
    b.x1 = std::max(std::max(q.bl.x, q.br.x), std::max(q.tl.x, q.tr.x));
    b.y0 = std::min(std::min(q.bl.y, q.br.y), std::min(q.tl.y, q.tr.y));
    b.y1 = std::max(std::max(q.bl.y, q.br.y), std::max(q.tl.y, q.tr.y));
    return b;
}

bool sameScissor(const ScissorState& a, const ScissorState& b) {
    return a.enabled == b.enabled && (!a.enabled || a.rect == b.rect);
}

bool sameColor(const Color4B& a, const Color4B& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// How far a walk back through the batches may look before a quad stays where it is: keeps a
// frame of many small overlapping runs linear.
constexpr int kPlacementBudget = 64;
// Runs up to this many quads are placed quad by quad when they have to walk.
constexpr uint32_t kSplitRun = 16;

}  // namespace

FlushReason Renderer::breaksBatch(const DrawKey& next, size_t count) const {
    if (quadCount_ == 0) return FlushReason::Count;
    if (!batching_) return FlushReason::BatchingOff;
    if (quadCount_ + count > kMaxQuadsPerBatch) return FlushReason::BufferFull;
    if (!runOpen_) return FlushReason::Count;
    return keyChange(next, batchKey_);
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
    if (reason == FlushReason::BatchingOff || reason == FlushReason::BufferFull) {
        flush(reason);
    }
    // A key change only ends the run: the batches go out together at the next flush.
    if (!runOpen_ || reason != FlushReason::Count) {
        closeRun();
        runOpen_ = true;
        batchKey_ = k;
        runStart_ = uint32_t(quadCount_);
        runScissor_ = scissor_;
    }
    lastKey_ = key;
    DrawKey plain;
    plain.texture = key.texture;
    lastKeyPlain_ = key == plain;
    sameKeyAsLast_ = batching_;
    Quad* out = &quads_[quadCount_];
    quadCount_ += count;
    stats_.quads += unsigned(count);
    return out;
}

void Renderer::closeRun() {
    if (!runOpen_) return;
    runOpen_ = false;
    if (quadCount_ == runStart_) return;
    if (!sameScissor(runScissor_, glScissor_) && !(softScissor_ && clipRunToScissor())) {
        // The GL scissor must cut this run: what came before goes out under the old one, and
        // the run moves to the front of the array.
        const size_t count = quadCount_ - runStart_;
        submitBatches(FlushReason::StateChange);
        std::copy(&quads_[runStart_], &quads_[runStart_] + count, &quads_[0]);
        resetPending();
        runStart_ = 0;
        quadCount_ = count;
        const ScissorState wanted = scissor_;
        scissor_ = runScissor_;
        applyScissor();
        scissor_ = wanted;
    }
    if (quadCount_ == runStart_) return;  // all of it cut away
    const uint32_t count = uint32_t(quadCount_ - runStart_);
    // A short run that has to walk goes quad by quad: its quads' bounds together would block
    // more than each does alone (a badge and the tiles beside a title span the title).
    const bool walks =
        reordering_ && batching_ && batchCount_ > 0 && batches_[batchCount_ - 1].key != batchKey_;
    const uint32_t pieces = walks && count <= kSplitRun ? count : 1;
    for (uint32_t i = 0; i < pieces; ++i) {
        Run run;
        run.start = runStart_ + i;
        run.count = pieces == 1 ? count : 1;
        runs_.push_back(run);
        placeRun(uint32_t(runs_.size() - 1));
    }
}

bool Renderer::clipRunToScissor() {
    // The CPU can narrow what GL lets through, never widen it.
    if (!runScissor_.enabled) return false;
    const Box box = scissorBox(runScissor_.rect);
    if (glScissor_.enabled) {
        const Box gl = scissorBox(glScissor_.rect);
        if (box.x0 < gl.x0 || box.y0 < gl.y0 || box.x1 > gl.x1 || box.y1 > gl.y1) return false;
    }
    // First whether every quad can be handled, then the changes.
    enum Fate : uint8_t { Keep, Drop, Cut };
    const size_t begin = runStart_;
    const size_t end = quadCount_;
    bool anyChange = false;
    for (size_t i = begin; i < end; ++i) {
        const Quad& q = quads_[i];
        const Box b = quadBox<Box>(q);
        if (b.x0 >= box.x0 && b.x1 <= box.x1 && b.y0 >= box.y0 && b.y1 <= box.y1) continue;
        anyChange = true;
        if (b.x1 <= box.x0 || b.x0 >= box.x1 || b.y1 <= box.y0 || b.y0 >= box.y1) continue;
        // Cut only an axis-aligned rectangle of one colour whose texture coordinates vary
        // linearly over it: then the cut quad interpolates to the same values.
        const bool rows =
            q.bl.y == q.br.y && q.tl.y == q.tr.y && q.bl.x == q.tl.x && q.br.x == q.tr.x;
        const bool columns =
            q.bl.x == q.br.x && q.tl.x == q.tr.x && q.bl.y == q.tl.y && q.br.y == q.tr.y;
        const bool oneColor = sameColor(q.bl.color, q.br.color) &&
                              sameColor(q.bl.color, q.tl.color) &&
                              sameColor(q.bl.color, q.tr.color);
        const float du = q.tr.u - (q.br.u + q.tl.u - q.bl.u);
        const float dv = q.tr.v - (q.br.v + q.tl.v - q.bl.v);
        const bool linear = std::fabs(du) <= 1e-6f && std::fabs(dv) <= 1e-6f;
        if (!(rows || columns) || !oneColor || !linear) return false;
    }
    if (!anyChange) return true;
    size_t kept = begin;
    for (size_t i = begin; i < end; ++i) {
        Quad q = quads_[i];
        const Box b = quadBox<Box>(q);
        if (b.x1 <= box.x0 || b.x0 >= box.x1 || b.y1 <= box.y0 || b.y0 >= box.y1) {
            ++stats_.culled;
            --stats_.quads;
            continue;
        }
        if (!(b.x0 >= box.x0 && b.x1 <= box.x1 && b.y0 >= box.y0 && b.y1 <= box.y1)) {
            // Each corner moves into the box; its texture coordinate follows along the edges,
            // measured from the bottom-left corner.
            const Quad whole = q;
            const bool rows = whole.bl.y == whole.br.y;
            const float spanS = rows ? whole.br.x - whole.bl.x : whole.br.y - whole.bl.y;
            const float spanT = rows ? whole.tl.y - whole.bl.y : whole.tl.x - whole.bl.x;
            if (spanS == 0.f || spanT == 0.f) {  // no area: nothing to draw
                ++stats_.culled;
                --stats_.quads;
                continue;
            }
            const Vertex& o = whole.bl;
            auto cut = [&](Vertex& v) {
                v.x = std::min(std::max(v.x, box.x0), box.x1);
                v.y = std::min(std::max(v.y, box.y0), box.y1);
                const float s = (rows ? v.x - o.x : v.y - o.y) / spanS;
                const float t = (rows ? v.y - o.y : v.x - o.x) / spanT;
                v.u = o.u + s * (whole.br.u - o.u) + t * (whole.tl.u - o.u);
                v.v = o.v + s * (whole.br.v - o.v) + t * (whole.tl.v - o.v);
            };
            cut(q.bl);
            cut(q.br);
            cut(q.tl);
            cut(q.tr);
        }
        quads_[kept++] = q;
    }
    quadCount_ = kept;
    return true;
}
const Renderer::Box& Renderer::runBox(uint32_t index) {
    Run& run = runs_[index];
    if (!run.hasBox) {
        run.box = quadBox<Box>(quads_[run.start]);
        for (uint32_t i = 1; i < run.count; ++i)
            growBox(run.box, quadBox<Box>(quads_[run.start + i]));
        run.hasBox = true;
    }
    return run.box;
}

const Renderer::Box& Renderer::batchBox(Batch& batch) {
    if (!batch.hasBox) {
        batch.box = runBox(batch.runs.front());
        for (size_t i = 1; i < batch.runs.size(); ++i)
            growBox(batch.box, runBox(batch.runs[i]));
        batch.hasBox = true;
    }
    return batch.box;
}

void Renderer::placeRun(uint32_t index) {
    size_t target = batchCount_;    // the batch that takes the run
    size_t insertAt = batchCount_;  // where a new batch goes when none of its key can
    if (batchCount_ > 0 && batches_[batchCount_ - 1].key == batchKey_) {
        // Like the quads before it: nothing is passed over, so nothing needs measuring.
        target = batchCount_ - 1;
    } else if (reordering_ && batching_ && batchCount_ > 0) {
        // Back through the batches while the run overlaps nothing in them. The earliest batch
        // of its own key on the way takes it; with none, a new batch goes right after the one
        // that stopped the walk. Either way the run is drawn before only what it does not
        // overlap, which changes no pixel, and the later batches stay free for what has to
        // lie on top.
        const Box box = runBox(index);
        int budget = kPlacementBudget;
        insertAt = 0;
        for (size_t k = batchCount_; k-- > 0;) {
            Batch& batch = batches_[k];
            if (budget <= 0) {  // not looked at: it stays before the run
                insertAt = k + 1;
                break;
            }
            if (batch.key == batchKey_) target = k;
            --budget;
            if (!boxesOverlap(batchBox(batch), box)) continue;
            bool blocked = false;
            for (uint32_t r : batch.runs) {
                if (--budget <= 0 || boxesOverlap(runBox(r), box)) {
                    blocked = true;
                    break;
                }
            }
            if (blocked) {
                insertAt = k + 1;
                break;
            }
        }
    }
    if (target == batchCount_) {
        if (batches_.size() == batchCount_) batches_.emplace_back();
        // The spare batch past the used ones moves into place.
        std::rotate(batches_.begin() + std::ptrdiff_t(insertAt),
                    batches_.begin() + std::ptrdiff_t(batchCount_),
                    batches_.begin() + std::ptrdiff_t(batchCount_) + 1);
        ++batchCount_;
        Batch& fresh = batches_[insertAt];
        fresh.key = batchKey_;
        fresh.hasBox = false;
        fresh.runs.clear();
        target = insertAt;
        if (insertAt + 1 != batchCount_) reordered_ = true;
    } else if (target + 1 != batchCount_) {
        reordered_ = true;
    }
    Batch& batch = batches_[target];
    if (batch.hasBox && !batch.runs.empty()) {
        if (runs_[index].hasBox) {
            growBox(batch.box, runs_[index].box);
        } else {
            batch.hasBox = false;
        }
    }
    batch.runs.push_back(index);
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

void Renderer::flush() {
    flush(FlushReason::StateChange);
    if (!sameScissor(scissor_, glScissor_)) applyScissor();
}

void Renderer::flush(FlushReason reason) {
    closeRun();
    submitBatches(reason);
    resetPending();
}

void Renderer::resetPending() {
    quadCount_ = 0;
    runOpen_ = false;
    runs_.clear();
    batchCount_ = 0;
    reordered_ = false;
}

void Renderer::submitBatches(FlushReason reason) {
    if (batchCount_ == 0) return;
    // Every batch's runs side by side, in batch order: where they are already, or copied.
    const Quad* data = quads_.get();
    if (reordered_) {
        if (!ordered_) ordered_.reset(new Quad[kMaxQuadsPerBatch]);
        Quad* out = ordered_.get();
        for (size_t b = 0; b < batchCount_; ++b) {
            for (uint32_t r : batches_[b].runs) {
                const Run& run = runs_[r];
                out = std::copy(&quads_[run.start], &quads_[run.start] + run.count, out);
            }
        }
        data = ordered_.get();
    }
    size_t total = 0;
    for (uint32_t r = 0; r < runs_.size(); ++r)
        total += runs_[r].count;
    auto reasonAfter = [&](size_t b) {
        if (b + 1 == batchCount_) return reason;
        const FlushReason change = keyChange(batches_[b + 1].key, batches_[b].key);
        return change == FlushReason::Count ? reason : change;
    };
    if (!submit_) {
        for (size_t b = 0; b < batchCount_; ++b) {
            if (!batches_[b].key.program || !batches_[b].key.program->glName()) continue;
            ++stats_.drawCalls;
            ++stats_.flushes[size_t(reasonAfter(b))];
        }
        return;
    }
    // glBufferData gives the buffer new storage each time, so the driver never waits for (or
    // overwrites) data an earlier draw call may still read.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_.get());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total * sizeof(Quad)), data, GL_STREAM_DRAW);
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
    size_t first = 0;
    for (size_t b = 0; b < batchCount_; ++b) {
        const Batch& batch = batches_[b];
        size_t count = 0;
        for (uint32_t r : batch.runs)
            count += runs_[r].count;
        const size_t at = first;
        first += count;
        ShaderProgram* p = batch.key.program;
        if (!p || !p->glName()) continue;
        useProgram(p->glName());
        if (p->projectionSerial != projectionSerial_) {
            float m[16];
            orthoMatrix(target_.designSize, m);
            glUniformMatrix4fv(p->projectionLocation(), 1, GL_FALSE, m);
            p->projectionSerial = projectionSerial_;
        }
        if (p->usesAlphaThreshold() && p->currentThreshold != batch.key.alphaThreshold) {
            glUniform1f(p->alphaThresholdLocation(), batch.key.alphaThreshold);
            p->currentThreshold = batch.key.alphaThreshold;
        }
        if (batch.key.texture) bindTexture(batch.key.texture);
        applyBlend(batch.key.blend);
        GL_CHECK(glDrawElements(GL_TRIANGLES, GLsizei(count * 6), GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(at * 6 * sizeof(GLushort))));
        ++stats_.drawCalls;
        ++stats_.flushes[size_t(reasonAfter(b))];
    }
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
    bool pending = runOpen_ && quadCount_ > runStart_ && batchKey_.texture == texture;
    for (size_t b = 0; b < batchCount_ && !pending; ++b)
        pending = batches_[b].key.texture == texture;
    if (pending) flush(FlushReason::StateChange);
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

void Renderer::scissorPixels(const Rect& r, long out[4]) const {
    const Rect& vp = target_.viewport;
    const Size& ds = target_.designSize;
    const float sx = ds.width > 0.f ? vp.size.width / ds.width : 1.f;
    const float sy = ds.height > 0.f ? vp.size.height / ds.height : 1.f;
    out[0] = std::lround(vp.minX() + r.minX() * sx);
    out[1] = std::lround(vp.minY() + r.minY() * sy);
    out[2] = std::max(out[0], std::lround(vp.minX() + r.maxX() * sx));
    out[3] = std::max(out[1], std::lround(vp.minY() + r.maxY() * sy));
}

Renderer::Box Renderer::scissorBox(const Rect& r) const {
    // The pixels GL's scissor would keep, as design points: a quad cut to this box covers the
    // same pixel centres as the whole quad under the scissor.
    long px[4];
    scissorPixels(r, px);
    const Rect& vp = target_.viewport;
    const Size& ds = target_.designSize;
    const float sx = ds.width > 0.f ? vp.size.width / ds.width : 1.f;
    const float sy = ds.height > 0.f ? vp.size.height / ds.height : 1.f;
    Box b;
    b.x0 = (float(px[0]) - vp.minX()) / sx;
    b.y0 = (float(px[1]) - vp.minY()) / sy;
    b.x1 = (float(px[2]) - vp.minX()) / sx;
    b.y1 = (float(px[3]) - vp.minY()) / sy;
    return b;
}

void Renderer::applyScissor() {
    glScissor_ = scissor_;
    if (!scissor_.enabled) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    long px[4];
    scissorPixels(scissor_.rect, px);
    glEnable(GL_SCISSOR_TEST);
    glScissor(GLint(px[0]), GLint(px[1]), GLsizei(px[2] - px[0]), GLsizei(px[3] - px[1]));
}

void Renderer::setScissorRect(const Rect& rect) {
    const Rect r = normalized(rect);
    if (scissor_.enabled && scissor_.rect == r) return;
    if (softScissor_) {
        // The quads so far keep the scissor they were drawn under; nothing is sent yet.
        closeRun();
        sameKeyAsLast_ = false;
        scissor_.enabled = true;
        scissor_.rect = r;
        return;
    }
    flush(FlushReason::StateChange);
    scissor_.enabled = true;
    scissor_.rect = r;
    applyScissor();
}

void Renderer::disableScissor() {
    if (!scissor_.enabled) return;
    if (softScissor_) {
        closeRun();
        sameKeyAsLast_ = false;
        scissor_.enabled = false;
        return;
    }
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
