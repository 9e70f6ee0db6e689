// Text rasterising with FreeType: faces loaded from files or memory, UTF-8 text laid out with
// wrapping, line breaks, alignment and kerning, and drawn into an Image for label textures.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/image/Image.h"
#include "engine/math/Geometry.h"

// FreeType's handles, without its headers.
struct FT_FaceRec_;

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

// Limits in one place: a face's glyph cache is emptied when it would grow past either cap.
constexpr float kMinFontSize = 1.f;
constexpr float kMaxFontSize = 512.f;
constexpr size_t kMaxCachedGlyphs = 4096;
constexpr size_t kMaxGlyphCacheBytes = size_t(8) << 20;

struct TextRenderOptions {
    float fontSize = 24.f;  // pixels per em
    // Wrap width in pixels; 0 means no wrapping. A box width (below) wraps as well: lines
    // break at the smaller of the two.
    float maxWidth = 0.f;
    // The picture's size; 0 x 0 fits the text, and a zero side fits that side only. Text that
    // does not fit is cut off.
    Size dimensions;
    TextHAlignment hAlign = TextHAlignment::Left;
    TextVAlignment vAlign = TextVAlignment::Top;
    // Straight colour of the glyphs; the picture holds it premultiplied by the coverage.
    Color4B color{255, 255, 255, 255};
};

// A FreeType face. Faces loaded by name are cached by path and shared: the cache holds one
// reference, so retain a Font you keep past purgeCache(). get() never touches the autorelease
// pool and every operation locks the face, so a loader thread may get, measure and render
// (reference counting itself stays on the main thread).
class Font : public Ref {
public:
    // A font file (absolute, relative to the working folder, or a resource name with a
    // .ttf/.otf/.ttc extension found through FileUtils). A name that is not a file ("system",
    // "Arial", empty) and a file that cannot be loaded give the default face. None (and a log
    // line) only when the default face cannot be found either.
    static Font* get(const std::string& nameOrPath);
    // A face from font file bytes, not cached; autoreleased. None when FreeType rejects them.
    static Font* createFromMemory(std::vector<uint8_t> bytes);
    // A face read from the file at path as given, not cached; autoreleased; none on failure.
    static Font* createFromFile(const std::string& path);
    // The same, returned retained for the caller and never put in an autorelease pool.
    static Font* newFromFile(const std::string& path);

    // The default face: the path set here, else $NUMBAROO_DEFAULT_FONT, else the first of the
    // known system locations that exists. Empty when none is found.
    static void setDefaultFontPath(const std::string& path);
    static std::string defaultFontPath();
    // Drops the cache's references to every face.
    static void purgeCache();

    // Faces asked, in order, for characters a face lacks (Korean, Chinese and Japanese text
    // in a Latin face, "×" in a resource font without it). The list set here, else the
    // ':'-separated $NUMBAROO_FALLBACK_FONTS, else the known system locations that exist.
    // Loaded on the first missing character; set it before text is drawn.
    static void setFallbackFontPaths(const std::vector<std::string>& paths);
    // The fallback faces in use (loading them if needed), by path.
    static std::vector<std::string> fallbackFontPaths();

    ~Font() override;

    // The file the face came from; empty for faces from memory.
    const std::string& path() const { return path_; }
    std::string familyName() const;
    bool hasKerning() const;
    // Whether this face itself (fallbacks aside) maps the character to a real glyph.
    bool hasGlyph(char32_t c) const;
    // Pixels from one baseline to the next at this size.
    float lineHeight(float fontSize) const;

    // The size render() gives the text with a 0 x 0 box: the widest line (ceil) by the number
    // of lines times the line height. Empty text measures 0 x 0.
    Size measure(const std::string& text, float fontSize, float maxWidth = 0.f) const;
    // Draws the text into out. True with an empty out when there is nothing to draw (empty
    // text and no box); false (and a log line) when the face cannot be sized or the picture
    // would exceed the image caps.
    bool render(const std::string& text, const TextRenderOptions& options, Image& out) const;

    // Tests: how many glyph bitmaps are cached.
    size_t cachedGlyphCount() const;

    // Decodes UTF-8; each byte of an invalid sequence becomes U+FFFD.
    static std::u32string decodeUtf8(const std::string& text);

private:
    Font() = default;
    bool initWithBytes(std::vector<uint8_t> bytes, const std::string& path);
    // Fallback faces stream from their file: system CJK faces are tens of megabytes.
    bool initWithPath(const std::string& path);
    bool finishInit(FT_FaceRec_* face);
    static Font* newFallback(const std::string& path);
    // The fallback faces, loaded on first use.
    static std::vector<Font*> fallbacksSnapshot();
    template <class T, class Init>
    friend T* createWith(Init&& init);

    struct Glyph {
        int left = 0;  // bitmap origin from the pen, pixels, y up
        int top = 0;
        int width = 0;
        int rows = 0;
        int32_t advance = 0;  // 26.6 fixed point
        std::vector<uint8_t> coverage;
    };
    // A glyph of this face (slot 0) or of fallback face slot - 1.
    struct GlyphId {
        uint32_t slot = 0;
        uint32_t index = 0;
    };
    struct PlacedGlyph {
        GlyphId id;
        int32_t x;  // pen position in the line, 26.6
    };
    struct Line {
        std::vector<PlacedGlyph> glyphs;
        int32_t width = 0;  // 26.6, trailing spaces excluded
    };
    struct Layout {
        std::vector<Line> lines;
        int32_t width = 0;             // widest line, 26.6
        int lineHeight = 0;            // pixels
        int ascender = 0;              // pixels
        std::vector<Font*> fallbacks;  // loaded once, never freed
    };

    // All below run with mutex_ held.
    bool setSizeLocked(float fontSize) const;
    const Glyph* glyphLocked(uint32_t index) const;
    int32_t kerningLocked(const GlyphId& left, const GlyphId& right) const;
    int32_t advanceLocked(const GlyphId& id, const Layout& layout, float fontSize) const;
    // Calls draw with the glyph's bitmap while the face owning it is locked.
    template <class Draw>
    void withGlyphLocked(const GlyphId& id, const Layout& layout, float fontSize,
                         Draw&& draw) const;
    // For fallback faces, each locking the fallback itself (always after the asking face).
    uint32_t fallbackCharIndex(char32_t c) const;
    int32_t fallbackAdvance(uint32_t index, float fontSize) const;
    bool layoutLocked(const std::string& text, float fontSize, float wrapWidth,
                      Layout& layout) const;

    mutable std::mutex mutex_;
    FT_FaceRec_* face_ = nullptr;
    std::vector<uint8_t> bytes_;  // FreeType reads the face from here for its whole life
    std::string path_;
    mutable long sizeKey_ = -1;  // current size, 26.6
    mutable std::unordered_map<uint64_t, Glyph> glyphs_;
    mutable size_t glyphBytes_ = 0;
};

}  // namespace engine
