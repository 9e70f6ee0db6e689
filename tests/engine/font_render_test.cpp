// Text rasterising: ink for the times-table text, measuring that matches the picture, wrapping,
// line breaks, alignment, UTF-8 repair, the glyph cache and the default face.
#include "engine/image/Font.h"

#include "engine/base/AutoreleasePool.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using engine::Font;
using engine::Image;
using engine::Size;
using engine::TextHAlignment;
using engine::TextRenderOptions;
using engine::TextVAlignment;

namespace {

// The box starts inverted, so the first inked pixel sets all four bounds; the bounds are
// inclusive. While no pixel has been seen maxX stays at -1, which is what any() tests.
struct Ink {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int opaque = 0;
    bool any() const { return maxX >= 0; }
};

// Scans rows fromY up to but not including toY; a negative toY means down to the bottom. The
// bounds returned count from the top of the picture, not from fromY. toY isn't clamped, so a
// caller must keep it within the picture's height.
Ink inkOf(const Image& img, int fromY = 0, int toY = -1) {
    Ink ink;
    if (toY < 0) toY = img.height();
    for (int y = fromY; y < toY; ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const uint8_t a = img.pixel(x, y).a;
            if (a == 0) continue;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
            // Faint edge pixels widen the box, but only full alpha counts here, so the count tells
            // solid strokes from mere smoothing.
            if (a == 255) ++ink.opaque;
        }
    }
    return ink;
}

// The pool is a member so that it is open before SetUp asks for the face and stays open until the
// test body is done. font_ is a plain pointer that the fixture never releases.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        font_ = Font::get("");
        // A fatal failure in SetUp keeps the test body from running, so the tests may use font_
        // without checking it again.
        ASSERT_NE(font_, nullptr) << "no default face; install fonts-dejavu-core";
    }
    engine::PoolScope pool_;
    Font* font_ = nullptr;
};

}  // namespace

TEST_F(FontTest, TimesTableTextHasInkAndItsMeasuredSize) {
    const std::string text = "7 \xC3\x97 8 = 56";
    EXPECT_TRUE(font_->hasGlyph(0x00D7));
    TextRenderOptions opt;
    opt.fontSize = 32.f;
    Image img;
    ASSERT_TRUE(font_->render(text, opt, img));
    const Size measured = font_->measure(text, 32.f);
    // Compared exactly, without a tolerance: measure has to return the whole-pixel size that
    // render allocates.
    EXPECT_EQ(float(img.width()), measured.width);
    EXPECT_EQ(float(img.height()), measured.height);
    EXPECT_EQ(measured.height, font_->lineHeight(32.f));
    EXPECT_GT(measured.width, 100.f);
    const Ink ink = inkOf(img);
    EXPECT_GT(ink.opaque, 20);
    // White glyphs, premultiplied: every channel equals the coverage.
    for (size_t i = 0; i < img.data().size(); i += 4) {
        ASSERT_EQ(img.data()[i], img.data()[i + 3]);
        ASSERT_EQ(img.data()[i + 1], img.data()[i + 3]);
    }
    // The "×" between the digits is drawn, not skipped: the text is wider than without it.
    EXPECT_GT(measured.width, font_->measure("7  8 = 56", 32.f).width);

    // With premultiplied red at alpha 128, green stays 0 and red never exceeds alpha. A fully
    // covered pixel has alpha 255 × 128 / 255 = 128, which is the peak expected below.
    opt.color = engine::Color4B(255, 0, 0, 128);
    ASSERT_TRUE(font_->render(text, opt, img));
    int maxAlpha = 0;
    for (size_t i = 0; i < img.data().size(); i += 4) {
        ASSERT_EQ(img.data()[i + 1], 0);
        ASSERT_LE(img.data()[i], img.data()[i + 3]);
        maxAlpha = std::max(maxAlpha, int(img.data()[i + 3]));
    }
    EXPECT_EQ(maxAlpha, 128);
}

TEST_F(FontTest, WrapsAtSpacesBreaksLinesAndCutsLongWords) {
    const float lh = font_->lineHeight(24.f);
    const float aaa = font_->measure("aaa", 24.f).width;
    // Room for three letters and 3 pixels of slack, too little for a second word or a fourth
    // letter at this size.
    const float wrap = aaa + 3.f;

    const Size two = font_->measure("aaa bbb", 24.f, wrap);
    EXPECT_EQ(two.height, 2 * lh);
    EXPECT_LE(two.width, wrap);
    EXPECT_EQ(font_->measure("aaa bbb", 24.f).height, lh);

    TextRenderOptions opt;
    opt.fontSize = 24.f;
    opt.maxWidth = wrap;
    Image img;
    ASSERT_TRUE(font_->render("aaa bbb", opt, img));
    // The rows are split at one line height; ink in both halves shows that the second word is
    // really drawn on the second line, not just counted in the height.
    EXPECT_TRUE(inkOf(img, 0, int(lh)).any());
    EXPECT_TRUE(inkOf(img, int(lh), int(2 * lh)).any());

    EXPECT_EQ(font_->measure("a\nb", 24.f).height, 2 * lh);
    // "\r\n" is one break and the next "\n" another, so the lines are "a", an empty one and "b":
    // three line heights.
    EXPECT_EQ(font_->measure("a\r\n\nb", 24.f).height, 3 * lh);
    EXPECT_EQ(font_->measure("", 24.f), Size());

    // A word wider than the line is cut between letters instead of overflowing.
    const Size cut = font_->measure("aaaaaaaaaaaa", 24.f, wrap);
    // Twelve letters at no more than three to a line need at least 12 / 3 = 4 lines.
    EXPECT_GE(cut.height, 4 * lh);
    EXPECT_LE(cut.width, wrap);

    // Text without spaces (Chinese) breaks between characters.
    const std::string zh =
        "\xE4\xB9\x98\xE6\xB3\x95\xE8\xA1\xA8\xE4\xB9\x98\xE6\xB3\x95\xE8\xA1\xA8";
    if (font_->hasGlyph(0x4E58)) {
        const float one = font_->measure("\xE4\xB9\x98", 24.f).width;
        // Six characters at three to a line make two lines; the extra pixel keeps rounding from
        // pushing the third one down.
        EXPECT_EQ(font_->measure(zh, 24.f, one * 3 + 1).height, 2 * lh);
    }
}

TEST_F(FontTest, AlignmentPlacesInkInsideTheBox) {
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        int column;  // thirds of the box where the ink lies
        int row;
    };
    const Case cases[] = {
        {TextHAlignment::Left, TextVAlignment::Top, 0, 0},
        {TextHAlignment::Center, TextVAlignment::Center, 1, 1},
        {TextHAlignment::Right, TextVAlignment::Bottom, 2, 2},
        {TextHAlignment::Right, TextVAlignment::Top, 2, 0},
        {TextHAlignment::Left, TextVAlignment::Bottom, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " row " << c.row);
        TextRenderOptions opt;
        opt.fontSize = 20.f;
        // A box of 300 × 150 has thirds of 100 columns and 50 rows, hence the divisions by 100 and
        // 50 below.
        opt.dimensions = Size(300.f, 150.f);
        opt.hAlign = c.h;
        opt.vAlign = c.v;
        Image img;
        ASSERT_TRUE(font_->render("H", opt, img));
        ASSERT_EQ(img.width(), 300);
        ASSERT_EQ(img.height(), 150);
        const Ink ink = inkOf(img);
        ASSERT_TRUE(ink.any());
        // Both edges must fall in the same third. Ink from x = 140 to 155 gives 1 and 1, the
        // middle column; ink from 95 to 110 would give 0 and 1 and fail.
        EXPECT_EQ(ink.minX / 100, c.column);
        EXPECT_EQ(ink.maxX / 100, c.column);
        EXPECT_EQ(ink.minY / 50, c.row);
        EXPECT_EQ(ink.maxY / 50, c.row);
    }

    // Centred lines of a wrapped box are centred each on its own.
    TextRenderOptions opt;
    opt.fontSize = 20.f;
    // The width is fixed and the height left open, so the picture has to grow to the two lines
    // scanned below.
    opt.dimensions = Size(300.f, 0.f);
    opt.hAlign = TextHAlignment::Center;
    Image img;
    ASSERT_TRUE(font_->render("HHHHHHHH\nH", opt, img));
    EXPECT_EQ(img.width(), 300);
    const int lh = int(font_->lineHeight(20.f));
    const Ink wide = inkOf(img, 0, lh);
    const Ink narrow = inkOf(img, lh, 2 * lh);
    EXPECT_NEAR((wide.minX + wide.maxX) / 2.0, 150.0, 3.0);
    // If the two lines were centred as one block, the short line would start at the left edge of
    // the long one and its middle would lie well left of 150. The 3 pixels allow for uneven space
    // beside the glyphs.
    EXPECT_NEAR((narrow.minX + narrow.maxX) / 2.0, 150.0, 3.0);
}

TEST_F(FontTest, InvalidUtf8BecomesReplacementCharacters) {
    const struct {
        std::string bytes;
        // One replacement character stands for each bad byte, not for each bad sequence: the three
        // surrogate bytes give three, the two bytes of the cut-off sequence give two.
        std::u32string chars;
    } cases[] = {
        {"a\xC3\x97z", U"a\u00D7z"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"a\xFFz", U"a\uFFFDz"},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong "/"
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"x\xE2\x82", U"x\uFFFD\uFFFD"},          // cut short at the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(Font::decodeUtf8(c.bytes), c.chars) << c.bytes;
    // The literals are split because a hex escape takes in all hex digits that follow, and "b" is
    // one. The second text spells out U+FFFD in UTF-8, so both must measure alike.
    EXPECT_EQ(font_->measure("a\xFF"
                             "b",
                             24.f),
              font_->measure("a\xEF\xBF\xBD"
                             "b",
                             24.f));
}

TEST_F(FontTest, KerningTightensPairsWhenTheFaceHasIt) {
    if (!font_->hasKerning()) GTEST_SKIP() << "face without a kerning table";
    // Measured as one text the pair gets its kerning; measured letter by letter below there is no
    // pair to kern.
    const float pair = font_->measure("AV", 40.f).width;
    const float apart = font_->measure("A", 40.f).width + font_->measure("V", 40.f).width;
    EXPECT_LT(pair, apart);
}

TEST_F(FontTest, RerenderingUsesCachedGlyphs) {
    TextRenderOptions opt;
    opt.fontSize = 30.f;
    Image first, second;
    ASSERT_TRUE(font_->render("Cache me 123", opt, first));
    const size_t cached = font_->cachedGlyphCount();
    EXPECT_GT(cached, 0u);
    ASSERT_TRUE(font_->render("Cache me 123", opt, second));
    // An unchanged count means the second render added no glyphs.
    EXPECT_EQ(font_->cachedGlyphCount(), cached);
    EXPECT_EQ(first.data(), second.data());

    // Many sizes do not grow the cache without bound.
    for (int i = 0; i < 1500; ++i)
        font_->measure("abc", 8.f + float(i) * 0.25f);
    // The loop above asks for three letters at 1500 sizes from 8 to 382.75, which is 4500 pairs of
    // letter and size.
    EXPECT_LE(font_->cachedGlyphCount(), engine::kMaxCachedGlyphs);
    // The picture must come out the same whether its glyphs outlived the loop or had to be
    // rasterised again.
    ASSERT_TRUE(font_->render("Cache me 123", opt, second));
    EXPECT_EQ(first.data(), second.data());
}

TEST_F(FontTest, LoaderThreadsMayRenderWhileTheMainThreadMeasures) {
    TextRenderOptions opt;
    opt.fontSize = 22.f;
    Image expected;
    ASSERT_TRUE(font_->render("3 \xC3\x97 9 = 27", opt, expected));
    // Workers count mismatches instead of asserting, because a fatal assertion would merely leave
    // the lambda; the total is checked after the join.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        // t is copied because the loop changes it while workers run. The rest is captured by
        // reference, which holds because all workers are joined before these locals go away.
        workers.emplace_back([&, t] {
            Font* same = Font::get("system");  // from the cache, no pool involved
            for (int i = 0; i < 40; ++i) {
                Image img;
                TextRenderOptions o = opt;
                if (i % 2) o.fontSize = 10.f + float(t + i);  // interleave other sizes
                if (!same->render("3 \xC3\x97 9 = 27", o, img)) ++mismatches;
                // Even rounds use the size of the expected picture and must match it byte for
                // byte; odd rounds use sizes such as 11 or 51 just to disturb the shared cache.
                if (!(i % 2) && img.data() != expected.data()) ++mismatches;
            }
        });
    }
    for (int i = 0; i < 200; ++i)
        font_->measure("measuring meanwhile", 14.f + float(i % 7));
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(FontTest, NamesThatAreNotFilesMapToTheDefaultFace) {
    EXPECT_EQ(Font::get("Arial"), font_);
    EXPECT_EQ(Font::get("system"), font_);
    EXPECT_EQ(Font::get(Font::defaultFontPath()), font_);
    EXPECT_FALSE(font_->path().empty());
    {
        // Each capture has its own block, so a message from one case can't satisfy the check of
        // the other.
        testing_support::LogCapture log;
        EXPECT_EQ(Font::get("fonts/no_such_font.ttf"), font_);
        EXPECT_TRUE(log.contains("not found"));
    }
    {
        testing_support::TempDir dir;
        const std::string notAFont = dir.write("fake.ttf", "this is not a font");
        testing_support::LogCapture log;
        EXPECT_EQ(Font::get(notAFont), font_);
        EXPECT_TRUE(log.contains("not a font"));
        // Unlike get, creating a face directly has no default to fall back on and returns null.
        EXPECT_EQ(Font::createFromMemory({1, 2, 3, 4}), nullptr);
    }
}

TEST(FontDefault, MissingDefaultFaceIsReportedClearly) {
    engine::PoolScope pool;
    Font::setDefaultFontPath("no/such/dir/NoFont.ttf");
    testing_support::LogCapture log;
    EXPECT_EQ(Font::get("Arial"), nullptr);
    EXPECT_TRUE(log.contains("default face"));
    // The default path is shared by the whole process, so it is put back for later tests. The
    // checks above are non-fatal, so this line is reached even when they fail.
    Font::setDefaultFontPath("");
    EXPECT_NE(Font::get("Arial"), nullptr);
}

namespace {

// The ink of the picture cropped to its bounding box, for comparing glyph shapes.
std::vector<uint8_t> croppedInk(const Image& img) {
    const Ink ink = inkOf(img);
    std::vector<uint8_t> out;
    // A blank picture gives an empty vector, while one with ink gives at least two entries: a
    // pixel and the width.
    if (!ink.any()) return out;
    for (int y = ink.minY; y <= ink.maxY; ++y) {
        for (int x = ink.minX; x <= ink.maxX; ++x)
            out.push_back(img.pixel(x, y).a);
    }
    // The width tells apart boxes with equally many pixels: 2 × 6 and 3 × 4 both hold 12, but end
    // in 1 and 2.
    out.push_back(uint8_t(ink.maxX - ink.minX));
    return out;
}

}  // namespace

TEST(FontFallback, MissingCharactersComeFromFallbackFaces) {
    engine::PoolScope pool;
    const std::string sansPath = Font::defaultFontPath();
    // Keeps the trailing slash. Without any slash, npos + 1 wraps to 0 and the folder is empty,
    // leaving a bare file name.
    const std::string folder = sansPath.substr(0, sansPath.find_last_of('/') + 1);
    Font* sans = Font::get(sansPath);
    Font* mono = Font::get(folder + "DejaVuSansMono.ttf");
    // get answers a missing file with the default face, so mono equal to sans means that Sans Mono
    // isn't installed.
    if (!sans || !mono || mono == sans) GTEST_SKIP() << "needs DejaVu Sans and Sans Mono";
    const char32_t angle = 0x2221;  // in DejaVu Sans, not in Sans Mono
    ASSERT_TRUE(sans->hasGlyph(angle));
    ASSERT_FALSE(mono->hasGlyph(angle));
    const std::string text = "\xE2\x88\xA1";

    // The fallback list is shared by the whole process; it is saved here and put back at the end.
    const std::vector<std::string> previous = Font::fallbackFontPaths();
    TextRenderOptions opt;
    opt.fontSize = 28.f;
    Image fromSans, viaFallback, missing;
    ASSERT_TRUE(sans->render(text, opt, fromSans));
    Font::setFallbackFontPaths({sansPath});
    EXPECT_EQ(Font::fallbackFontPaths(), std::vector<std::string>{sansPath});
    // Advances add up across faces (no kerning between them).
    EXPECT_NEAR(mono->measure("a" + text + "a", 28.f).width,
                mono->measure("aa", 28.f).width + sans->measure(text, 28.f).width, 1.f);
    ASSERT_TRUE(mono->render(text, opt, viaFallback));
    // Compared cropped, since the two faces may differ in line height and baseline and so place
    // the same glyph elsewhere in the picture.
    EXPECT_EQ(croppedInk(viaFallback), croppedInk(fromSans));
    EXPECT_EQ(mono->measure(text, 28.f).width, sans->measure(text, 28.f).width);

    Font::setFallbackFontPaths({});
    // The same face, text and size as before: the emptied list has to take effect even though mono
    // has already drawn this character through the fallback.
    ASSERT_TRUE(mono->render(text, opt, missing));
    EXPECT_NE(croppedInk(missing), croppedInk(fromSans));  // the missing-glyph box
    Font::setFallbackFontPaths(previous);
}
