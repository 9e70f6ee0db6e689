// The more-apps content this build made: every store's three documents lead from one to the next
// through the app's own readers, every picture they name is a picture in the folder, and the
// gate type follows the country.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Classes/moreapps/MoreAppsData.h"
#include "engine/image/Image.h"

namespace {

using namespace MoreApps;

// Ends in a slash, as kOrigin does, so a path below either one is appended as it stands;
// expectPictures also takes it as a prefix.
const std::string kRoot = NUMBAROO_TEST_CONTENT_ROOT "/";
const std::string kOrigin = "http://content.numbaroo.test/";

// A file that cannot be opened leaves the text empty, so the parser gets an empty string and the
// failure shows in the caller's expectations.
Json::Value document(const std::string& name) {
    std::ifstream in(kRoot + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return parseDocument(text.str());
}

// The folder's file for a url under the origin; empty for any other url.
std::string fileOf(const std::string& url) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test: kOrigin + "moreapps/google/data.json" becomes kRoot + "moreapps/google/data.json".
    return url.rfind(kOrigin, 0) == 0 ? kRoot + url.substr(kOrigin.size()) : std::string();
}

EnvVar envFor(const std::string& country, const std::string& language = "en") {
    EnvVar env;
    env.appId = "numbaroo";
    env.countryCode = country;
    env.language = language;
    env.osVersion = 9.0;
    return env;
}

// An empty prefix means the document holds full urls under the origin, which fileOf maps to files;
// otherwise each url is a path relative to the prefix. The ASSERT on a null picture leaves only
// this helper, and the calling test goes on.
void expectPictures(const DataDocument& doc, const std::string& prefix) {
    for (const auto& images : doc.images) {
        for (const auto& picture :
             {images->banner, images->icon, images->text, images->topBanner}) {
            ASSERT_TRUE(picture) << images->id;
            const std::string path = prefix.empty() ? fileOf(picture->url) : prefix + picture->url;
            engine::Image image;
            EXPECT_TRUE(image.loadFile(path)) << picture->url;
        }
    }
}

TEST(MoreAppsContent, EveryStoreLeadsToItsDataWithItsPictures) {
    for (const char* store : {"appstore", "google", "amazon", "xiaomi", "baidu", "qihoo360",
                              "orbeo", "playden", "vantel"}) {
        SCOPED_TRACE(store);
        const std::string folder = std::string("moreapps/") + store + "/";
        // Each address comes out of the document before it, so a wrong link early in the chain
        // also spoils the steps after it.
        const std::string list = readListAddress(document(folder + "version.json"));
        EXPECT_EQ(list, kOrigin + folder + "list.json");
        const std::string data = readDataAddress(document(folder + "list.json"), "numbaroo");
        EXPECT_EQ(data, kOrigin + folder + "data.json");
        DataDocument doc;
        // fileOf gives a path that already starts with kRoot, and document() adds kRoot itself, so
        // it is cut off here first.
        ASSERT_TRUE(
            DataDocument::read(document(fileOf(data).substr(kRoot.size())), envFor("us"), &doc));
        EXPECT_GE(doc.appIds.size(), 5u);
        EXPECT_EQ(doc.topBannerIds.front(), "shapesafari");
        EXPECT_FALSE(doc.noticeIcons.empty());
        for (const std::string& id : doc.thumbIconIds)
            EXPECT_NE(id, "numbaroo") << "the app's own id is left out";
        for (const auto& link : doc.links)
            EXPECT_FALSE(link->storeId.empty()) << link->id;
        expectPictures(doc, "");
    }
}

TEST(MoreAppsContent, GateTypeAndAppsFollowTheCountryAndLanguage) {
    const struct {
        const char* country;
        const char* language;
        const char* gate;
        bool puzzlePond;  // hidden in kr
        bool melodyMoo;   // hidden in both Chinese scripts
    } cases[] = {{"us", "en", "once_per_scene", true, true},
                 {"kr", "ko", "everytime", false, true},
                 {"jp", "ja", "install_only", true, true},
                 {"de", "de", "none", true, true},
                 {"cn", "zh-hans", "once_per_scene", true, false}};
    // Parsed once and read again for every case into a new DataDocument, so any difference between
    // cases comes from the country and language alone.
    const Json::Value data = document("moreapps/appstore/data.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country);
        DataDocument doc;
        ASSERT_TRUE(DataDocument::read(data, envFor(c.country, c.language), &doc));
        // Checked first because at() throws on a missing key, which would hide which setting was
        // absent.
        ASSERT_EQ(doc.config.count("kidslock_type"), 1u);
        EXPECT_EQ(doc.config.at("kidslock_type").value, c.gate);
        EXPECT_EQ(doc.linkMap.count("puzzlepond") > 0, c.puzzlePond);
        EXPECT_EQ(doc.linkMap.count("melodymoo") > 0, c.melodyMoo);
    }
}

TEST(MoreAppsContent, BenchPageHasFortyAppsWithLocalPictures) {
    DataDocument doc;
    ASSERT_TRUE(
        DataDocument::read(document("moreapps/bench40/data_local.json"), envFor("us"), &doc));
    EXPECT_EQ(doc.appIds.size(), 40u);
    EXPECT_EQ(doc.thumbIconIds.size(), 12u);
    // The urls in this document are relative paths, not addresses under the origin, so the folder
    // itself is the prefix.
    expectPictures(doc, kRoot);
}

}  // namespace
