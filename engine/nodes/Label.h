// Label: text drawn with a FreeType face into a texture and shown as a sprite. The texture is
// rendered again only when the text or a layout setting changes; colour and opacity tint it.
#pragma once

#include <string>

#include "engine/base/RefPtr.h"
#include "engine/image/Font.h"
#include "engine/nodes/Sprite.h"

namespace engine {

class Label : public Sprite {
public:
    // fontName is a font file or a name such as "system", which maps to the bundled default
    // face. fontSize and dimensions are in points; a 0 × 0 box fits the text, a box width
    // wraps it. None when no face can be found.
    static Label* create(const std::string& text, const std::string& fontName, float fontSize,
                         const Size& dimensions = Size(),
                         TextHAlignment hAlign = TextHAlignment::Left,
                         TextVAlignment vAlign = TextVAlignment::Top);

    Label() = default;
    bool initWithString(const std::string& text, const std::string& fontName, float fontSize,
                        const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign);
    const char* getClassName() const override { return "Label"; }

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setFontName(const std::string& fontName);
    const std::string& getFontName() const { return fontName_; }
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    void setDimensions(const Size& dimensions);
    const Size& getDimensions() const { return dimensions_; }
    void setHorizontalAlignment(TextHAlignment align);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    void setVerticalAlignment(TextVAlignment align);
    TextVAlignment getVerticalAlignment() const { return vAlign_; }

    // How many times the text was rasterised (tests check that unchanged settings cost nothing).
    unsigned getRenderCount() const { return renderCount_; }

private:
    void renderText();

    RefPtr<Font> font_;
    std::string text_;
    std::string fontName_;
    float fontSize_ = 24.f;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::Left;
    TextVAlignment vAlign_ = TextVAlignment::Top;
    unsigned renderCount_ = 0;
};

}  // namespace engine
