// Reading the three documents: the main list's filtering, conditions on every kind of entry,
// members of the wrong type, hostile ids and addresses, and the copies the app carries.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/moreapps/MoreAppsData.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace MoreApps;
using Ids = std::vector<std::string>;

// Feeds JSON text through parseDocument() and the readers that follow it, and checks what
// survives. DataDocument::read() turns a parsed object and an environment into lists, maps and
// main-list ids, while smaller readers pick out one picture or one address. Members that cannot be
// used read as empty or are left out, without failing the whole document. The last tests check
// which addresses and paths are accepted, then read the JSON copies under resources the same way.
EnvVar koreanEnv() {
    EnvVar env;
    env.appId = "numbaroo";
    env.countryCode = "kr";
    env.language = "ko";
    env.osVersion = 9.0;
    return env;
}

DataDocument readOrFail(const std::string& json, const EnvVar& env = koreanEnv()) {
    DataDocument doc;
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
    // function must return one. After a failed read the caller goes on with whatever doc holds.
    EXPECT_TRUE(DataDocument::read(parseDocument(json), env, &doc)) << json;
    return doc;
}

TEST(MoreAppsDocuments, MainListKeepsIdsWithTheirPictureAndVisibleLink) {
    // Each list needs its own picture: top banners img_topbanner, thumbnails img_icon, apps
    // img_banner. So nobanner, with only an icon, survives as a thumbnail alone. The link of
    // hidden fails its country condition, missing has no pictures, 7 is not text, and numbaroo is
    // the running app itself.
    const DataDocument doc = readOrFail(R"({
      "imgs": [
        {"id": "alpha", "img_topbanner": {"url": "a_t.png"}, "img_icon": {"url": "a_i.png"},
         "img_banner": {"url": "a_b.png"}},
        {"id": "numbaroo", "img_topbanner": {"url": "n.png"}, "img_icon": {"url": "n.png"},
         "img_banner": {"url": "n.png"}},
        {"id": "hidden", "img_topbanner": {"url": "h.png"}},
        {"id": "nobanner", "img_icon": {"url": "b_i.png"}}
      ],
      "linkinfo": [
        {"id": "alpha"}, {"id": "numbaroo"}, {"id": "nobanner"},
        {"id": "hidden", "cond": {"country": "all,-kr"}}
      ],
      "mainlist": {
        "top_banner_ids": ["  ALPHA ", "numbaroo", "hidden", "nobanner", "missing", 7],
        "thumb_icon_ids": ["nobanner", "Alpha", "NUMBAROO"],
        "app_ids": ["nobanner", "alpha"]
      }})");
    // Ids are trimmed and lowercased before matching, so the padded ALPHA and Alpha both come out
    // as alpha.
    EXPECT_EQ(doc.topBannerIds, Ids({"alpha"}));
    EXPECT_EQ(doc.thumbIconIds, Ids({"nobanner", "alpha"}));
    EXPECT_EQ(doc.appIds, Ids({"alpha"}));
    // The hidden link's pictures are still listed; only the maps leave out failed conditions.
    EXPECT_EQ(doc.images.size(), 4u);
    EXPECT_EQ(doc.links.size(), 4u);
    EXPECT_EQ(doc.linkMap.count("hidden"), 0u);
}

TEST(MoreAppsDocuments, ConditionsFilterEveryMapAndLaterEntriesReplace) {
    // Entries are taken in order, and one whose condition passes replaces an earlier one with the
    // same key: everytime gives way to once_per_scene for kr, and the jp entry is passed over. The
    // minimum version 10 is above the environment's 9, so old is left out.
    const DataDocument doc = readOrFail(R"({
      "imgs": [{"id": "a", "img_icon": {"url": "first.png"}},
               {"id": "a", "img_icon": {"url": "second.png"}},
               {"id": "b", "cond": {"lang": "en"}, "img_icon": {"url": "b.png"}}],
      "config": [{"k": "kidslock_type", "v": "everytime"},
                 {"k": "kidslock_type", "v": "once_per_scene", "cond": {"country": "kr"}},
                 {"k": "kidslock_type", "v": "none", "cond": {"country": "jp"}},
                 {"k": "number", "v": 5},
                 {"k": "old", "v": "x", "cond": {"min_os_ver": 10}}],
      "noticeicons": [{"id": "a", "skipif": true, "weight": 2.5}, {"id": "b", "weight": -3},
                      {"id": "c", "skipif": "yes"}]
    })");
    ASSERT_EQ(doc.imagesMap.count("a"), 1u);
    EXPECT_EQ(doc.imagesMap.at("a")->icon->url, "second.png");
    EXPECT_EQ(doc.imagesMap.count("b"), 0u);
    EXPECT_EQ(doc.config.at("kidslock_type").value, "once_per_scene");
    // A value that is not text keeps its key but reads as empty.
    EXPECT_EQ(doc.config.at("number").value, "");
    EXPECT_EQ(doc.config.count("old"), 0u);
    // All three notice icons are kept, with unusable members replaced: a negative weight becomes
    // 0, and the text "yes" does not count as true.
    ASSERT_EQ(doc.noticeIcons.size(), 3u);
    EXPECT_TRUE(doc.noticeIcons[0].skipIf);
    EXPECT_DOUBLE_EQ(doc.noticeIcons[0].weight, 2.5);
    EXPECT_DOUBLE_EQ(doc.noticeIcons[1].weight, 0.0);
    EXPECT_FALSE(doc.noticeIcons[2].skipIf);
}

TEST(MoreAppsDocuments, PictureColourAndSizeNeedTheirExactShape) {
    const struct {
        const char* json;
        bool hasColor;
        int32_t size;
    } cases[] = {
        {R"({"url": "p.png", "color": [10, 20, 30], "size": 1200})", true, 1200},
        {R"({"url": "p.png", "color": [10, 20]})", false, 0},
        {R"({"url": "p.png", "color": [10, 20, 30, 40]})", false, 0},
        {R"({"url": "p.png", "color": [10, 20, 300]})", false, 0},
        {R"({"url": "p.png", "color": ["10", 20, 30]})", false, 0},
        {R"({"url": "p.png", "color": [-1, 20, 30]})", false, 0},
        {R"({"url": "p.png", "color": "red", "size": "12"})", false, 0},
        {R"({"url": "p.png", "size": 1e12})", false, 0},
    };
    const engine::Color4B fallback(1, 2, 3, 0);
    // A colour needs exactly three integers from 0 to 255; one bad part drops the whole colour but
    // keeps the picture. A size that is text or, like 1e12, too large for 32 bits reads as 0.
    for (const auto& c : cases) {
        auto image = URLImageData::create(parseDocument(c.json));
        ASSERT_TRUE(image) << c.json;
        EXPECT_EQ(image->hasColor, c.hasColor) << c.json;
        EXPECT_EQ(image->size, c.size) << c.json;
        // The fallback has alpha 0 and a colour that was read has alpha 255, so the two cannot
        // match by chance: equality means no colour was taken.
        EXPECT_EQ(image->getColor(fallback) == fallback, !c.hasColor) << c.json;
    }
    EXPECT_EQ(URLImageData::create(parseDocument(R"({"c": [10, 20, 30]})"))->getColor(fallback),
              fallback);
    EXPECT_EQ(URLImageData::create(parseDocument(R"({"color": [10, 20, 30]})"))->getColor(fallback),
              engine::Color4B(10, 20, 30, 255));
    EXPECT_FALSE(URLImageData::create(Json::Value()));
    EXPECT_FALSE(URLImageData::create(parseDocument("[1]")));
}

TEST(MoreAppsDocuments, MembersOfTheWrongTypeReadAsEmpty) {
    const char* documents[] = {
        R"({})",
        R"({"imgs": 5, "linkinfo": "x", "mainlist": [], "noticeicons": {}, "config": null})",
        R"({"imgs": [1, "x", null, [], {"id": 7}], "linkinfo": [{"id": ["a"]}]})",
        R"({"imgs": [{"id": "a", "cond": [1], "img_icon": "a.png"}],
            "mainlist": {"top_banner_ids": "a", "thumb_icon_ids": [{"a": 1}]},
            "config": [{"k": ["a"], "v": {"x": 1}, "cond": "kr"}]})",
    };
    for (const char* json : documents) {
        const DataDocument doc = readOrFail(json);
        // The last document may keep an entry for its id, but its icon is text instead of an
        // object, so that entry must hold no icon.
        EXPECT_TRUE(doc.imagesMap.empty() || !doc.imagesMap.begin()->second->icon) << json;
        EXPECT_TRUE(doc.linkMap.empty()) << json;
        EXPECT_TRUE(doc.topBannerIds.empty() && doc.thumbIconIds.empty() && doc.appIds.empty());
    }
    // Only an object is a data document: the reader leaves its output alone otherwise.
    for (const char* json : {"[]", "\"text\"", "3", "null", "not json"}) {
        DataDocument doc;
        // Filled beforehand so that a refused read which cleared or changed its output would show.
        doc.appIds = {"kept"};
        EXPECT_FALSE(DataDocument::read(parseDocument(json), koreanEnv(), &doc)) << json;
        EXPECT_EQ(doc.appIds, Ids({"kept"}));
    }
}

TEST(MoreAppsDocuments, BrokenTextIsTheNullValue) {
    testing_support::LogCapture logs;
    // The 5000 nested brackets are balanced and the oversized text is well formed, so only their
    // depth and size are wrong. The last case passes its length, 9, because a plain literal would
    // end at the zero byte in the middle.
    const std::string cases[] = {
        "",
        "{",
        R"({"a": 1} trailing)",
        std::string(5000, '[') + std::string(5000, ']'),
        "{\"a\": \"" + std::string(kMaxDocumentBytes, 'x') + "\"}",
        std::string("{\"a\"\0: 1}", 9),
    };
    for (const std::string& text : cases)
        EXPECT_TRUE(parseDocument(text).isNull()) << text.substr(0, 40);
    // Both messages must appear, as size is reported with a wording of its own.
    EXPECT_TRUE(logs.contains("not JSON"));
    EXPECT_TRUE(logs.contains("larger than"));
}

TEST(MoreAppsDocuments, IdsThatCouldBreakACommandAreDropped) {
    testing_support::LogCapture logs;
    const DataDocument doc = readOrFail(R"({
      "imgs": [{"id": "x);close(", "img_icon": {"url": "a.png"}},
               {"id": "a,b", "img_icon": {"url": "a.png"}},
               {"id": "../up", "img_icon": {"url": "a.png"}},
               {"id": "", "img_icon": {"url": "a.png"}},
               {"id": "fine-id_2.0", "img_icon": {"url": "a.png"}}],
      "linkinfo": [{"id": "a;b"}, {"id": "fine-id_2.0"}]})");
    // Unusable ids are removed from the lists themselves, unlike entries with a failed condition,
    // which stay listed and are missing only from the maps.
    EXPECT_EQ(doc.images.size(), 1u);
    EXPECT_EQ(doc.imagesMap.count("fine-id_2.0"), 1u);
    EXPECT_EQ(doc.links.size(), 1u);
    EXPECT_TRUE(logs.contains("unusable id"));
}

TEST(MoreAppsDocuments, AddressesOfTheVersionAndListDocuments) {
    EXPECT_EQ(readListAddress(parseDocument(R"({"listdata": {"url": "http://a/list.json"}})")),
              "http://a/list.json");
    for (const char* broken : {R"({"listdata": "http://a"})", R"({"listdata": {"url": 3}})", "[]"})
        EXPECT_EQ(readListAddress(parseDocument(broken)), "") << broken;

    const struct {
        const char* json;
        const char* address;
    } cases[] = {
        {R"({"zorbimoreapps": {"default": {"url": "d"}}})", "d"},
        {R"({"zorbimoreapps": {"default": {"url": "d"}, "numbaroo": {"url": "own"}}})", "own"},
        {R"({"zorbimoreapps": {"default": {"url": "d"}, "numbaroo": {"url": ""}}})", "d"},
        {R"({"zorbimoreapps": {"default": {"url": "d"}, "numbaroo": ["own"]}})", "d"},
        {R"({"zorbimoreapps": {"numbaroo": {"url": "own"}}})", "own"},
        {R"({"zorbimoreapps": ["d"]})", ""},
    };
    // The app's own entry comes first, then default. An own entry that has an empty address or is
    // not an object counts as absent, and default is not needed when the own address is there.
    for (const auto& c : cases)
        EXPECT_EQ(readDataAddress(parseDocument(c.json), "numbaroo"), c.address) << c.json;
}

TEST(MoreAppsSafety, OnlyPlainWebAddressesAndResourcePathsAreAccepted) {
    const struct {
        const char* text;
        bool web;
        bool resource;
    } cases[] = {
        {"http://content.numbaroo.test/moreapps/appstore/version.json", true, false},
        {"HTTPS://cdn.test/a/b.png?v=2", true, false},
        {"reszorbimoreapps/apps/lullabee_icon.png", false, true},
        {"http://cdn.test/../../etc/passwd", false, false},
        {"http://cdn.test/a/%2E%2e/%2e%2E/x", false, false},
        {"http://cdn.test/a%2f..%2fb", false, false},
        {"http://cdn.test\\..\\x", false, false},
        {"http://cdn.test/a b.png", false, false},
        {"http://cdn.test/\xc3\xa9.png", false, false},
        {"http:///etc/passwd", false, false},
        {"http://", false, false},
        {"httpfoo/bar.png", false, true},
        {"file:///etc/passwd", false, false},
        {"/etc/passwd", false, false},
        {"~/x.png", false, false},
        {"../x.png", false, false},
        {"a/../../x.png", false, false},
        {"C:\\x.png", false, false},
        {"a\\b.png", false, false},
        {"", false, false},
    };
    // No text in the table passes both checks. A web address may have its scheme in capitals but
    // needs a host, and is refused for spaces, backslashes, non-ASCII bytes and parent steps, even
    // when these are written with %2e or %2f. Without "://" a leading http is just part of a name,
    // so httpfoo/bar.png is a resource path.
    for (const auto& c : cases) {
        EXPECT_EQ(isWebAddress(c.text), c.web) << c.text;
        EXPECT_EQ(isSafeResourcePath(c.text), c.resource) << c.text;
    }
    // Length is limited too. The string on the next line is built with its length, 3, so that the
    // zero byte stays in it and is what gets the path refused.
    EXPECT_FALSE(isWebAddress("http://cdn.test/" + std::string(3000, 'a')));
    EXPECT_FALSE(isSafeResourcePath(std::string("a\0b", 3)));
}

// Every carried copy is a data document with apps for the store, and every picture it names is
// in the list the asset pipeline draws from.
TEST(MoreAppsCarriedCopies, EveryStoreHasAReadableCopyWithListedPictures) {
    const std::string root = testing_support::sourceDir();
    std::ifstream docFile(root + "/docs/moreapps.md");
    ASSERT_TRUE(docFile) << "docs/moreapps.md";
    std::stringstream docText;
    docText << docFile.rdbuf();
    const std::string pictureList = docText.str();

    EnvVar env;  // every condition passes without an environment
    for (const char* store : {"appstore", "google", "amazon", "xiaomi", "baidu", "qihoo360",
                              "orbeo", "playden", "vantel"}) {
        const std::string path =
            root + "/resources/reszorbimoreapps/presaved_moreapps_data_" + store + ".json";
        std::ifstream file(path);
        ASSERT_TRUE(file) << path;
        std::stringstream text;
        text << file.rdbuf();
        DataDocument doc;
        ASSERT_TRUE(DataDocument::read(parseDocument(text.str()), env, &doc)) << store;
        EXPECT_GE(doc.appIds.size(), 3u) << store;
        EXPECT_FALSE(doc.topBannerIds.empty()) << store;
        EXPECT_FALSE(doc.noticeIcons.empty()) << store;
        EXPECT_EQ(doc.config.count("kidslock_type"), 1u) << store;
        for (const auto& images : doc.images) {
            for (const auto& picture :
                 {images->banner, images->icon, images->text, images->topBanner}) {
                // Each entry must have all four pictures, and this check has to come before url is
                // read through the pointer.
                ASSERT_TRUE(picture) << store << " " << images->id;
                EXPECT_TRUE(isSafeResourcePath(picture->url)) << picture->url;
                // The name is searched for with its backticks, so a path that is only the tail of
                // a longer listed one does not count as found.
                EXPECT_NE(pictureList.find("`" + picture->url + "`"), std::string::npos)
                    << picture->url << " is not listed in docs/moreapps.md";
            }
        }
    }
}

}  // namespace
