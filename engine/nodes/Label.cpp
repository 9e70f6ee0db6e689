// Label text rasterising and re-rendering on change.
#include "engine/nodes/Label.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

// Keeps the text and its layout settings and turns them into one texture that the Sprite base
// shows. Creation runs through initWithString, which fails without a font face and otherwise
// renders once. After that each setter compares, stores and calls renderText, which works from the
// stored fields alone, so a value must be stored before that call. Changing three settings in a
// row rasterises three times.
Label* Label::create(const std::string& text, const std::string& fontName, float fontSize,
                     const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    return createWith<Label>([&](Label* l) {
        return l->initWithString(text, fontName, fontSize, dimensions, hAlign, vAlign);
    });
}

bool Label::initWithString(const std::string& text, const std::string& fontName, float fontSize,
                           const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    if (!Sprite::init()) return false;
    font_ = Font::get(fontName);
    if (!font_) {
        ENGINE_LOGE("label", "no font face for \"%s\"", fontName.c_str());
        return false;
    }
    // The fields are set directly: going through the setters would rasterise once for each changed
    // value.
    text_ = text;
    fontName_ = fontName;
    fontSize_ = fontSize;
    dimensions_ = dimensions;
    hAlign_ = hAlign;
    vAlign_ = vAlign;
    renderText();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    renderText();
}

void Label::setFontName(const std::string& fontName) {
    if (fontName == fontName_) return;
    // Looked up before anything is stored, so an unknown name leaves the old name, face and
    // texture in place.
    Font* font = Font::get(fontName);
    if (!font) return;
    fontName_ = fontName;
    font_ = font;
    renderText();
}

void Label::setFontSize(float size) {
    if (size == fontSize_) return;
    fontSize_ = size;
    renderText();
}

void Label::setDimensions(const Size& dimensions) {
    if (dimensions == dimensions_) return;
    dimensions_ = dimensions;
    renderText();
}

void Label::setHorizontalAlignment(TextHAlignment align) {
    if (align == hAlign_) return;
    hAlign_ = align;
    renderText();
}

void Label::setVerticalAlignment(TextVAlignment align) {
    if (align == vAlign_) return;
    vAlign_ = align;
    renderText();
}

void Label::renderText() {
    ++renderCount_;
    const float scale = Director::getInstance()->getContentScaleFactor();
    TextRenderOptions options;
    // Points become pixels: at a scale factor of 2, size 24 renders at 48 and a 100 × 40 box at
    // 200 × 80.
    options.fontSize = fontSize_ * scale;
    options.dimensions = dimensions_ * scale;
    options.hAlign = hAlign_;
    options.vAlign = vAlign_;
    // White glyphs: the node colour tints them at draw time, so a colour change is free.
    options.color = Color4B(255, 255, 255, 255);
    Image image;
    RefPtr<Texture2D> texture;
    if (font_ && font_->render(text_, options, image) && !image.empty()) {
        texture = Texture2D::createWithImage(image, scale);
        if (texture) texture->keepSourceImage(image);
    }
    if (!texture) {
        // A failed render, an empty image and a failed texture all end here. Dropping the old
        // texture keeps outdated text off the screen, while the requested box is still passed on
        // as the size.
        setTexture(nullptr);
        setTextureRect(Rect(), false, dimensions_);
        return;
    }
    setTexture(texture.get());
    const Size size = texture->getContentSize();
    setTextureRect(Rect(0.f, 0.f, size.width, size.height), false, size);
}

}  // namespace engine
