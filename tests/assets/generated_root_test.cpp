// The asset root this build made: the sheets load through the engine, every language folder
// has a voice for each number the games speak and those voices are Ogg Vorbis, the movies are
// H.264 with AAC at their size, and the manifest matches the files.
#include "engine/image/SpriteSheetData.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/assets/AssetRoot.h"
#include "tools/assets/Process.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The macro fixes the root at compile time, so every test here reads the output of one build tree.
// Names are joined to it with a "/".
const std::string kRoot = NUMBAROO_TEST_ASSET_ROOT;

// A file that cannot be opened gives an empty string rather than an error, so a caller sees the
// failure as a text that differs or as JSON that does not parse.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ffprobe's answer for the streams of a file, one "codec,width,height" line per stream.
std::string probe(const std::string& file) {
    // runProgram serves here only as a yes or no, so ffprobe's answer travels through a file. The
    // folder object stays in scope until the text has been read back.
    testing_support::TempDir dir;
    const std::string out = dir.path() + "probe.txt";
    // With csv=p=0 the section name is left out, and an audio stream has no width or height to
    // print: a voice gives "vorbis\n", a movie's picture stream "h264,640,360\n".
    if (!assetgen::runProgram({"ffprobe", "-v", "error", "-show_entries",
                               "stream=codec_name,width,height", "-of", "csv=p=0", "-o", out,
                               file})) {
        // This text equals none of the expected answers, so a failed run shows up in the message
        // of the caller's comparison.
        return "ffprobe failed";
    }
    return readText(out);
}

class GeneratedSheets : public testing_support::GLTest {
protected:
    // The test points the FileUtils singleton at the generated root. Resetting it afterwards keeps
    // that root from reaching another test in the same process.
    void TearDown() override {
        GLTest::TearDown();
        engine::FileUtils::resetInstance();
    }
};

TEST_F(GeneratedSheets, GameIconSheetsLoadThroughTheEngineWithEveryTablesFrames) {
    // The plist names below are relative, so the root has to be set before the first sheet is
    // added.
    engine::FileUtils::getInstance()->setResourceRoot(kRoot);
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    // A row pairs a frame name pattern with its expected width in pixels. The first two rows name
    // the same plist, so adding a sheet a second time must succeed too.
    const struct {
        const char* plist;
        const char* frame;  // %d: the table
        float side;
    } kSheets[] = {
        {"main/img_gameicon/main_gameicon_01.plist", "main_icon_bubble_%d_01.png", 64.f},
        {"main/img_gameicon/main_gameicon_01.plist", "main_icon_bubble_%d_03.png", 40.f},
        {"main/img_gameicon/main_gameicon_02.plist", "main_panel_3_%d.png", 96.f},
        {"main/img_gameicon/main_gameicon_03.plist", "main_icon_trainning_%d.png", 80.f},
    };
    for (const auto& s : kSheets) {
        ASSERT_TRUE(cache->addSpriteFramesWithFile(s.plist)) << s.plist;
        for (int table = 2; table <= 9; ++table) {
            char name[64];
            std::snprintf(name, sizeof name, s.frame, table);
            engine::SpriteFrame* frame = cache->getSpriteFrameByName(name);
            ASSERT_NE(frame, nullptr) << name;
            EXPECT_EQ(frame->getRect().size.width, s.side) << name;
            ASSERT_NE(frame->getTexture(), nullptr);
            // The frame's right edge may touch the texture's edge but not pass it.
            EXPECT_LE(frame->getRect().origin.x + s.side,
                      float(frame->getTexture()->getPixelsWide()));
        }
    }
    // The high-resolution copy holds the same frames drawn at twice the size.
    engine::SpriteSheetData hd;
    ASSERT_TRUE(engine::parseSpriteSheetFile(
        kRoot + "/res-ipadhd/main/img_gameicon/main_gameicon_02.plist", hd));
    // Eight frames are one for each table from 2 to 9, and 192 is twice the 96 expected of this
    // sheet above. The count is asserted first because frames[0] is read next.
    ASSERT_EQ(hd.frames.size(), 8u);
    EXPECT_EQ(hd.frames[0].rect.size.width, 192.f);
}

// The games' folders speak every number up to 12 × 9; the quiz's own folder the products.
std::vector<int> spokenNumbers(bool productsOnly) {
    // The set sorts the numbers and drops repeats: 12 comes up as 2 × 6, 3 × 4, 4 × 3 and 6 × 2
    // but is kept once.
    std::set<int> numbers;
    for (int table = 2; table <= 9; ++table)
        for (int k = 1; k <= 12; ++k)
            numbers.insert(table * k);
    // With productsOnly the condition is false at once and nothing is added. Otherwise 1 to 108
    // fills the gaps between the products, such as 1, 13 and 17.
    for (int n = 1; !productsOnly && n <= 108; ++n)
        numbers.insert(n);
    return std::vector<int>(numbers.begin(), numbers.end());
}

TEST(GeneratedVoices, EveryLanguageFolderSpeaksEveryProductAsOggVorbis) {
    // The entries carry their own leading slash, so the empty one means the game_number folder
    // itself.
    for (const char* folder : {"", "/ko", "/zh", "/ja", "/ja_trainning"}) {
        const std::string dir = kRoot + "/sound/game_number" + folder;
        for (int n : spokenNumbers(std::string(folder) == "/ja_trainning")) {
            const std::string file = dir + "/" + std::to_string(n) + ".ogg";
            // file_size throws for a missing file, so existence is asserted first. The lower bound
            // on the size catches a file that is there but holds next to nothing.
            ASSERT_TRUE(fs::is_regular_file(file)) << file;
            ASSERT_GT(fs::file_size(file), 1000u) << file;
        }
        // The whole answer is compared, so a second stream in the file would fail as well. 72 and
        // 108 are both products, which makes them present in the products-only folder too.
        EXPECT_EQ(probe(dir + "/72.ogg"), "vorbis\n") << folder;
        // Decoded to the end, not just probed.
        EXPECT_TRUE(assetgen::runProgram({"ffmpeg", "-v", "error", "-xerror", "-nostdin", "-i",
                                          dir + "/108.ogg", "-f", "null", "-"}))
            << folder;
    }
    // The end cheers, four in every folder the sound-locale rule reaches.
    for (const char* folder : {"", "/ko", "/zh", "/ja"}) {
        for (int n = 1; n <= 4; ++n) {
            const std::string file = kRoot + "/sound/game_end" + folder + "/game_end_effect" +
                                     std::to_string(n) + ".ogg";
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        }
    }
    // The device language's voices: the title (none for Chinese devices) and the narration.
    for (const char* voice :
         {"sound/main/main_title.ogg", "res-ko/sound/main/main_title.ogg",
          "res-ja/sound/main/main_title.ogg", "sound/tutorial/tutorial_01.ogg",
          "res-ko/sound/tutorial/tutorial_04.ogg", "res-zh/sound/tutorial/tutorial_04.ogg",
          "res-ja/sound/tutorial/tutorial_04.ogg"}) {
        EXPECT_EQ(probe(kRoot + "/" + voice), "vorbis\n") << voice;
    }
}

// Every file the card quiz can ask for, in every folder its language rule reaches.
TEST(GeneratedQuiz, EveryQuestionPromptAndPictureIsThere) {
    // All names are collected first and then checked with EXPECT, so one run reports every missing
    // file instead of stopping at the first.
    std::vector<std::string> names;
    for (const std::string folder : {"", "/ko", "/zh", "/ja"}) {
        for (int t = 2; t <= 9; ++t)
            for (int m = 1; m <= 12; ++m)
                names.push_back("sound/game_03/question" + folder + "/" + std::to_string(t) + "x" +
                                std::to_string(m) + ".ogg");
        // "/ko" becomes "_ko". The empty folder is handled apart because substr(1) on an empty
        // string throws.
        const std::string suffix = folder.empty() ? "" : "_" + folder.substr(1);
        names.push_back("sound/game_03/game_03_one_more" + suffix + ".ogg");
        names.push_back("game/gameend/03/03" + suffix + ".ccbi");
        names.push_back("game/gameend/03/img/one_more" + suffix + ".png");
        for (int t = 2; t <= 8; t += 2)
            names.push_back("game/game_03_trainning/trainning_1" + folder + "/tag_" +
                            std::to_string(t) + ".png");
    }
    for (int n = 1; n <= 8; ++n)
        names.push_back("game/game_03_trainning/minigame_card/" + std::to_string(n) + ".png");
    for (int n = 0; n <= 9; ++n)
        names.push_back("game/game_03_trainning/minigame_number/" + std::to_string(n) + ".png");
    for (const char* sound : {"game_03_bgm", "game_03_answer_button", "game_03_answer_correct",
                              "game_03_answer_incorrect"})
        names.push_back(std::string("sound/game_03/") + sound + ".ogg");
    for (const std::string& name : names)
        EXPECT_TRUE(fs::is_regular_file(kRoot + "/" + name)) << name;
    EXPECT_EQ(probe(kRoot + "/sound/game_03/question/ja/9x12.ogg"), "vorbis\n");
}

TEST(GeneratedSounds, MusicAndEffectsAreOggVorbis) {
    EXPECT_EQ(probe(kRoot + "/sound/main/main_bgm.ogg"), "vorbis\n");
    EXPECT_EQ(probe(kRoot + "/sound/main/main_sound_btn.ogg"), "vorbis\n");
}

TEST(GeneratedMovies, IntroMoviesAreH264WithAacAtTheirSize) {
    // The streams are compared in order, picture before sound. 640 by 360 is 16:9, and 760 by 360
    // is 19:9.
    EXPECT_EQ(probe(kRoot + "/intro_cover/intro_16_9.mp4"), "h264,640,360\naac\n");
    EXPECT_EQ(probe(kRoot + "/intro_cover/intro_19_9.mp4"), "h264,760,360\naac\n");
}

TEST(GeneratedRoot, HasTheLanguageFoldersAndAManifestOfEveryFile) {
    for (const char* folder :
         {"res-ko", "res-zh", "res-ja", "res-ipadhd", "res-ipadhd/main/img_ui/ko", "main/img_ui/zh",
          "sound/game_number/zh", "res-ko-ipadhd/kidslock"})
        EXPECT_TRUE(fs::is_directory(kRoot + "/" + folder)) << folder;
    // Nothing searches a language folder inside the shared high-resolution one.
    for (const char* folder : {"res-ipadhd/res-ko", "res-ipadhd/res-zh", "res-ipadhd/res-ja"})
        EXPECT_FALSE(fs::exists(kRoot + "/" + folder)) << folder;

    Json::Value manifest;
    Json::CharReaderBuilder builder;
    std::string errors;
    // A missing manifest reads as empty text, which fails the parse below.
    std::istringstream in(readText(kRoot + "/manifest.json"));
    ASSERT_TRUE(Json::parseFromStream(builder, in, &manifest, &errors)) << errors;
    std::set<std::string> listed;
    // This loop checks that each listed file exists; the walk over the folders further down checks
    // that each existing file is listed. Only both together show that the two sets are equal.
    for (const Json::Value& f : manifest["files"]) {
        const std::string name = f["name"].asString();
        EXPECT_TRUE(fs::is_regular_file(kRoot + "/" + name)) << name;
        EXPECT_FALSE(f["group"].asString().empty()) << name;
        EXPECT_GE(f["inputs"].size(), 1u) << name;
        listed.insert(name);
    }
    for (const auto& entry : fs::recursive_directory_iterator(kRoot)) {
        if (!entry.is_regular_file()) continue;
        // The generic form uses forward slashes, as the manifest's names do. The manifest itself
        // is left out of the comparison.
        const std::string name = fs::relative(entry.path(), kRoot).generic_string();
        if (name != "manifest.json") {
            EXPECT_TRUE(listed.count(name)) << name << " not listed";
        }
    }
    EXPECT_TRUE(listed.count("samples/framework.ccbi"));  // the text resources are copied in
}

TEST(AssetRoot, TheEnvironmentWinsAndFoldersWithoutAManifestAreNotRoots) {
    testing_support::TempDir dir;
    const char* old = std::getenv("NUMBAROO_ASSET_ROOT");
    // The value is copied before setenv runs, since that call may invalidate the pointer from
    // getenv. Afterwards the old pointer is only tested for null.
    const std::string saved = old ? old : "";
    setenv("NUMBAROO_ASSET_ROOT", dir.path().c_str(), 1);
    // No manifest there: the build tree's root is found instead.
    EXPECT_EQ(fs::path(assetgen::findAssetRoot(nullptr)), fs::path(kRoot).lexically_normal());
    // An empty object is enough here: what turns the folder into a root is that the manifest is
    // there, not what it lists.
    dir.write("manifest.json", "{}");
    EXPECT_EQ(fs::path(assetgen::findAssetRoot(nullptr)), fs::path(dir.path()).lexically_normal());
    // A variable that was not set before is removed again rather than left as an empty string,
    // since the two are different states.
    if (old) {
        setenv("NUMBAROO_ASSET_ROOT", saved.c_str(), 1);
    } else {
        unsetenv("NUMBAROO_ASSET_ROOT");
    }
}

}  // namespace
