// The catalogue side of DataManager: album arrays by locale, configuration look-ups, the patch
// list, the pack bookkeeping of refreshDatas, and catalogues that are broken or hostile.
#include "content_fixture.h"

#include <algorithm>

#include "Classes/bridge/MoxGameProperty.h"

namespace {

using namespace content_test;

// Builds a catalogue that has a config array and no album_list, for the tests that care about
// settings alone. The entries are finished JSON objects, normally from entry or fileEntry.
std::string config(const std::vector<std::string>& entries) {
    std::string list;
    for (const auto& e : entries)
        list += (list.empty() ? "" : ", ") + e;
    return "{\"config\": [" + list + "]}";
}

// A null type leaves "vt" out, which makes a plain value. Key and value are not escaped here, so a
// caller that wants quotes inside a value has to pass them already escaped.
std::string entry(const std::string& key, const std::string& value, const char* type = nullptr) {
    std::string text = "{\"k\": \"" + key + "\", \"v\": \"" + value + "\"";
    if (type) text += std::string(", \"vt\": \"") + type + "\"";
    return text + "}";
}

// A file entry whose value is the JSON object {"url": url}.
std::string fileEntry(const std::string& key, const std::string& url) {
    // The quotes are escaped once for C++ and once for JSON. The value arrives as a text that
    // itself has to be parsed to reach the url.
    return entry(key, "{\\\"url\\\": \\\"" + url + "\\\"}", "file");
}

std::vector<int32_t> ids(const DataManager* dm) {
    return dm->getAlbumOrder();
}

// Keys are trimmed and compared without case on both sides, so the stored "Title-KO " answers a
// request for " Title " in Korean. English has no variant of its own here and falls back to the
// plain "title".
TEST_F(ContentTest, ConfigurationLooksUpTheLanguageVariantFirst) {
    dm_->parseData(config({entry("title", "A"), entry("Title-KO ", "B"), entry("count", "12x"),
                           entry("ratio", "0.25"), entry("list", " a, b ,,c "),
                           entry("nums", "1, 2 ,x"), entry("word", "none")}));
    struct Case {
        const char* language;
        const char* key;
        const char* expected;
    };
    for (const Case& c : {Case{"ko", " Title ", "B"}, Case{"en", " Title ", "A"},
                          Case{"KO", "TITLE", "B"}, Case{"ko", "missing", "dflt"}}) {
        // The language changes without a new parse, so the variant has to be chosen at look-up
        // time.
        PlioUtil::setCurrentLanguageCode(c.language);
        EXPECT_EQ(dm_->getConfigDataAsString(c.key, "dflt"), c.expected)
            << c.language << " " << c.key;
    }
    PlioUtil::setCurrentLanguageCode("en");
    // Reading stops at the first character that is no digit, so "12x" gives 12.
    EXPECT_EQ(dm_->getConfigDataAsInt("count", -1), 12);
    // A value without digits gives 0, not the default. The default is for a missing key, as the
    // next line shows.
    EXPECT_EQ(dm_->getConfigDataAsInt("word", -1), 0);
    EXPECT_EQ(dm_->getConfigDataAsInt("missing", -1), -1);
    EXPECT_FLOAT_EQ(dm_->getConfigDataAsFloat("ratio", 9.f), 0.25f);
    EXPECT_FLOAT_EQ(dm_->getConfigDataAsFloat("missing", 9.f), 9.f);
    // Pieces are trimmed and empty ones dropped, so " a, b ,,c " gives three.
    EXPECT_EQ(dm_->getConfigDataAsStringArray("list"), (std::vector<std::string>{"a", "b", "c"}));
    // A piece that is no number stays in the array as 0, so the positions of the others do not
    // shift.
    EXPECT_EQ(dm_->getConfigDataAsIntArray("nums"), (std::vector<int>{1, 2, 0}));
    EXPECT_TRUE(dm_->getConfigDataAsStringArray("missing").empty());
}

// The custom locale goes before the language. With "ja" set and Chinese as the language, the plain
// album_list is used: there is no Japanese array, and the Chinese one is not tried as a second
// choice.
TEST_F(ContentTest, AlbumsComeFromTheContentLocalesArray) {
    const std::string text =
        catalogue({album(1, "en.npk")}, "\"album_list_zh\": [" + album(7, "zh.npk") + "], " +
                                            "\"album_list_ko\": [" + album(8, "ko.npk") + "]");
    struct Case {
        const char* customLocale;  // empty: unset
        const char* language;
        int32_t album;
    };
    for (const Case& c :
         {Case{"zh", "en", 7}, Case{"ja", "zh", 1}, Case{"", "ko", 8}, Case{"", "fr", 1}}) {
        // Erased first so that a row with an empty custom locale does not inherit the one of the
        // row before.
        host_.properties.erase("custom_locale");
        if (*c.customLocale) host_.properties["custom_locale"] = HostValue::ofText(c.customLocale);
        PlioUtil::setCurrentLanguageCode(c.language);
        dm_->parseData(text);
        EXPECT_EQ(ids(dm_), std::vector<int32_t>{c.album}) << c.customLocale << "/" << c.language;
    }
    // A language change rebuilds the albums only.
    dm_->parseData(text);
    // Changed after the parse. The same text then goes to refreshContentLocale, which picks the
    // Korean array.
    host_.properties["custom_locale"] = HostValue::ofText("ko");
    dm_->refreshContentLocale(text);
    EXPECT_EQ(ids(dm_), std::vector<int32_t>{8});
}

// Whatever is wrong with the text, albums and settings must both survive, through parseData as
// well as through refreshContentLocale.
TEST_F(ContentTest, AnEmptyOrBrokenCatalogueKeepsTheLastGoodOne) {
    dm_->parseData(catalogue({album(1, "a.npk"), album(2, "b.npk")},
                             "\"config\": [{\"k\": \"x\", \"v\": \"1\"}]"));
    // Two albums have to be there first, or finding two after each broken text would prove
    // nothing.
    ASSERT_EQ(ids(dm_).size(), 2u);
    testing_support::LogCapture log;
    // 5000 open brackets that are never closed, to reach the nesting limit.
    const std::string deep = "{\"album_list\": " + std::string(5000, '[') + "}";
    // In the row with a comment, the lone quote inside the comment must not be taken for the start
    // of a text. If it were, the 5000 brackets behind it would look like text and escape the depth
    // count. substr(15) cuts off the opening {"album_list": and leaves the brackets.
    for (const std::string& broken :
         {std::string(), std::string("{"), std::string("[1, 2]"), std::string("\"text\""),
          std::string("{\"album_list\": []} trailing"), std::string("{\"album_list\": [}"),
          "{\"album_list\": [] /* \" */ " + deep.substr(15), deep}) {
        dm_->parseData(broken);
        EXPECT_EQ(ids(dm_).size(), 2u) << broken;
        EXPECT_EQ(dm_->getConfigDataAsString("x", ""), "1") << broken;
        dm_->refreshContentLocale(broken);
        EXPECT_EQ(ids(dm_).size(), 2u) << broken;
    }
    // The capture covers the whole loop, so these three lines prove that each kind of refusal
    // occurred: bad syntax, a valid value such as [1, 2] that is no object, and too much depth.
    EXPECT_TRUE(log.contains("not valid JSON"));
    EXPECT_TRUE(log.contains("not a JSON object"));
    EXPECT_TRUE(log.contains("nested deeper"));
    // Brackets inside texts and comments are no nesting.
    dm_->parseData("{\"album_list\": [] /* [[[[ \" */}");
    // A valid catalogue with an empty list does clear the albums, unlike a broken one.
    EXPECT_TRUE(ids(dm_).empty());
    // The 500 brackets sit in the checksum text, so the album is read as usual.
    dm_->parseData(catalogue({album(1, "a.npk", 100, std::string(500, '['))}));
    EXPECT_EQ(ids(dm_), std::vector<int32_t>{1});
    // Here the brackets are harmless to the outer catalogue, but a file entry's value is parsed as
    // JSON itself, and that fails. The entry is dropped and the list stays empty.
    EXPECT_EQ(dm_->parseDataToBeUpdatedFile(config({entry("bg", std::string(500, '['), "file")})),
              "[]");
}

// Two separate decisions are tested. An album is listed if its id is a whole number that fits 32
// bits, and it gets web data if its url and size are acceptable too. A bad url or size therefore
// costs the download, not the album.
TEST_F(ContentTest, EntriesOfWrongTypesOrHostileUrlsGetNoDownload) {
    struct Case {
        const char* element;
        bool listed;  // the album is in the table
        bool hasWebData;
    };
    // 5e2 is accepted because it is the whole number 500, while 3000000000 is above the signed
    // 32-bit limit of 2147483647. "%252e%252e" becomes "%2e%2e" after one decoding and ".." after
    // two, so decoding once would not reveal it. In the m3u8 row the ".." stands in the query and
    // does no harm.
    const Case cases[] = {
        {R"({"album_item_id": 1, "data": {"url": "a.npk", "size": 5, "checksum": "c"}})", true,
         true},
        {R"({"album_item_id": 2, "data": {"url": "a.npk", "size": 5e2, "checksum": "c"}})", true,
         true},
        {R"({"album_item_id": "3"})", false, false},
        {R"({"album_item_id": 4.5})", false, false},
        {R"({"album_item_id": 1099511627776})", false, false},
        {R"(17)", false, false},
        {R"({"album_item_id": 6, "data": "a.npk"})", true, false},
        {R"({"album_item_id": 7, "data": {"url": "a.npk", "size": -5, "checksum": "c"}})", true,
         false},
        {R"({"album_item_id": 8, "data": {"url": "a.npk", "size": "100", "checksum": "c"}})", true,
         false},
        {R"({"album_item_id": 9, "data": {"url": "a.npk", "size": 3000000000, "checksum": "c"}})",
         true, false},
        {R"({"album_item_id": 10, "data": {"url": "a.npk", "size": 1.5, "checksum": "c"}})", true,
         false},
        {R"({"album_item_id": 11, "data": {"url": "../../etc/a.npk", "size": 5}})", true, false},
        {R"({"album_item_id": 12, "data": {"url": "p/%2e%2E/a.npk", "size": 5}})", true, false},
        {R"({"album_item_id": 13, "data": {"url": "p/%252e%252e/a.npk", "size": 5}})", true, false},
        {R"({"album_item_id": 14, "data": {"url": "p\\a.npk", "size": 5}})", true, false},
        {R"({"album_item_id": 15, "data": {"url": "a\u0000.npk", "size": 5}})", true, false},
        {R"({"album_item_id": 16, "data": {"url": 5, "size": 5}})", true, false},
        {R"({"album_item_id": 17, "data": {"url": "a.npk", "checksum": ["c"]}})", true, false},
        {R"({"album_item_id": 18, "data": {"url": "http://h/s.m3u8?x=../y"}})", true, true},
        // Broken UTF-8 (a lone continuation byte, an overlong form, a surrogate) would reach the
        // host as another url; well-formed text is fine.
        {"{\"album_item_id\": 19, \"data\": {\"url\": \"a\x9a.npk\"}}", true, false},
        {"{\"album_item_id\": 20, \"data\": {\"url\": \"a\xc1\x81.npk\"}}", true, false},
        {"{\"album_item_id\": 21, \"data\": {\"url\": \"a\xed\xa0\x80.npk\"}}", true, false},
        {"{\"album_item_id\": 22, \"data\": {\"url\": \"\xc3\xa9t\xc3\xa9.npk\"}}", true, true},
    };
    testing_support::LogCapture log;
    for (const Case& c : cases) {
        // Cleared for each row, because the next check reads the log as the result of this element
        // alone.
        log.clear();
        dm_->parseData(std::string("{\"album_list\": [") + c.element + "]}");
        // Something is logged exactly when the album or its web data was refused, so good entries
        // stay silent.
        EXPECT_EQ(!log.lines().empty(), !c.listed || !c.hasWebData) << c.element;
        const std::vector<int32_t> order = ids(dm_);
        // Has to stop the test on failure, since order[0] is read below.
        ASSERT_EQ(order.size(), c.listed ? 1u : 0u) << c.element;
        if (!c.listed) continue;
        const AlbumData* data = dm_->getAlbumData(order[0]);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->webData != nullptr, c.hasWebData) << c.element;
        // One direction only: without web data nothing may be offered for download. An album with
        // web data may answer either way.
        EXPECT_FALSE(dm_->hasDownloadableItems() && !c.hasWebData) << c.element;
    }
    // A broken "album_list" or locale array, or a broken config, leaves the rest readable.
    host_.properties["custom_locale"] = HostValue::ofText("zh");
    // The custom locale points at album_list_zh, which is a number, so the plain list is used. In
    // the config, the element 7 and the key that is an array are skipped, and the numeric value 4
    // is read as the text "4".
    dm_->parseData(R"({"album_list_zh": 5, "album_list": [{"album_item_id": 3}],
                       "config": [7, {"k": ["x"], "v": "1"}, {"k": "n", "v": 4}]})");
    EXPECT_EQ(ids(dm_), std::vector<int32_t>{3});
    EXPECT_EQ(dm_->getConfigDataAsString("n", ""), "4");
    EXPECT_EQ(dm_->getConfigData("x"), nullptr);
}

// The place comes from the first appearance and the data from the last: 2, 1, 2 gives the order 2,
// 1 with "c.npk" for album 2.
TEST_F(ContentTest, ARepeatedAlbumIdReplacesTheAlbumButKeepsOnePlace) {
    dm_->parseData(catalogue({album(2, "a.npk"), album(1, "b.npk"), album(2, "c.npk")}));
    EXPECT_EQ(ids(dm_), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(dm_->getAlbumData(2)->webData->url, "c.npk");
    dm_->startDownloadQueue(0);
    EXPECT_EQ(dm_->getDownloadQueue().size(), 1u);  // album 1 waits, album 2 is running
    // The replaced url "a.npk" is not asked for, and album 1 has to wait its turn.
    EXPECT_EQ(host_.downloads(), std::vector<std::string>{"c.npk"});
}

// Entries are grouped by key without the language suffix, one object is chosen for each group, and
// objects with the same url are then merged. A variant for another language does not stand in for
// a missing base.
TEST_F(ContentTest, PatchListChoosesOneObjectPerBaseAndUrl) {
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        const char* language;
        std::vector<std::string> urls;  // empty: "[]"
    };
    const Case cases[] = {
        {"variant wins", {fileEntry("bg", "u1"), fileEntry("bg-ko", "u2")}, "ko", {"u2"}},
        {"base stands in", {fileEntry("bg", "u1"), fileEntry("bg-ko", "u2")}, "ja", {"u1"}},
        {"keys folded", {fileEntry(" BG ", "u1"), fileEntry("Bg-Ko", "u2")}, "KO", {"u2"}},
        {"url once",
         {fileEntry("b", "same"), fileEntry("a", "same"), fileEntry("c", "u0")},
         "en",
         {"same", "u0"}},
        {"only other variant", {fileEntry("bg-ko", "u2")}, "en", {}},
        {"plain values", {entry("bg", "u1")}, "en", {}},
        {"not JSON", {entry("bg", "{url", "file")}, "en", {}},
        {"no url", {entry("bg", "{}", "file"), entry("fg", "[1]", "file")}, "en", {}},
        {"later key wins", {fileEntry("bg", "u1"), fileEntry("bg", "u3")}, "en", {"u3"}},
        {"hostile url", {fileEntry("bg", "../x"), fileEntry("fg", "ok")}, "en", {"ok"}},
    };
    for (const Case& c : cases) {
        // Set before the list is built, because the choice between base and variant depends on it.
        PlioUtil::setCurrentLanguageCode(c.language);
        Json::Value list;
        ASSERT_TRUE(content::parseJson(dm_->parseDataToBeUpdatedFile(config(c.entries)), list))
            << c.name;
        ASSERT_TRUE(list.isArray()) << c.name;
        std::vector<std::string> urls;
        for (const auto& object : list)
            urls.push_back(object["url"].asString());
        std::vector<std::string> expected = c.urls;
        // The result comes ordered by url, while the rows are written for reading. Only the
        // expected side is sorted, so the order of the result is tested as well.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(urls, expected) << c.name;
    }
    // "same" comes from base "a", which sorts first: its object, with its own members.
    PlioUtil::setCurrentLanguageCode("en");
    const std::string text =
        config({entry("b", "{\\\"url\\\": \\\"s\\\", \\\"from\\\": \\\"b\\\"}", "file"),
                entry("a", "{\\\"url\\\": \\\"s\\\", \\\"from\\\": \\\"a\\\"}", "file"),
                fileEntry("c", "r")});
    // The exact text is fixed here, with its indentation and final newline. "r" comes before "s"
    // although its key "c" is the last one, since the url gives the order.
    EXPECT_EQ(dm_->parseDataToBeUpdatedFile(text),
              "[\n"
              "   {\n"
              "      \"url\" : \"r\"\n"
              "   },\n"
              "   {\n"
              "      \"from\" : \"a\",\n"
              "      \"url\" : \"s\"\n"
              "   }\n"
              "]\n");
    // Broken JSON, a missing config and a config of the wrong type give a valid empty array, so
    // the result can still be parsed.
    for (const char* none : {"", "{", "{}", "{\"config\": {}}", "[]"})
        EXPECT_EQ(dm_->parseDataToBeUpdatedFile(none), "[]") << none;
}

TEST_F(ContentTest, FileEntriesGiveThePatchersPath) {
    host_.answerAlways("MoxGamePatcher.getPatchFilePath", HostValue::ofText("/patch/bg.png"));
    // "plain" holds a proper object with a url but lacks the file type, so it is the type that
    // makes an entry a file. The other three have the type and an unusable value or url.
    dm_->parseData(config({fileEntry("bg", "u1"), entry("plain", "{\\\"url\\\": \\\"u\\\"}"),
                           entry("broken", "{url", "file"), entry("nourl", "{}", "file"),
                           fileEntry("evil", "../../x")}));
    EXPECT_EQ(dm_->getConfigDataAsFilePath("BG"), "/patch/bg.png");
    const auto asked = host_.callsTo("MoxGamePatcher.getPatchFilePath");
    // Stops the test before asked[0] is read from an empty list.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].args[0].text(), "u1");
    for (const char* key : {"plain", "broken", "nourl", "evil", "missing"})
        EXPECT_EQ(dm_->getConfigDataAsFilePath(key), "") << key;
    // Still the one call from "BG": the five keys above were turned down before the host was asked
    // for a path.
    EXPECT_EQ(host_.callsTo("MoxGamePatcher.getPatchFilePath").size(), 1u);
}

// The stored sizes are set before parseData, which already works out the state of each pack.
TEST_F(ContentTest, RefreshDecidesDownloadedBySizeKindAndStoredBytes) {
    host_.stored["full.npk"] = 100;
    host_.stored["half.npk"] = 50;
    dm_->parseData(
        catalogue({album(1, "full.npk"), album(2, "half.npk"), album(3, "zero.npk", 0),
                   album(4, "http://h/stream", -1, ""), album(5, ""), album(6, "one.npk", 1)}));
    struct Case {
        int32_t id;
        bool downloaded;
        float progress;
    };
    // Album 2 has 50 of 100 bytes, so 0.5. Album 3 has size 0 and album 5 no data: both show full
    // progress without counting as downloaded. Album 4 is a stream without a size and counts as
    // downloaded. Album 6 has 0 of 1 byte.
    for (const Case& c : {Case{1, true, 1.f}, Case{2, false, 0.5f}, Case{3, false, 1.f},
                          Case{4, true, 1.f}, Case{5, false, 1.f}, Case{6, false, 0.f}}) {
        const AlbumData* a = dm_->getAlbumData(c.id);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->available) << c.id;
        EXPECT_EQ(a->downloaded, c.downloaded) << c.id;
        EXPECT_FLOAT_EQ(a->progress, c.progress) << c.id;
    }
    EXPECT_TRUE(dm_->isAvailableAlbumItem(5));
    EXPECT_FALSE(dm_->isAvailableAlbumItem(99));
    // The catalogue's size, url and checksum are recorded as properties under the album id and the
    // pack locale. Later refreshes compare a new catalogue with them.
    EXPECT_EQ(host_.intProperty("original_npk_content_size_2_en"), 100);
    EXPECT_EQ(host_.property("original_npk_url_2_en"), "half.npk");
    EXPECT_EQ(host_.property("original_npk_checksum_2_en"), "abc");
    // Empty and not "<unset>": the property was written, but a half pack has no digest yet.
    EXPECT_EQ(host_.property("calced_npk_checksum_2_en"), "");
}

// Each catalogue is compared with what the one before it left in the properties, so the rows build
// on each other and their order matters: first the checksum changes, then the size, then the url,
// then just the case of the url.
TEST_F(ContentTest, ACatalogueChangeDeletesTheOldPack) {
    host_.stored["v1.npk"] = 100;
    host_.digests[ContentHost::pathOf("v1.npk")] = "aaa";
    host_.digests[ContentHost::pathOf("V2.npk")] = "bbb";
    dm_->parseData(catalogue({album(1, "v1.npk", 100, "aaa")}));
    // Differs from the catalogue's "aaa" in case alone, so the pack stays.
    host_.properties["calced_npk_checksum_1_en"] = HostValue::ofText("AAA");
    dm_->refreshDatas();
    ASSERT_TRUE(dm_->getAlbumData(1)->downloaded);
    ASSERT_TRUE(host_.deleted.empty());

    struct Change {
        const char* name;
        std::string album;
        const char* deletedUrl;
    };
    const Change changes[] = {{"checksum", album(1, "v1.npk", 100, "bbb"), "v1.npk"},
                              {"size", album(1, "v1.npk", 120, "bbb"), "v1.npk"},
                              {"url", album(1, "v2.npk", 120, "bbb"), "v1.npk"},
                              {"url case only", album(1, "V2.npk", 120, "bbb"), nullptr}};
    for (const Change& c : changes) {
        host_.deleted.clear();
        // Already equal to the checksum each row announces, so a deletion can only come from the
        // changed record. It also gives the row something to clear.
        host_.properties["calced_npk_checksum_1_en"] = HostValue::ofText("bbb");
        // Big enough for each row that still names v1.npk, so a pack that was not deleted would
        // pass for complete.
        host_.stored["v1.npk"] = 120;
        // Half of the 120 bytes, which is why the last row is not downloaded although nothing is
        // deleted.
        host_.stored["V2.npk"] = 60;
        dm_->parseData(catalogue({c.album}));
        if (c.deletedUrl) {
            EXPECT_EQ(host_.deleted, std::vector<std::string>{c.deletedUrl}) << c.name;
            EXPECT_EQ(host_.property("calced_npk_checksum_1_en"), "") << c.name;
        } else {
            EXPECT_TRUE(host_.deleted.empty()) << c.name;
        }
        EXPECT_FALSE(dm_->getAlbumData(1)->downloaded) << c.name;
    }
    // The new file at its full size counts again.
    host_.stored["V2.npk"] = 120;
    dm_->refreshDatas();
    EXPECT_TRUE(dm_->getAlbumData(1)->downloaded);
    // A url that differs in case alone is no change, so the recorded spelling stays as it was.
    EXPECT_EQ(host_.property("original_npk_url_1_en"), "v2.npk");
}

// A pack of the right size is still refused if its digest differs from the catalogue's checksum.
// The digest is kept in a property, so a later refresh can compare without reading the file again.
TEST_F(ContentTest, APackWithAWrongDigestIsDeletedAndNotDownloaded) {
    host_.stored["a.npk"] = 100;
    host_.digests[ContentHost::pathOf("a.npk")] = "good";
    dm_->parseData(catalogue({album(1, "a.npk", 100, "GOOD")}));
    // Whole but never checked: the refresh takes its digest.
    ASSERT_TRUE(dm_->getAlbumData(1)->downloaded);
    // Kept in the host's spelling, not the catalogue's "GOOD".
    EXPECT_EQ(host_.property("calced_npk_checksum_1_en"), "good");
    // Planted in the property while the host would still answer "good". The log below names "bad",
    // so the stored value is the one compared.
    host_.properties["calced_npk_checksum_1_en"] = HostValue::ofText("bad");
    testing_support::LogCapture log;
    dm_->refreshDatas();
    EXPECT_FALSE(dm_->getAlbumData(1)->downloaded);
    EXPECT_EQ(host_.deleted, std::vector<std::string>{"a.npk"});
    // Cleared together with the file, so that the next complete pack is checked afresh.
    EXPECT_EQ(host_.property("calced_npk_checksum_1_en"), "");
    EXPECT_TRUE(log.contains("digest bad"));
    EXPECT_TRUE(dm_->hasDownloadableItems());
    // A matching digest, in any case, counts.
    host_.stored["a.npk"] = 100;
    host_.properties["calced_npk_checksum_1_en"] = HostValue::ofText("good");
    dm_->refreshDatas();
    EXPECT_TRUE(dm_->getAlbumData(1)->downloaded);
}

TEST_F(ContentTest, StoredUrlsThatAreNoContentUrlsAreNotDeleted) {
    // Differs from the catalogue's url, which would normally delete the old pack. This one climbs
    // out of the content folder, so it must not reach deleteFile, and the record is simply
    // overwritten.
    host_.properties["original_npk_url_1_en"] = HostValue::ofText("../../home/x");
    dm_->parseData(catalogue({album(1, "a.npk")}));
    EXPECT_TRUE(host_.deleted.empty());
    EXPECT_EQ(host_.property("original_npk_url_1_en"), "a.npk");
}

// A custom locale wins in any store, even "pt", which no language row gives. Without one, Google
// passes ko and ja on and turns fr into en, xiaomi keeps zh, and baidu and qihoo360 give en for ko
// and ja.
TEST_F(ContentTest, PackLocaleFollowsTheStoreAndTheCustomLocale) {
    struct Case {
        const char* cmsId;
        const char* language;
        const char* customLocale;
        const char* packLocale;
    };
    const Case cases[] = {{"google", "ko", "", "ko"},   {"google", "JA", "", "ja"},
                          {"google", "fr", "", "en"},   {"xiaomi", "zh", "", "zh"},
                          {"baidu", "ko", "", "en"},    {"qihoo360", "ja", "", "en"},
                          {"xiaomi", "ko", "ko", "ko"}, {"google", "en", "pt", "pt"}};
    for (const Case& c : cases) {
        // Before the store id is set, so that nothing of the previous row remains.
        LocalUtil::resetState();
        LocalUtil::setAppCMSId(c.cmsId);
        PlioUtil::setCurrentLanguageCode(c.language);
        host_.properties.erase("custom_locale");
        if (*c.customLocale) host_.properties["custom_locale"] = HostValue::ofText(c.customLocale);
        EXPECT_EQ(DataManager::getPackLocale(), c.packLocale) << c.cmsId << "/" << c.language;
        dm_->parseData(catalogue({album(1, "a.npk")}));
        // The locale is the last part of the key, so packs of different locales keep separate
        // records for the same album.
        EXPECT_EQ(host_.property(std::string("original_npk_url_1_") + c.packLocale), "a.npk")
            << c.cmsId << "/" << c.language;
    }
}

}  // namespace
