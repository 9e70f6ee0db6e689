// Texture upload, filtering, limits and the registry of live textures used to rebuild them
// after a context re-creation.
#include "engine/renderer/Texture2D.h"

#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"

#include <set>

namespace engine {

namespace {
// Textures live on the engine thread only; the registry does not own them.
std::set<Texture2D*>& registry() {
    // Allocated once and never freed, so a texture destroyed during static destruction at exit can
    // still remove itself from the set.
    static std::set<Texture2D*>* live = new std::set<Texture2D*>();
    return *live;
}

void bindForUpload(GLuint texture) {
    if (Renderer* r = Renderer::active()) {
        r->bindTexture(texture);
    } else {
        // glBindTexture acts on whichever unit is active, so without a renderer unit 0 is selected
        // first.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
    }
}
}  // namespace

Texture2D* Texture2D::createWithImage(const Image& image, float contentScale) {
    return createWith<Texture2D>(
        [&](Texture2D* t) { return t->initWithImage(image, contentScale); });
}

Texture2D* Texture2D::createEmpty(int pixelWidth, int pixelHeight, float contentScale) {
    return createWith<Texture2D>(
        [&](Texture2D* t) { return t->initEmpty(pixelWidth, pixelHeight, contentScale); });
}

Texture2D::Texture2D() {
    registry().insert(this);
}

Texture2D::~Texture2D() {
    registry().erase(this);
    if (texture_) {
        // The renderer is told while the name still exists; texture_ deletes it only after this
        // body has finished.
        if (Renderer* r = Renderer::active()) r->textureChanged(texture_.get());
    }
}

int Texture2D::maxTextureSize() {
    return GLCaps::current().maxTextureSize;
}

bool Texture2D::initWithImage(const Image& image, float contentScale) {
    if (image.empty()) {
        ENGINE_LOGE("texture", "cannot make a texture of an empty image");
        return false;
    }
    width_ = image.width();
    height_ = image.height();
    // A scale of zero or less becomes 1, which keeps the division in getContentSize() valid.
    contentScale_ = contentScale > 0.f ? contentScale : 1.f;
    return upload(image.data().data());
}

bool Texture2D::initEmpty(int pixelWidth, int pixelHeight, float contentScale) {
    width_ = pixelWidth;
    height_ = pixelHeight;
    contentScale_ = contentScale > 0.f ? contentScale : 1.f;
    return upload(nullptr);
}

// Makes a new GL texture of width_ by height_ and fills it from pixels; null allocates storage
// with undefined contents. A size outside the limits returns before the existing texture is
// touched, while a later failure leaves the object with no texture.
bool Texture2D::upload(const uint8_t* pixels) {
    const int maxSize = maxTextureSize();
    if (width_ <= 0 || height_ <= 0 || width_ > maxSize || height_ > maxSize) {
        ENGINE_LOGE("texture", "%d x %d is outside the texture limits (1..%d per side)", width_,
                    height_, maxSize);
        return false;
    }
    if (texture_) {
        if (Renderer* r = Renderer::active()) r->textureChanged(texture_.get());
    }
    texture_ = makeGLTexture();
    if (!texture_) {
        ENGINE_LOGE("texture", "glGenTextures gave no name (no current context?)");
        return false;
    }
    bindForUpload(texture_.get());
    // RGBA8 rows are a multiple of 4 bytes at any width (3 pixels take 12), so this alignment
    // never implies padding between rows.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GLES 2 samples textures whose sides are not powers of two only with clamped edges and no
    // mipmaps. The filter must be set as well, because the default minifying filter expects
    // mipmaps that are not made here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    applyFilter();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    if (checkGLError("glTexImage2D", __FILE__, __LINE__)) {
        texture_.reset();
        ENGINE_LOGE("texture", "upload of %d x %d failed", width_, height_);
        return false;
    }
    return true;
}

bool Texture2D::uploadRows(int top, int count, const uint8_t* rows) {
    // With a height of 100, top 96 and count 4 end exactly at 100 and pass; count 5 would end at
    // 101 and is refused.
    if (!texture_ || !rows || top < 0 || count <= 0 || top + count > height_) {
        ENGINE_LOGE("texture", "cannot send rows %d to %d of a %d x %d texture", top, top + count,
                    width_, height_);
        return false;
    }
    if (Renderer* r = Renderer::active()) r->textureChanged(texture_.get());
    bindForUpload(texture_.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, top, width_, count, GL_RGBA, GL_UNSIGNED_BYTE, rows);
    if (checkGLError("glTexSubImage2D", __FILE__, __LINE__)) {
        ENGINE_LOGE("texture", "rows %d to %d of %d x %d failed", top, top + count, width_,
                    height_);
        // Unlike upload(), a failure here keeps the GL texture, so the caller decides whether to
        // drop it.
        return false;
    }
    return true;
}

void Texture2D::applyFilter() {
    const GLint f = filter_ == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
}

void Texture2D::setFilter(TextureFilter filter) {
    if (filter_ == filter) return;
    filter_ = filter;
    // A filter chosen before there is a GL texture is only remembered; upload() applies it later.
    if (!texture_) return;
    if (Renderer* r = Renderer::active()) r->textureChanged(texture_.get());
    bindForUpload(texture_.get());
    applyFilter();
}

bool Texture2D::reload() {
    if (!sourcePath_.empty()) {
        Image image;
        // The file must still have the recorded size, since upload() reads width_ * height_ pixels
        // from the buffer. On a mismatch or a failed decode the kept image is tried next.
        if (image.loadFile(sourcePath_) && image.width() == width_ && image.height() == height_) {
            return upload(image.data().data());
        }
        ENGINE_LOGW("texture", "cannot reload %s from its file", sourcePath_.c_str());
    }
    if (!keptImage_.empty()) return upload(keptImage_.data().data());
    return upload(nullptr);
}

void Texture2D::reloadAll() {
    size_t failed = 0;
    // reload() replaces GL names but neither adds nor removes Texture2D objects, so the set can be
    // walked directly.
    for (Texture2D* t : registry())
        if (!t->reload()) ++failed;
    if (failed) ENGINE_LOGW("texture", "%zu texture(s) could not be reloaded", failed);
}

// Belongs before reloadAll() after a context loss: otherwise replacing a stale name would delete
// it in the new context, where the same number may already belong to another texture.
void Texture2D::abandonAll() {
    for (Texture2D* t : registry())
        t->abandon();
}

size_t Texture2D::liveCount() {
    return registry().size();
}

}  // namespace engine
