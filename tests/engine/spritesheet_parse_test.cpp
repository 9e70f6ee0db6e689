// Sprite-sheet plists: formats 0 to 3 with rotated and trimmed frames, the texture name rules,
// skipped bad frames and refused malformed documents.
#include "engine/image/SpriteSheetData.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using engine::Rect;
using engine::Size;
using engine::SpriteFrameData;
using engine::SpriteSheetData;
using engine::Vec2;

namespace {

// Feeds property list text to the sprite sheet parser and checks the SpriteSheetData it fills in.
// This header and a closing tag are wrapped round a body, so a case spells out just the part it is
// about. Tests of bad input read the captured log as well as the result: an unreadable frame costs
// that frame alone, while a malformed document fails the whole parse and leaves the sheet empty.
// The last test goes through a file on disk, where the plist's path supplies what its text leaves
// out.
const char* const kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The body goes in as it is, balanced or not, which is how the malformed cases get their broken
// nesting.
std::string plist(const std::string& body) {
    return kHeader + body + "</plist>\n";
}

// Returns a pointer into the sheet's own list, so it holds until the frames change, for instance
// by another parse into the same sheet. Null means that no frame has the name; of two equal names
// the first is found.
const SpriteFrameData* frameNamed(const SpriteSheetData& sheet, const std::string& name) {
    for (const auto& f : sheet.frames) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

}  // namespace

TEST(SpriteSheetParse, Format2WithRotatedAndTrimmedFrames) {
    const std::string xml = plist(R"(<dict>
    <key>frames</key>
    <dict>
        <key>main_btn_play.png</key>
        <dict>
            <key>frame</key><string>{{2,4},{30,40}}</string>
            <key>offset</key><string>{0,0}</string>
            <key>rotated</key><true/>
            <key>sourceColorRect</key><string>{{0,0},{30,40}}</string>
            <key>sourceSize</key><string>{30,40}</string>
        </dict>
        <key>main_item_black.png</key>
        <dict>
            <key>frame</key><string>{ {34, 4}, {10.5, 12} }</string>
            <key>offset</key><string>{-1.5,2}</string>
            <key>rotated</key><false/>
            <key>sourceSize</key><string>{16,20}</string>
        </dict>
    </dict>
    <key>metadata</key>
    <dict>
        <key>format</key><integer>2</integer>
        <key>realTextureFileName</key><string>real.png</string>
        <key>size</key><string>{64,64}</string>
        <key>textureFileName</key><string>main_panel_common.png</string>
    </dict>
</dict>)");
    SpriteSheetData sheet;
    ASSERT_TRUE(engine::parseSpriteSheet(xml, sheet));
    EXPECT_EQ(sheet.format, 2);
    // With both names in the metadata, textureFileName wins over realTextureFileName. The format 3
    // sheet in the next test has the latter alone, and there it is used.
    EXPECT_EQ(sheet.textureFile, "main_panel_common.png");
    ASSERT_EQ(sheet.frames.size(), 2u);
    EXPECT_EQ(sheet.frames[0].name, "main_btn_play.png");

    const SpriteFrameData* rotated = frameNamed(sheet, "main_btn_play.png");
    ASSERT_NE(rotated, nullptr);
    // The size stays as written, 30 by 40, for a rotated frame too; the turn is told by the flag
    // and not by swapped sides.
    EXPECT_EQ(rotated->rect, Rect(2, 4, 30, 40));
    EXPECT_TRUE(rotated->rotated);
    EXPECT_EQ(rotated->offset, Vec2(0, 0));
    EXPECT_EQ(rotated->sourceSize, Size(30, 40));

    const SpriteFrameData* trimmed = frameNamed(sheet, "main_item_black.png");
    ASSERT_NE(trimmed, nullptr);
    // Spaces between the braces and numbers with fractions are both accepted.
    EXPECT_EQ(trimmed->rect, Rect(34, 4, 10.5f, 12));
    EXPECT_FALSE(trimmed->rotated);
    EXPECT_EQ(trimmed->offset, Vec2(-1.5f, 2));
    // The size of the picture before trimming, 16 by 20, against the 10.5 by 12 that the sheet
    // holds.
    EXPECT_EQ(trimmed->sourceSize, Size(16, 20));
}

TEST(SpriteSheetParse, Format3KeysAndFormat1WithoutRotation) {
    const std::string v3 = plist(R"(<dict>
    <key>frames</key><dict>
        <key>a.png</key><dict>
            <key>aliases</key><array><string>b.png</string></array>
            <key>spriteOffset</key><string>{1,-1}</string>
            <key>spriteSize</key><string>{8,9}</string>
            <key>spriteSourceSize</key><string>{10,12}</string>
            <key>textureRect</key><string>{{5,6},{9,8}}</string>
            <key>textureRotated</key><true/>
        </dict>
    </dict>
    <key>metadata</key><dict>
        <key>format</key><integer>3</integer>
        <key>realTextureFileName</key><string>sheet3.png</string>
    </dict>
</dict>)");
    SpriteSheetData sheet;
    ASSERT_TRUE(engine::parseSpriteSheet(v3, sheet));
    EXPECT_EQ(sheet.textureFile, "sheet3.png");
    ASSERT_EQ(sheet.frames.size(), 1u);
    EXPECT_EQ(sheet.frames[0].rect, Rect(5, 6, 8, 9));  // spriteSize gives the frame's size
    EXPECT_TRUE(sheet.frames[0].rotated);
    EXPECT_EQ(sheet.frames[0].offset, Vec2(1, -1));
    EXPECT_EQ(sheet.frames[0].sourceSize, Size(10, 12));
    EXPECT_EQ(sheet.frames[0].aliases, std::vector<std::string>{"b.png"});

    const std::string v1 = plist(R"(<dict><key>frames</key><dict>
        <key>c.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>
    </dict><key>metadata</key><dict><key>format</key><integer>1</integer></dict></dict>)");
    // Reuses the sheet from the format 3 parse on purpose: a parse has to replace the old frames
    // and texture name, not add to them.
    ASSERT_TRUE(engine::parseSpriteSheet(v1, sheet));
    ASSERT_EQ(sheet.frames.size(), 1u);
    EXPECT_FALSE(sheet.frames[0].rotated);
    // The frame gives no source size, so its own 4 by 4 is taken.
    EXPECT_EQ(sheet.frames[0].sourceSize, Size(4, 4));
    // The metadata names no texture, and text alone offers no file name to fall back on, so the
    // name is empty.
    EXPECT_EQ(sheet.textureFile, "");
}

TEST(SpriteSheetParse, AliasesThatAreNoNamesAreLeftOut) {
    const std::string xml = plist(R"(<dict><key>frames</key><dict>
        <key>a.png</key><dict>
            <key>aliases</key><array><string>b.png</string><integer>3</integer>
                <string></string><string>a.png</string><dict/><string>c.png</string></array>
            <key>textureRect</key><string>{{0,0},{4,4}}</string>
        </dict>
        <key>d.png</key><dict>
            <key>aliases</key><string>e.png</string>
            <key>textureRect</key><string>{{4,0},{4,4}}</string>
        </dict>
    </dict></dict>)");
    testing_support::LogCapture log;
    SpriteSheetData sheet;
    ASSERT_TRUE(engine::parseSpriteSheet(xml, sheet));
    ASSERT_EQ(sheet.frames.size(), 2u);
    // Four entries are dropped: the integer, the empty string, the dict and the frame's own name.
    // The others keep their order.
    EXPECT_EQ(frameNamed(sheet, "a.png")->aliases, (std::vector<std::string>{"b.png", "c.png"}));
    // Aliases given as a plain string cost the aliases and a log line, but the frame itself is
    // kept.
    EXPECT_TRUE(frameNamed(sheet, "d.png")->aliases.empty());
    EXPECT_TRUE(log.contains("\"aliases\" is not an array"));
}

TEST(SpriteSheetParse, Format0SeparateNumbers) {
    const std::string xml = plist(R"(<dict><key>frames</key><dict>
        <key>old.png</key><dict>
            <key>x</key><integer>3</integer>
            <key>y</key><real>4.5</real>
            <key>width</key><integer>20</integer>
            <key>height</key><integer>10</integer>
            <key>offsetX</key><real>-2</real>
            <key>offsetY</key><real>1</real>
            <key>originalWidth</key><integer>-24</integer>
            <key>originalHeight</key><integer>14</integer>
        </dict>
    </dict><key>metadata</key><dict><key>format</key><integer>0</integer></dict></dict>)");
    SpriteSheetData sheet;
    ASSERT_TRUE(engine::parseSpriteSheet(xml, sheet));
    EXPECT_EQ(sheet.format, 0);
    ASSERT_EQ(sheet.frames.size(), 1u);
    // Format 0 gives the numbers as separate elements, integer or real, and the 4.5 keeps its
    // fraction.
    EXPECT_EQ(sheet.frames[0].rect, Rect(3, 4.5f, 20, 10));
    EXPECT_EQ(sheet.frames[0].offset, Vec2(-2, 1));
    // The file says -24 for the original width; the sign is dropped.
    EXPECT_EQ(sheet.frames[0].sourceSize, Size(24, 14));
    EXPECT_FALSE(sheet.frames[0].rotated);
}

TEST(SpriteSheetParse, UnreadableFrameIsSkippedWithALogLine) {
    // Three ways for a frame to be unreadable: a number missing, a negative width, and a value
    // that is no dict. The good frame stands last, so it is found only if the parser carries on
    // after each of them.
    const std::string xml = plist(R"(<dict><key>frames</key><dict>
        <key>bad.png</key><dict><key>frame</key><string>{{1,2},{3}}</string></dict>
        <key>negative.png</key><dict><key>frame</key><string>{{1,2},{-3,4}}</string></dict>
        <key>notadict.png</key><string>hello</string>
        <key>good.png</key><dict><key>frame</key><string>{{1,2},{3,4}}</string></dict>
    </dict></dict>)");
    testing_support::LogCapture log;
    SpriteSheetData sheet;
    // Skipped frames do not fail the parse: three of four are lost here and the result is still
    // true.
    ASSERT_TRUE(engine::parseSpriteSheet(xml, sheet));
    ASSERT_EQ(sheet.frames.size(), 1u);
    EXPECT_EQ(sheet.frames[0].name, "good.png");
    EXPECT_TRUE(log.contains("\"bad.png\" skipped"));
    EXPECT_TRUE(log.contains("\"negative.png\" skipped"));
    EXPECT_TRUE(log.contains("\"notadict.png\" skipped"));
}

TEST(SpriteSheetParse, MalformedDocumentsFailWithALogLine) {
    // The fragment is a piece of the expected log text, enough to show that the case failed for
    // its own reason and not for another.
    const struct {
        const char* name;
        std::string xml;
        const char* fragment;
    } cases[] = {
        {"empty", "", "malformed plist"},
        {"unclosed", plist("<dict><key>frames</key><dict>"), "malformed plist"},
        {"not xml", "{{0,0},{1,1}}", "malformed plist"},
        {"mismatched tags", plist("<dict><key>frames</key><dict></array></dict>"),
         "malformed plist"},
        {"root is an array", plist("<array><string>x</string></array>"), "not a dict"},
        {"no frames", plist("<dict><key>metadata</key><dict/></dict>"), "no \"frames\""},
        {"frames not a dict", plist("<dict><key>frames</key><string>x</string></dict>"),
         "no \"frames\""},
        {"key without value", plist("<dict><key>frames</key></dict>"), "without a value"},
        {"value without key", plist("<dict><string>x</string></dict>"), "without a key"},
        {"unknown element", plist("<dict><key>frames</key><blob/></dict>"), "unknown element"},
        {"two roots", plist("<dict/><dict/>"), "more than one root"},
        {"element inside a string", plist("<dict><key>k</key><string><b/></string></dict>"),
         "inside a value"},
        {"format 7",
         plist("<dict><key>frames</key><dict/><key>metadata</key><dict><key>format</key>"
               "<integer>7</integer></dict></dict>"),
         "unsupported sheet format"},
        {"nested too deep",
         plist(std::string(200, ' ') +
               [] {
                   // A hundred arrays, all properly closed, so that the depth is the one thing
                   // wrong with them.
                   std::string s;
                   for (int i = 0; i < 100; ++i)
                       s += "<array>";
                   for (int i = 0; i < 100; ++i)
                       s += "</array>";
                   return s;
               }()),
         "nested too deeply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened inside the loop, so a case cannot pass on a line logged by the one before it.
        testing_support::LogCapture log;
        SpriteSheetData sheet;
        // Planted so that the checks below can tell a sheet that was cleared from one that was
        // left untouched.
        sheet.textureFile = "stale.png";
        EXPECT_FALSE(engine::parseSpriteSheet(c.xml, sheet));
        EXPECT_TRUE(sheet.frames.empty());
        EXPECT_TRUE(sheet.textureFile.empty());
        // Stops here when nothing was logged, because calling back() on an empty list is
        // undefined.
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines().back().tag, "spritesheet");
        EXPECT_TRUE(log.contains(c.fragment)) << testing::PrintToString(log.texts());
    }
}

TEST(SpriteSheetParse, FileVariantAndTexturePath) {
    testing_support::TempDir dir;
    const std::string path =
        dir.write("main/img_panel/main_panel_1.plist",
                  plist("<dict><key>frames</key><dict><key>a.png</key><dict><key>frame</key>"
                        "<string>{{0,0},{2,2}}</string></dict></dict></dict>"));
    SpriteSheetData sheet;
    ASSERT_TRUE(engine::parseSpriteSheetFile(path, sheet));
    // The plist has no metadata, so the texture takes the plist's own file name with .png in place
    // of .plist.
    EXPECT_EQ(sheet.textureFile, "main_panel_1.png");
    // A relative texture name is looked for in the folder of the plist.
    EXPECT_EQ(engine::spriteSheetTexturePath(path, sheet.textureFile),
              dir.path() + "main/img_panel/main_panel_1.png");
    // A plist path without a folder adds nothing in front of the name, and an absolute texture
    // path is kept as it is.
    EXPECT_EQ(engine::spriteSheetTexturePath("a.plist", "a.png"), "a.png");
    EXPECT_EQ(engine::spriteSheetTexturePath("x/a.plist", "/abs/a.png"), "/abs/a.png");

    testing_support::LogCapture log;
    // A file that cannot be opened gives false and a log line, like a malformed document.
    EXPECT_FALSE(engine::parseSpriteSheetFile(dir.path() + "missing.plist", sheet));
    EXPECT_TRUE(log.contains("cannot open"));
}
