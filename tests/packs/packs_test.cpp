// The content the build serves: the catalogue read by the app's own reader must name every
// pack with its real size and digest, and a pack must be a stored zip whose song plays as
// H.264 and AAC. Short packs made here check what the recipe decides and reproducibility.
#include "Classes/content/ContentCatalogue.h"
#include "tests/support/TestSupport.h"
#include "tools/assets/Process.h"
#include "tools/packs/Pack.h"
#include "tools/packs/Songs.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Has no slash at its end, so each use adds one; kOrigin does end in one.
const std::string kContent = NUMBAROO_TEST_CONTENT_ROOT;
const std::string kOrigin = "http://content.numbaroo.test/";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A parse error is recorded as a failure with the parser's message, but the value is still
// returned and the test goes on with whatever was read.
Json::Value readJson(const std::string& path) {
    Json::Value v;
    std::istringstream in(readText(path));
    Json::CharReaderBuilder b;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errors)) << path << ": " << errors;
    return v;
}

// A url of the content server as a file of the content folder.
std::string fileOf(const std::string& url) {
    // A url outside the origin fails here, yet the path is still built by cutting off the origin's
    // length. kOrigin + "files/ko/event_bg.png" becomes kContent + "/files/ko/event_bg.png".
    EXPECT_EQ(url.rfind(kOrigin, 0), 0u) << url;
    return kContent + "/" + url.substr(kOrigin.size());
}

// ffprobe's answer for the streams of a file: "codec,width,height" per stream.
std::string probe(const std::string& file) {
    // The answer goes through a file because runProgram is only asked whether the program
    // succeeded. It is read before the temporary folder goes out of scope.
    testing_support::TempDir dir;
    const std::string out = dir.path() + "probe.txt";
    if (!assetgen::runProgram({"ffprobe", "-v", "error", "-show_entries",
                               "stream=codec_name,width,height", "-of", "csv=p=0", "-o", out,
                               file})) {
        // This text equals none of the expected stream lists, so a failed run also fails the
        // comparison in the caller.
        return "ffprobe failed";
    }
    return readText(out);
}

// Gives the container's length in seconds, or -1 when ffprobe fails, which is far from any length
// a test expects. stod stops at the line break after the number.
double durationOf(const std::string& file) {
    testing_support::TempDir dir;
    const std::string out = dir.path() + "duration.txt";
    if (!assetgen::runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                               "csv=p=0", "-o", out, file})) {
        return -1;
    }
    return std::stod(readText(out));
}

// One entry as read from a pack: method is the zip compression method it was written with, and
// data holds its bytes after any decompression.
struct Entry {
    std::string name;
    uint16_t method;
    std::string data;
};

// Reads every entry in archive order. An archive that does not open adds a failure and gives an
// empty list, so callers must check the size before they index it.
std::vector<Entry> entriesOf(const std::string& pack) {
    std::vector<Entry> entries;
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the archive's headers with each other while opening, so
    // an inconsistent archive is refused here.
    zip_t* archive = zip_open(pack.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        ADD_FAILURE() << pack << " is no zip (libzip error " << error << ")";
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        // The name belongs to the archive and is copied before zip_close. st.size is the
        // uncompressed size, so the buffer is as long as the whole entry.
        Entry e{st.name, st.comp_method, std::string(size_t(st.size), '\0')};
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // zip_fread returns the number of bytes read, or -1 on an error, so this catches a short
        // read as well as a failed one.
        EXPECT_EQ(zip_fread(f, e.data.data(), st.size), zip_int64_t(st.size));
        zip_fclose(f);
        entries.push_back(e);
    }
    zip_close(archive);
    return entries;
}

// The pack holds exactly the song and the still picture, stored, and the song plays as a
// 640 x 360 H.264 video with an AAC track.
void expectPlayablePack(const std::string& pack) {
    // The order of the entries is part of the check: the song comes first and the picture second.
    SCOPED_TRACE(pack);
    const std::vector<Entry> entries = entriesOf(pack);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "song.mp4");
    EXPECT_EQ(entries[1].name, "s.jpg");
    // The player refuses compressed entries, so a deflated song would be a valid zip that still
    // could not play.
    for (const Entry& e : entries)
        EXPECT_EQ(e.method, ZIP_CM_STORE) << e.name;
    testing_support::TempDir dir;
    const std::string song = dir.write("song.mp4", entries[0].data);
    // One line per stream, video first. An audio stream has no width or height, so its line is the
    // codec name alone.
    EXPECT_EQ(probe(song), "h264,640,360\naac\n");
    const std::string still = dir.write("s.jpg", entries[1].data);
    // ffprobe reports a JPEG picture as a single mjpeg video stream.
    EXPECT_EQ(probe(still), "mjpeg,640,360\n");
}

TEST(Md5, GivesTheDigestInLowerCaseHex) {
    testing_support::TempDir dir;
    const struct {
        std::string text, digest;
    } kCases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        // Longer than one read of the file.
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    // The same file is overwritten for each case, so the digest must follow the content and not
    // the path.
    for (const auto& c : kCases)
        EXPECT_EQ(packgen::md5OfFile(dir.write("f", c.text)), c.digest) << c.text.size();
    testing_support::LogCapture log;
    // A missing file gives an empty string, which cannot be mistaken for the digest of an empty
    // file, the first case above.
    EXPECT_EQ(packgen::md5OfFile(dir.path() + "missing"), "");
}

TEST(GeneratedCatalogue, EveryLocaleListsItsSixteenPacksWithTheirRealSizesAndDigests) {
    const std::string text = readText(kContent + "/catalogue.json");
    Json::Value root;
    ASSERT_TRUE(content::parseCatalogue(text, root));
    // Locales without their own list read the English one.
    const struct {
        // The locale asked of the reader, while packs is the one expected in the pack's name; they
        // differ for fr, which gets the English packs.
        const char* contentLocale;
        const char* packs;
    } kLocales[] = {{"en", "en"}, {"ko", "ko"}, {"zh", "zh"}, {"ja", "ja"}, {"fr", "en"}};
    for (const auto& l : kLocales) {
        SCOPED_TRACE(l.contentLocale);
        const content::AlbumTable table = content::readAlbums(root, l.contentLocale);
        ASSERT_EQ(table.order.size(), 16u);
        // Ids count from 1 and the order list from 0, so album 1 must stand at index 0 and album
        // 16 at index 15.
        for (int32_t id = 1; id <= 16; ++id) {
            EXPECT_EQ(table.order[size_t(id - 1)], id);
            const AlbumData& album = *table.albums.at(id);
            // The next line dereferences webData, so a missing one has to end the test here.
            ASSERT_NE(album.webData, nullptr) << id;
            const WebData& data = *album.webData;
            EXPECT_EQ(data.url, kOrigin + packgen::packName(l.packs, id));
            const std::string file = fileOf(data.url);
            // Size and digest are measured on the file itself, so a pack rebuilt without its
            // catalogue entry fails here.
            EXPECT_EQ(uintmax_t(data.size), fs::file_size(file)) << file;
            EXPECT_EQ(data.checksum, packgen::md5OfFile(file)) << file;
        }
    }
}

TEST(GeneratedCatalogue, HoldsTheSettingsTheScreensReadAndAPatchListPerLanguage) {
    const std::string text = readText(kContent + "/catalogue.json");
    Json::Value root;
    ASSERT_TRUE(content::parseCatalogue(text, root));
    const content::ConfigTable config = content::readConfig(root);
    for (const char* key : {"lock_review", "lock_facebook", "lock_share", "share_googleplus"}) {
        ASSERT_TRUE(config.count(key)) << key;
        EXPECT_EQ(config.at(key)->value, "true") << key;
    }
    for (const char* key : {"facebook_link_url_1", "facebook_link_url_2", "sharemsg-ko",
                            "twittertag-en", "kakaostorymsg"}) {
        // The && keeps at() from being reached for a missing key, where it would throw; the loop
        // then goes on to the next key.
        EXPECT_TRUE(config.count(key) && !config.at(key)->value.empty()) << key;
    }
    // Each language fetches its own picture of the file entry; any other the undivided one.
    const struct {
        const char* language;
        const char* file;
    } kLanguages[] = {{"ko", "files/ko/event_bg.png"},
                      {"zh", "files/zh/event_bg.png"},
                      {"ja", "files/ja/event_bg.png"},
                      {"en", "files/event_bg.png"},
                      {"de", "files/event_bg.png"}};
    for (const auto& l : kLanguages) {
        Json::Value list;
        // buildPatchList takes the catalogue as text and gives back JSON text, which has to be
        // parsed before its entries can be counted.
        ASSERT_TRUE(content::parseJson(content::buildPatchList(text, l.language), list));
        ASSERT_EQ(list.size(), 1u) << l.language;
        const std::string url = list[0]["url"].asString();
        EXPECT_EQ(url, kOrigin + l.file);
        EXPECT_TRUE(fs::is_regular_file(fileOf(url))) << url;
    }
}

TEST(GeneratedPacks, AreStoredZipsOfASongAndItsPicture) {
    // The catalogue test measures every listed pack but opens none; this one opens a sample, one
    // early English pack and the last Japanese one.
    for (const char* pack : {"packs/en/album_01.npk", "packs/ja/album_16.npk"})
        expectPlayablePack(kContent + "/" + pack);
}

// The real recipe cut to two lines a song, so a pack takes a fraction of a second.
Json::Value shortSongs() {
    // Reads a fresh copy each time, so callers may change it further. The first song then runs
    // over multipliers 1 to 2 and the second over 11 to 12.
    Json::Value songs = readJson(NUMBAROO_TEST_SONGS);
    songs["songs"][0]["multipliers"][1] = 2;
    songs["songs"][1]["multipliers"][0] = 11;
    return songs;
}

TEST(SongPacks, AlbumsSingTheirPanelsTable) {
    const Json::Value songs = readJson(NUMBAROO_TEST_SONGS);
    const struct {
        // Two albums share a table: the odd one sings multipliers 1 to 6, the even one 7 to 12.
        // Album 16 gives (16 - 1) / 2 + 2 = 9 in whole numbers, and as an even album it starts at
        // 7.
        int album, table, first, last;
    } kCases[] = {{1, 2, 1, 6}, {2, 2, 7, 12}, {3, 3, 1, 6}, {16, 9, 7, 12}};
    for (const auto& c : kCases) {
        packgen::SongPlan plan;
        ASSERT_TRUE(packgen::planSong(songs, c.album, plan)) << c.album;
        EXPECT_EQ(plan.table, c.table) << c.album;
        EXPECT_EQ(plan.firstMultiplier, c.first) << c.album;
        EXPECT_EQ(plan.lastMultiplier, c.last) << c.album;
    }
    testing_support::LogCapture log;
    packgen::SongPlan plan;
    // 0 and 17 lie just outside the sixteen albums on either side.
    EXPECT_FALSE(packgen::planSong(songs, 0, plan));
    EXPECT_FALSE(packgen::planSong(songs, 17, plan));
}

TEST(SongPacks, TheSamePackTwiceHasTheSameBytesAndLastsItsLines) {
    const Json::Value songs = shortSongs();
    testing_support::TempDir dir;
    const std::string art = dir.path() + "art";
    // The art is drawn once and given to both builds, so the comparison below covers buildPack and
    // not the drawing.
    ASSERT_TRUE(packgen::buildAlbumArt(songs, 4, NUMBAROO_TEST_CJK_FONT, art));
    std::string bytes[2];
    for (int i = 0; i < 2; ++i) {
        // Each build writes to its own folder, which is not made here, so buildPack has to make
        // it. Both use the same work folder, so leftovers of the first could reach the second.
        const std::string out = dir.path() + "out" + std::to_string(i) + "/album_04.npk";
        ASSERT_TRUE(packgen::buildPack(songs, 4, "ko", NUMBAROO_TEST_CJK_FONT, art,
                                       dir.path() + "work", out));
        bytes[i] = readText(out);
    }
    // Two files that could not be read would be equal too, both being empty.
    EXPECT_FALSE(bytes[0].empty());
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both packs' binary
    // content.
    EXPECT_TRUE(bytes[0] == bytes[1]);
    EXPECT_FALSE(fs::exists(dir.path() + "work"));

    // Lead-in, two lines and the ending: (2 + 2 * 4 + 2) beats at the recipe's tempo.
    const std::string pack = dir.path() + "out0/album_04.npk";
    expectPlayablePack(pack);
    const std::vector<Entry> entries = entriesOf(pack);
    ASSERT_EQ(entries.size(), 2u);
    // 2 + 2 * 4 + 2 makes 12 beats of 60 / tempo seconds each; a tempo of 120, for example, would
    // give 6 seconds.
    const double seconds = 12 * 60.0 / songs["tempo"].asDouble();
    EXPECT_NEAR(durationOf(dir.write("song.mp4", entries[0].data)), seconds, 0.2);
}

TEST(SongPacks, AVoiceLongerThanItsLineOrAMissingVoiceLeavesNoPack) {
    Json::Value songs = shortSongs();
    testing_support::TempDir dir;
    const std::string art = dir.path() + "art";
    // The art has to succeed first, so that the failures below come from the voices and not from a
    // missing picture.
    ASSERT_TRUE(packgen::buildAlbumArt(songs, 1, NUMBAROO_TEST_CJK_FONT, art));
    testing_support::LogCapture log;
    const std::string out = dir.path() + "album_01.npk";
    EXPECT_FALSE(
        packgen::buildPack(songs, 1, "fr", NUMBAROO_TEST_CJK_FONT, art, dir.path() + "work", out));
    // A line of one beat at the fastest tempo is far too short for "2 times 1 is 2".
    songs["tempo"] = 240;
    songs["beatsPerLine"] = 1;
    EXPECT_FALSE(
        packgen::buildPack(songs, 1, "en", NUMBAROO_TEST_CJK_FONT, art, dir.path() + "work", out));
    // Both failed builds were given this same path, so neither may leave a finished pack or a
    // partial one beside it.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(out + ".part"));
}

}  // namespace
