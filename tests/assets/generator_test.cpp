// The generator's pieces on small fixtures: names that must stay inside the root, number lists
// and numbers in words, the packer read back by the engine's plist reader, child programs, and
// pictures that come out byte for byte the same.
#include "engine/base/RefPtr.h"
#include "engine/image/FileIO.h"
#include "engine/image/Font.h"
#include "engine/image/SpriteSheetData.h"
#include "tests/support/TestSupport.h"
#include "tools/assets/AssetPaths.h"
#include "tools/assets/Process.h"
#include "tools/assets/Recipes.h"
#include "tools/assets/SheetPacker.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using assetgen::isSafeAssetName;

// A text that does not parse fails the calling test but still returns a value. ASSERT is no option
// here, because it can only be used in functions returning void.
Json::Value parseJson(const std::string& text) {
    Json::Value v;
    Json::CharReaderBuilder b;
    std::string errors;
    // newCharReader hands over a raw pointer that the caller owns, so the unique_ptr frees it.
    std::unique_ptr<Json::CharReader> reader(b.newCharReader());
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &v, &errors)) << errors;
    return v;
}

TEST(AssetNames, OnlyRelativeNamesThatStayInsideTheRootAreAccepted) {
    // Two dots are refused only when they make up a whole path part, which is why "a..b.png"
    // passes and "a/../../b" does not. An empty part, a single dot, a leading or trailing slash, a
    // backslash and a newline are refused as well.
    const struct {
        const char* name;
        bool safe;
    } kCases[] = {
        {"sound/game_number/ko/18.ogg", true},
        {"res-ipadhd/a.png", true},
        {"a..b.png", true},
        {"", false},
        {"/etc/passwd", false},
        {"../a.png", false},
        {"a/../../b", false},
        {"a/./b", false},
        {"a//b", false},
        {"a/", false},
        {"a\\b", false},
        {"a\nb", false},
        {"..", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(isSafeAssetName(c.name), c.safe) << c.name;
}

// A device language's high-resolution picture lands where the engine looks for it, not in a
// language folder inside the shared high-resolution folder, which nothing searches.
TEST(AssetNames, ScaledPicturesOfALanguageGoToThatLanguagesScaleFolder) {
    // An empty scale folder leaves the name as it is, language folder included.
    EXPECT_EQ(assetgen::scaledAssetName("", "res-ko/kidslock/a.png"), "res-ko/kidslock/a.png");
    EXPECT_EQ(assetgen::scaledAssetName("res-ipadhd/", "main/a.png"), "res-ipadhd/main/a.png");
    // The language folder takes over the scale folder's ending: "res-ko" and "res-ipadhd" give
    // "res-ko-ipadhd", and the rest of the path follows unchanged. The scale folder may be given
    // with or without its trailing slash.
    EXPECT_EQ(assetgen::scaledAssetName("res-ipadhd", "res-ko/kidslock/a.png"),
              "res-ko-ipadhd/kidslock/a.png");
    EXPECT_EQ(assetgen::scaledAssetName("res-ipadhd/", "res-zh/reszorbimoreapps/kidslock/b.png"),
              "res-zh-ipadhd/reszorbimoreapps/kidslock/b.png");
    // Only a language folder at the start of the name counts.
    EXPECT_EQ(assetgen::scaledAssetName("res-ipadhd", "main/res-ko/a.png"),
              "res-ipadhd/main/res-ko/a.png");
    // Without a path behind it, "res-ko" is treated as an ordinary name and simply goes below the
    // scale folder.
    EXPECT_EQ(assetgen::scaledAssetName("res-ipadhd", "res-ko"), "res-ipadhd/res-ko");
}

TEST(AssetNames, SoundsAreStoredUnderTheirOggName) {
    EXPECT_EQ(assetgen::oggNameFor("sound/main/main_bgm.mp3"), "sound/main/main_bgm.ogg");
    EXPECT_EQ(assetgen::oggNameFor("sound/game_number/ja/18.wav"), "sound/game_number/ja/18.ogg");
    // The last dot here belongs to the folder "v1.0", not to an extension, so ".ogg" is added and
    // nothing is cut off.
    EXPECT_EQ(assetgen::oggNameFor("sound/v1.0/beep"), "sound/v1.0/beep.ogg");
}

TEST(AssetNames, AnEscapingNameWritesNothing) {
    testing_support::TempDir dir;
    // The root sits one level below the temporary folder, so a name that climbs out with "../"
    // would land where the test can look for it.
    const std::string root = dir.path() + "root";
    testing_support::LogCapture log;
    EXPECT_FALSE(assetgen::writeAsset(root, "../outside.txt", std::string("x")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "outside.txt"));
    EXPECT_TRUE(log.contains("inside the asset root"));
}

TEST(Numbers, ProductsRangesAndValuesAreMergedSortedAndUnique) {
    // Both pairs are inclusive ranges. Tables 2 to 3 times multipliers 1 to 3 give 2, 4, 6 and 3,
    // 6, 9, and the shared 6 is kept once.
    const std::vector<int> products =
        assetgen::expandNumbers(parseJson(R"({"tables": [2, 3], "multipliers": [1, 3]})"));
    EXPECT_EQ(products, (std::vector<int>{2, 3, 4, 6, 9}));
    // The range gives 0, 1 and 2; the listed 2 is already there, so only 7 is added.
    const std::vector<int> mixed =
        assetgen::expandNumbers(parseJson(R"({"from": 0, "to": 2, "values": [2, 7]})"));
    EXPECT_EQ(mixed, (std::vector<int>{0, 1, 2, 7}));

    testing_support::LogCapture log;
    // In turn: a range that runs backwards, tables without multipliers, a range that is too long,
    // a text among the values, and a list where an object is expected. An empty result is the sign
    // of refusal.
    for (const char* broken :
         {R"({"tables": [9, 2], "multipliers": [1, 3]})", R"({"tables": [2, 3]})",
          R"({"from": 0, "to": 100000})", R"({"values": ["ten"]})", R"([1, 2])"}) {
        EXPECT_TRUE(assetgen::expandNumbers(parseJson(broken)).empty()) << broken;
    }
}

TEST(Numbers, JapaneseNumbersAreComposedFromTheirWords) {
    const Json::Value words = parseJson(R"({"1": "いち", "2": "に", "4": "よん", "8": "はち",
                                            "10": "じゅう", "100": "ひゃく"})");
    // A digit in front of ten or hundred is spoken only when it is more than one: 18 is ten-eight
    // and 108 is hundred-eight, but 42 is four-ten-two and 214 is two-hundred-ten-four.
    const struct {
        int n;
        const char* text;
    } kCases[] = {
        {8, "はち"},          {10, "じゅう"},      {18, "じゅうはち"},         {40, "よんじゅう"},
        {42, "よんじゅうに"}, {108, "ひゃくはち"}, {214, "にひゃくじゅうよん"}};
    for (const auto& c : kCases)
        EXPECT_EQ(assetgen::numberInWords(c.n, words), c.text) << c.n;
    // A missing word gives nothing rather than a number read wrong.
    EXPECT_EQ(assetgen::numberInWords(3, words), "");
    // 30 needs the word for 3 as its tens digit, so it fails although the word for 10 is known.
    EXPECT_EQ(assetgen::numberInWords(30, words), "");
    EXPECT_EQ(assetgen::numberInWords(1000, words), "");
}

// The shade fills all four channels, alpha included. The cast comes first so that the product is
// worked out in size_t rather than int.
engine::Image solid(int w, int h, uint8_t shade) {
    return engine::Image::fromPixels(w, h, std::vector<uint8_t>(size_t(w) * h * 4, shade));
}

TEST(SheetPacker, PackedFramesReadBackThroughTheEnginesPlistReader) {
    std::vector<assetgen::SheetFrame> frames;
    const int sizes[][2] = {{30, 40}, {64, 16}, {10, 10}, {50, 50}, {8, 60}, {33, 7}};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        // The shades run from 20 to 170 in steps of 30, so they fit in a byte and no two frames
        // share one. A frame copied to the wrong place is then visible in its pixels.
        frames.push_back({"f" + std::to_string(i) + ".png",
                          solid(sizes[i][0], sizes[i][1], uint8_t(20 + 30 * i))});
    }
    assetgen::PackedSheet sheet;
    ASSERT_TRUE(assetgen::packSheet(frames, 256, 2, sheet));
    engine::SpriteSheetData data;
    ASSERT_TRUE(engine::parseSpriteSheet(assetgen::sheetPlist(sheet, "t.png"), data));
    EXPECT_EQ(data.textureFile, "t.png");
    ASSERT_EQ(data.frames.size(), frames.size());
    for (const engine::SpriteFrameData& f : data.frames) {
        // The frames are matched by name, so the test does not depend on the order in which the
        // reader returns them. "f3.png" without its first letter is "3.png", and stoi stops at the
        // dot and gives 3.
        const size_t i = size_t(std::stoi(f.name.substr(1)));
        const engine::Rect& r = f.rect;
        EXPECT_EQ(r.size.width, float(sizes[i][0])) << f.name;
        EXPECT_EQ(r.size.height, float(sizes[i][1])) << f.name;
        EXPECT_EQ(f.sourceSize.width, r.size.width);
        EXPECT_FALSE(f.rotated);
        // These bounds are asserted, not just expected, because the pixel reads that follow must
        // stay inside the texture.
        ASSERT_LE(r.origin.x + r.size.width, float(sheet.texture.width()));
        ASSERT_LE(r.origin.y + r.size.height, float(sheet.texture.height()));
        // Each frame's own pixels are where the plist says.
        EXPECT_EQ(sheet.texture.pixel(int(r.origin.x), int(r.origin.y)).r, 20 + 30 * i);
        // The opposite corner is the last pixel inside the frame: a frame 30 wide at x = 2 ends at
        // column 31, hence the minus one. Together with the first corner it shows a frame that is
        // shifted or cut short.
        EXPECT_EQ(
            sheet.texture
                .pixel(int(r.origin.x + r.size.width) - 1, int(r.origin.y + r.size.height) - 1)
                .r,
            20 + 30 * i);
        // Two frames are apart when one ends at or before the start of the other on at least one
        // axis, so touching edges are allowed. A frame is told from itself by address, since both
        // loops walk the same vector.
        for (const engine::SpriteFrameData& g : data.frames) {
            if (&g == &f) continue;
            const bool apart = r.origin.x + r.size.width <= g.rect.origin.x ||
                               g.rect.origin.x + g.rect.size.width <= r.origin.x ||
                               r.origin.y + r.size.height <= g.rect.origin.y ||
                               g.rect.origin.y + g.rect.size.height <= r.origin.y;
            EXPECT_TRUE(apart) << f.name << " overlaps " << g.name;
        }
    }
}

TEST(SheetPacker, RefusesDuplicateNamesEmptyFramesAndSheetsThatDoNotFit) {
    testing_support::LogCapture log;
    assetgen::PackedSheet sheet;
    EXPECT_FALSE(
        assetgen::packSheet({{"a.png", solid(4, 4, 1)}, {"a.png", solid(4, 4, 2)}}, 64, 0, sheet));
    EXPECT_FALSE(assetgen::packSheet({{"a.png", engine::Image()}}, 64, 0, sheet));
    // 65 pixels is one more than the limit of 64, so this frame cannot fit however the sheet is
    // arranged.
    EXPECT_FALSE(assetgen::packSheet({{"a.png", solid(65, 4, 1)}}, 64, 0, sheet));
    EXPECT_FALSE(assetgen::packSheet({}, 64, 0, sheet));
    // The same sheet went through all the refused calls, so none of them may leave a texture
    // behind.
    EXPECT_TRUE(sheet.texture.empty());
}

TEST(ChildProcess, ReportsTheExitStatusAndSurvivesAChildThatStopsReading) {
    testing_support::LogCapture log;
    EXPECT_TRUE(assetgen::runProgram({"true"}));
    EXPECT_FALSE(assetgen::runProgram({"false"}));
    // A program that cannot be found has to come back as false, just like one that ran and failed.
    // The empty argument list below has no program to start at all.
    EXPECT_FALSE(assetgen::runProgram({"numbaroo-no-such-program"}));
    EXPECT_FALSE(assetgen::runProgram({}));

    // "true" exits without reading: writes fail instead of killing the generator.
    assetgen::ChildProcess child;
    ASSERT_TRUE(child.start({"true"}, true));
    // A pipe can take some data before the child has gone, so one successful write proves nothing.
    // Up to 64 blocks of 64 KiB make 4 MiB, far more than a pipe normally holds, so a write has to
    // fail before the loop ends.
    const std::vector<uint8_t> block(1 << 16, 0);
    bool wrote = true;
    for (int i = 0; i < 64 && wrote; ++i)
        wrote = child.write(block.data(), block.size());
    EXPECT_FALSE(wrote);
    // The failed write does not count against the child: "true" ended with status 0, and that is
    // what finish reports.
    EXPECT_TRUE(child.finish());
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged) {
    testing_support::TempDir dir;
    // A shell would expand these; an argument vector hands them over as they are.
    const std::string name = dir.path() + "$(touch x); *";
    ASSERT_TRUE(assetgen::runProgram({"touch", name}));
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "x"));
}

// The same drawing is made at factor 1 in the root and at factor 2 below "hd". "{n}" stands for
// each number in turn, given either as a list or as a from-to range, so the pictures are 1 and 2
// and the sheet's frames f_3 and f_4. The "palette" colour moves on from picture to picture.
const char* kPictureRecipe = R"({
  "kind": "pictures",
  "scales": [{"folder": "", "factor": 1}, {"folder": "hd", "factor": 2}],
  "palette": ["#ff5a5f", "#3d9bff"],
  "pictures": [{"name": "p/{n}.png", "each": [1, 2], "size": [24, 20],
                "layers": [{"shape": "circle", "at": [12, 10], "r": 9, "color": "palette"},
                           {"shape": "text", "text": "{n}", "at": [12, 10], "size": 14,
                            "color": "#ffffff", "outline": 1, "outlineColor": "#1d3557"}]}],
  "sheets": [{"name": "s/sheet.plist",
              "frames": [{"name": "f_{n}.png", "each": {"from": 3, "to": 4}, "size": [16, 16],
                          "layers": [{"shape": "star", "at": [8, 8], "r": 7, "inner": 3,
                                      "color": "#ffe14d"}]}]}]
})";

// Runs one recipe in-process, with its work folder below the root. The outputs are handed over
// whether or not the build succeeded, so a caller has to look at the result first.
bool buildInto(const std::string& recipe, const std::string& root,
               std::vector<std::string>* outputs = nullptr) {
    assetgen::GroupContext ctx;
    ctx.root = root;
    ctx.workDir = root + "/.work";
    ctx.fontPath = NUMBAROO_TEST_CJK_FONT;
    const bool ok = assetgen::buildGroup(parseJson(recipe), ctx);
    if (outputs) *outputs = ctx.outputs;
    return ok;
}

// The result of the read is not passed on, so a caller that needs the file to be there checks for
// an empty vector.
std::vector<uint8_t> bytesOf(const std::string& path) {
    std::vector<uint8_t> bytes;
    engine::readWholeFile(path, bytes, "test");
    return bytes;
}

TEST(Pictures, TheSameRecipeGivesTheSameBytesAtEveryScale) {
    // The two builds go to different roots, so a path that found its way into a file would show up
    // as a difference.
    testing_support::TempDir a, b;
    std::vector<std::string> outputs;
    ASSERT_TRUE(buildInto(kPictureRecipe, a.path() + "root", &outputs));
    ASSERT_TRUE(buildInto(kPictureRecipe, b.path() + "root"));
    // The order is part of the check: one scale after the other, pictures before sheets, and a
    // sheet's texture before its plist. The names are relative to the root.
    EXPECT_EQ(outputs, (std::vector<std::string>{"p/1.png", "p/2.png", "s/sheet.png",
                                                 "s/sheet.plist", "hd/p/1.png", "hd/p/2.png",
                                                 "hd/s/sheet.png", "hd/s/sheet.plist"}));
    for (const std::string& name : outputs) {
        const std::vector<uint8_t> first = bytesOf(a.path() + "root/" + name);
        // Two files that both failed to read would compare as equal, so an empty one is ruled out
        // first.
        ASSERT_FALSE(first.empty()) << name;
        EXPECT_EQ(first, bytesOf(b.path() + "root/" + name)) << name;
    }
    engine::Image small, large;
    ASSERT_TRUE(small.loadFile(a.path() + "root/p/2.png"));
    ASSERT_TRUE(large.loadFile(a.path() + "root/hd/p/2.png"));
    EXPECT_EQ(small.width(), 24);
    EXPECT_EQ(large.width(), 48);
    EXPECT_EQ(large.height(), 40);
    // The second palette colour fills the second picture's disc.
    const engine::Color4B edge = small.pixel(5, 10);
    EXPECT_EQ(edge, engine::Color4B(0x3d, 0x9b, 0xff, 255));
}

TEST(Recipes, BrokenRecipesFailWithALogLine) {
    // Each recipe is valid JSON, because parseJson would otherwise fail the test by itself. What
    // is wrong lies in the content, and buildGroup has to refuse it with a return value and a log
    // line.
    const struct {
        const char* what;
        const char* recipe;
    } kCases[] = {
        {"unknown kind", R"({"kind": "sculpture"})"},
        {"escaping name", R"({"kind": "pictures", "pictures": [{"name": "../x.png",
            "size": [4, 4], "layers": []}]})"},
        {"unknown shape", R"({"kind": "pictures", "pictures": [{"name": "x.png",
            "size": [4, 4], "layers": [{"shape": "blob"}]}]})"},
        {"bad colour", R"({"kind": "pictures", "pictures": [{"name": "x.png",
            "size": [4, 4], "layers": [{"shape": "fill", "color": "red"}]}]})"},
        {"huge picture", R"({"kind": "pictures", "pictures": [{"name": "x.png",
            "size": [100000, 4], "layers": []}]})"},
        {"escaping scale folder", R"({"kind": "pictures", "scales": [{"folder": ".."}]})"},
        // Values of the wrong type are refused, never thrown over.
        {"picture not an object", R"({"kind": "pictures", "pictures": [5]})"},
        {"each of objects", R"({"kind": "pictures", "pictures": [{"name": "x{n}.png",
            "each": [{"a": 1}], "size": [4, 4]}]})"},
        {"sheet frames of texts", R"({"kind": "pictures", "sheets": [{"name": "s.plist",
            "frames": ["a", "b"]}]})"},
        {"voice speed as text", R"({"kind": "voices", "voice": "en", "speed": "fast",
            "phrases": [{"name": "a.wav", "text": "hi"}]})"},
        {"voice numbers as a list", R"({"kind": "voices", "voice": "en", "folders": ["v"],
            "numbers": [1, 2]})"},
        {"voice folder not a text", R"({"kind": "voices", "voice": "en", "folders": [[1]],
            "numbers": {"values": [1]}})"},
        {"questions without folders", R"({"kind": "voices", "voice": "en",
            "questions": {"file": "{t}x{m}.wav", "text": "{t} times {m}",
            "tables": [2, 9], "multipliers": [1, 12]}})"},
        {"questions past 999", R"({"kind": "voices", "voice": "en", "questions": {
            "folders": ["q"], "file": "{t}x{m}.wav", "text": "{t} times {m}",
            "tables": [2, 1000], "multipliers": [1, 12]}})"},
        {"questions in words without words", R"({"kind": "voices", "voice": "ja",
            "speak": "words", "questions": {"folders": ["q"], "file": "{t}x{m}.wav",
            "text": "{t} {m}", "tables": [2, 2], "multipliers": [1, 1]}})"},
        {"tempo as text", R"({"kind": "sounds", "sounds": [{"name": "a.wav", "tempo": "fast",
            "tracks": [{"notes": "C5/1"}]}]})"},
        {"tracks as an object", R"({"kind": "sounds", "sounds": [{"name": "a.wav",
            "tracks": {"wave": 3}}]})"},
        {"movie size as text", R"({"kind": "movie", "name": "m.mp4", "size": "big"})"},
        {"recipe not an object", R"(["pictures"])"},
    };
    for (const auto& c : kCases) {
        // Each case gets its own folder and its own log, so a line or a file from one case cannot
        // make another pass or fail.
        testing_support::TempDir dir;
        testing_support::LogCapture log;
        EXPECT_FALSE(buildInto(c.recipe, dir.path() + "root")) << c.what;
        EXPECT_FALSE(log.lines().empty()) << c.what;
        // Seen from the root, "../x.png" is this path, so the check matters for the escaping name
        // above all.
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "x.png")) << c.what;
    }
}

TEST(Pictures, TheFaceDrawsKoreanChineseJapaneseAndTheTimesSign) {
    const engine::RefPtr<engine::Font> font = assetgen::loadFace(NUMBAROO_TEST_CJK_FONT);
    // The pointer is asserted because a face that did not load would be dereferenced in the loop.
    ASSERT_TRUE(font);
    for (char32_t c : {U'넘', U'乘', U'か', U'ナ', U'×', U'9'})
        EXPECT_TRUE(font->hasGlyph(c)) << uint32_t(c);
}

TEST(Sounds, NotesThatCouldBeReadAsOptionsAreRefused) {
    // The first two lists start with a normal note and put the option-like word second, so every
    // word has to be checked and not only the first. The others break the note itself or its
    // length, and the last has no notes at all.
    for (const char* notes : {"C5/1 -n/1", "C5/1 --help", "C5/x", "C5/0", "H9/1", "C9/1", "C5-/1",
                              "440.-880/1", "123456/1", ""}) {
        testing_support::TempDir dir;
        testing_support::LogCapture log;
        Json::Value sound = parseJson(R"({"tempo": 120, "tracks": [{"wave": "sine"}]})");
        // The notes are set on the parsed value instead of being pasted into the text, so their
        // characters need no JSON escaping.
        sound["tracks"][0]["notes"] = notes;
        EXPECT_FALSE(assetgen::synthesiseWav(sound, dir.path(), "t", dir.path() + "t.wav"))
            << notes;
    }
    testing_support::TempDir dir;
    // The note is a plain one this time, which leaves the wave name as the reason for the refusal.
    // It begins with a word but has to be judged as a whole.
    Json::Value sound = parseJson(R"({"tempo": 120, "tracks": [{"wave": "noise; rm"}]})");
    sound["tracks"][0]["notes"] = "C5/1";
    testing_support::LogCapture log;
    EXPECT_FALSE(assetgen::synthesiseWav(sound, dir.path(), "t", dir.path() + "t.wav"));
}

// The name is pasted into the JSON as it is, so it must not contain quotes or backslashes.
std::string onePicture(const std::string& name) {
    return R"({"kind": "pictures", "pictures": [{"name": ")" + name +
           R"(", "size": [4, 4], "layers": [{"shape": "fill", "color": "#ff0000"}]}]})";
}

// The program as the build runs it: once every group has run, files no group makes any more
// leave the root (a renamed one, a removed group's), one that moved to another group stays,
// and the manifest lists what is there.
TEST(AssetgenProgram, FilesNoGroupMakesAnyMoreLeaveTheRoot) {
    namespace fs = std::filesystem;
    testing_support::TempDir dir;
    const std::string root = dir.path() + "root";
    const std::string groups = dir.path() + "groups/";
    // A recipe and its fragment share a file name in different folders: "one.json" is read from
    // the temporary folder and its fragment goes to groups/one.json.
    auto group = [&](const std::string& recipe) {
        return assetgen::runProgram({NUMBAROO_ASSETGEN, "group", "--recipe", dir.path() + recipe,
                                     "--root", root, "--fragment", groups + recipe, "--work",
                                     groups + "work", "--font", NUMBAROO_TEST_CJK_FONT});
    };
    dir.write("one.json", onePicture("a/old.png"));
    dir.write("two.json", onePicture("two/pic.png"));
    ASSERT_TRUE(group("one.json"));
    ASSERT_TRUE(group("two.json"));
    ASSERT_TRUE(fs::is_regular_file(root + "/a/old.png"));

    // The fragments passed in are the groups that still exist. Leaving one out is how the test
    // tells the manifest step that a group was dropped.
    auto joinGroups = [&](std::vector<std::string> fragments) {
        std::vector<std::string> args = {NUMBAROO_ASSETGEN, "manifest", "--root", root};
        for (const std::string& f : fragments)
            args.push_back(groups + f);
        return assetgen::runProgram(args);
    };
    ASSERT_TRUE(joinGroups({"one.json", "two.json"}));

    // A file that moves to another group survives, whichever group runs first.
    dir.write("one.json", onePicture("b/new.png"));
    // Group two now makes the file that group one made before, and two/pic.png is made by nobody.
    dir.write("two.json", onePicture("a/old.png"));
    // Two runs first on purpose: when one runs afterwards, a/old.png is no longer among its files,
    // yet it must not be removed, since two has just made it.
    ASSERT_TRUE(group("two.json"));
    ASSERT_TRUE(group("one.json"));
    ASSERT_TRUE(joinGroups({"one.json", "two.json"}));
    EXPECT_TRUE(fs::is_regular_file(root + "/a/old.png"));
    EXPECT_TRUE(fs::is_regular_file(root + "/b/new.png"));
    EXPECT_FALSE(fs::exists(root + "/two")) << "what two made before it took the file over";

    // The manifest step is told only of "one": "two" was dropped, and its file goes.
    ASSERT_TRUE(joinGroups({"one.json"}));
    // The folder is checked, not just the file, so a folder left empty has to go as well.
    EXPECT_FALSE(fs::exists(root + "/a"));
    EXPECT_FALSE(fs::exists(groups + "two.json"));
    // Both temporary vectors live until the end of the full expression, so the pointer is still
    // valid while the string copies from it.
    const Json::Value manifest = parseJson(
        std::string(reinterpret_cast<const char*>(bytesOf(root + "/manifest.json").data()),
                    bytesOf(root + "/manifest.json").size()));
    ASSERT_EQ(manifest["files"].size(), 1u);
    EXPECT_EQ(manifest["files"][0]["name"].asString(), "b/new.png");
    // The group's name is that of its recipe file without ".json".
    EXPECT_EQ(manifest["files"][0]["group"].asString(), "one");

    // A failed run leaves no stamp, so the build tries the group again.
    dir.write("one.json", onePicture("../escape.png"));
    EXPECT_FALSE(group("one.json"));
    // The fragment of the earlier, successful run was still there for the manifest step above, so
    // the failed run has to take it away and not merely skip writing a new one.
    EXPECT_FALSE(fs::exists(groups + "one.json"));
    EXPECT_FALSE(fs::exists(dir.path() + "escape.png"));
}

}  // namespace
