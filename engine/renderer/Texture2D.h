// A GL texture made from a premultiplied RGBA8 image (or empty, for render targets), with its
// filtering, the content scale of the art it came from, and its source kept so the texture can
// be rebuilt when the GL context is re-created.
#pragma once

#include <cstddef>
#include <string>

#include "engine/base/Ref.h"
#include "engine/image/Image.h"
#include "engine/math/Geometry.h"
#include "engine/renderer/GLObjects.h"

namespace engine {

enum class TextureFilter { Linear, Nearest };

class Texture2D : public Ref {
public:
    // A texture of the image; none (and a "texture:" log line) when the image is empty or
    // larger than the context's maximum texture size. contentScale is pixels per point: art
    // from a 2.0 folder has half as many points as pixels.
    static Texture2D* createWithImage(const Image& image, float contentScale = 1.f);
    // Uninitialised pixels of that size (render targets); none when the size is not positive
    // or above the maximum texture size.
    static Texture2D* createEmpty(int pixelWidth, int pixelHeight, float contentScale = 1.f);

    Texture2D();
    ~Texture2D() override;
    bool initWithImage(const Image& image, float contentScale);
    bool initEmpty(int pixelWidth, int pixelHeight, float contentScale);
    // Sends rows [top, top + count) of the picture (tightly packed premultiplied RGBA8, row
    // top first) into the texture, so a large picture can go up a band at a time.
    bool uploadRows(int top, int count, const uint8_t* rows);

    GLuint glName() const { return texture_.get(); }
    int getPixelsWide() const { return width_; }
    int getPixelsHigh() const { return height_; }
    Size getContentSizeInPixels() const { return Size(float(width_), float(height_)); }
    // Points: pixels divided by the content scale.
    Size getContentSize() const { return Size(width_ / contentScale_, height_ / contentScale_); }
    float getContentScale() const { return contentScale_; }
    // Bytes the texture holds: its RGBA8 pixels in GL and the image kept for reload.
    size_t byteSize() const {
        return size_t(width_) * size_t(height_) * 4 + keptImage_.data().size();
    }
    // Every texture holds premultiplied alpha (the image decoder premultiplies).
    bool hasPremultipliedAlpha() const { return true; }

    void setFilter(TextureFilter filter);
    TextureFilter getFilter() const { return filter_; }
    // Linear ("anti-aliased") and nearest ("aliased") filtering.
    void setAntiAliasTexParameters() { setFilter(TextureFilter::Linear); }
    void setAliasTexParameters() { setFilter(TextureFilter::Nearest); }

    // ---- Sources for a context re-creation ---------------------------------------------------
    // A file the texture is decoded from again on reload (the texture cache sets it).
    void setSourcePath(const std::string& fullPath) { sourcePath_ = fullPath; }
    const std::string& getSourcePath() const { return sourcePath_; }
    // Keeps a copy of the image for reload (textures made from pictures that have no file).
    void keepSourceImage(const Image& image) { keptImage_ = image; }
    bool hasKeptImage() const { return !keptImage_.empty(); }
    // Rebuilds the GL texture in the current context from its file or kept image; a texture
    // with neither (a render target's) gets fresh, uninitialised pixels of its size.
    bool reload();
    // The context is gone: forget the GL name without deleting it.
    void abandon() { texture_.release(); }

    // Every live texture, for surface re-creation.
    static void reloadAll();
    static void abandonAll();
    static size_t liveCount();
    // The current context's limit (pixels per side).
    static int maxTextureSize();

private:
    bool upload(const uint8_t* pixels);
    void applyFilter();

    GLTexture texture_;
    int width_ = 0;
    int height_ = 0;
    float contentScale_ = 1.f;
    TextureFilter filter_ = TextureFilter::Linear;
    std::string sourcePath_;
    Image keptImage_;
};

}  // namespace engine
