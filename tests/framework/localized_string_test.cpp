// The string table: escapes, values delivered in pieces, base file then language variant,
// language folders, broken and missing files, and a file shaped like Android string resources.
#include "Classes/framework/PlioLocalizedString.h"

#include "Classes/framework/PlioUtil.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::string stringsFile(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n" + body + "</resources>\n";
}

class LocalizedStringTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::resetInstance();
        engine::FileUtils::getInstance()->setResourceRoot(root_.path());
        PlioUtil::setCurrentLanguageCode("");
    }
    void TearDown() override {
        engine::FileUtils::resetInstance();
        PlioUtil::setCurrentLanguageCode("");
    }
    // A fresh table for each test; the shared one keeps what earlier tests loaded.
    PlioLocalizedString* load(const std::string& path, const char* language) {
        return PlioLocalizedString::createFromXml(path, language);
    }
    static std::string value(PlioLocalizedString* table, const char* key) {
        const char* text = table->getString(key);
        return text ? text : "<none>";
    }

    engine::PoolScope pool_;
    testing_support::TempDir root_;
};

TEST_F(LocalizedStringTest, ValuesAreUnescapedAndCollectedWhole) {
    root_.write(
        "strings/strings.xml",
        stringsFile("<string name=\"escapes\">One\\nTwo\\tTab It\\'s</string>\n"
                    "<string name=\"backslashes\">C:\\\\dir \\\"q\\\"</string>\n"
                    "<string name=\"entity\">Tom &amp; Jerry &lt;3 &#x00E9;t&#233;</string>\n"
                    "<string name=\"lines\">first\nsecond\r\nthird</string>\n"
                    "<string name=\"nested\">Tap <b>here</b> now</string>\n"
                    "<string name=\"cdata\"><![CDATA[a < b]]> ok</string>\n"
                    "<string name=\"utf8\">숫자 놀이 数字</string>\n"));
    PlioLocalizedString* table = load("strings/strings.xml", "");
    ASSERT_NE(table, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"escapes", "One\nTwo\tTab It's"},
        // Only \n, \t and \' are escapes; other backslashes stay.
        {"backslashes", "C:\\\\dir \\\"q\\\""},
        {"entity", "Tom & Jerry <3 \xC3\xA9t\xC3\xA9"},
        {"lines", "first\nsecond\nthird"},
        {"nested", "Tap here now"},
        {"cdata", "a < b ok"},
        {"utf8", "숫자 놀이 数字"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(table, c.first), c.second) << c.first;
    EXPECT_EQ(table->getString("undefined"), nullptr);
}

TEST_F(LocalizedStringTest, ElementRules) {
    root_.write("s.xml", stringsFile("<string name=\"empty\"></string>\n"
                                     "<string name=\"dup\">first</string>\n"
                                     "<string name=\"dup\">second</string>\n"
                                     "<string lang=\"x\" name=\"attr\" name2=\"y\">v</string>\n"
                                     "<string>no key</string>\n"
                                     "<item name=\"item\">ignored</item>\n"
                                     "<string-array name=\"arr\"><item>a</item></string-array>\n"));
    PlioLocalizedString* table = load("s.xml", "");
    EXPECT_EQ(table->getString("empty"), nullptr);
    EXPECT_EQ(value(table, "dup"), "second");
    EXPECT_EQ(value(table, "attr"), "v");
    EXPECT_EQ(table->getString("item"), nullptr);
    EXPECT_EQ(table->getString("arr"), nullptr);
    EXPECT_EQ(table->getString(""), nullptr);
    EXPECT_EQ(table->size(), 2u);
}

TEST_F(LocalizedStringTest, VariantOverridesTheBase) {
    root_.write("strings/strings.xml",
                stringsFile("<string name=\"btn_ok\">OK</string>\n"
                            "<string name=\"app_title\">Numbaroo</string>\n"));
    root_.write("strings/strings-ko.xml", stringsFile("<string name=\"btn_ok\">확인</string>\n"));
    root_.write("strings/strings-ja.xml", stringsFile("<string name=\"btn_ok\">はい</string>\n"));

    PlioLocalizedString* ko = load("strings/strings.xml", "ko");
    EXPECT_EQ(value(ko, "btn_ok"), "확인");
    EXPECT_EQ(value(ko, "app_title"), "Numbaroo");

    // No language given: the current language code decides.
    PlioUtil::setCurrentLanguageCode("ja");
    EXPECT_EQ(value(load("strings/strings.xml", nullptr), "btn_ok"), "はい");

    // A language without a variant file keeps the base values, quietly.
    testing_support::LogCapture log;
    PlioLocalizedString* fr = load("strings/strings.xml", "fr");
    EXPECT_EQ(value(fr, "btn_ok"), "OK");
    for (const auto& line : log.lines())
        EXPECT_EQ(line.level, engine::LogLevel::Debug) << line.text;
}

TEST_F(LocalizedStringTest, LanguageFolderCopyWins) {
    root_.write("strings/strings.xml", stringsFile("<string name=\"k\">root</string>\n"));
    root_.write("res-ko/strings/strings.xml", stringsFile("<string name=\"k\">folder</string>\n"));
    engine::FileUtils::getInstance()->setSearchResolutionsOrder({{"res-ko", 1.f}});
    EXPECT_EQ(value(load("strings/strings.xml", ""), "k"), "folder");
}

TEST_F(LocalizedStringTest, BrokenOrMissingFileLeavesTheTableAsItWas) {
    root_.write("good.xml", stringsFile("<string name=\"a\">A</string>\n"));
    // Well-formed up to the error: nothing of it may reach the table.
    root_.write("broken.xml",
                "<resources><string name=\"a\">changed</string>"
                "<string name=\"b\">B</string><string name=\"c\">C</resources>");
    root_.write("empty.xml", "");
    PlioLocalizedString* table = load("good.xml", "");

    testing_support::LogCapture log;
    EXPECT_FALSE(table->loadXml("broken.xml", ""));
    EXPECT_EQ(log.count("broken.xml"), 1u);
    EXPECT_FALSE(table->loadXml("empty.xml", ""));
    EXPECT_FALSE(table->loadXml("missing.xml", ""));
    EXPECT_EQ(value(table, "a"), "A");
    EXPECT_EQ(table->getString("b"), nullptr);
    EXPECT_EQ(table->size(), 1u);
    EXPECT_EQ(log.lines().size(), 3u);

    // A broken variant keeps the base values.
    root_.write("good-ko.xml", "<resources><string name=\"a\">X</string>");
    EXPECT_TRUE(table->loadXml("good.xml", "ko"));
    EXPECT_EQ(value(table, "a"), "A");
}

TEST_F(LocalizedStringTest, LoadingAddsToTheTable) {
    root_.write("one.xml",
                stringsFile("<string name=\"a\">1</string><string name=\"b\">1</string>"));
    root_.write("two.xml",
                stringsFile("<string name=\"b\">2</string><string name=\"c\">2</string>"));
    // A path without a dot has no variant.
    root_.write("plain", stringsFile("<string name=\"d\">4</string>"));
    root_.write("plain-ko", stringsFile("<string name=\"d\">never</string>"));
    PlioLocalizedString* table = load("one.xml", "");
    table->loadXml("two.xml", "");
    table->loadXml("plain", "ko");
    EXPECT_EQ(value(table, "a"), "1");
    EXPECT_EQ(value(table, "b"), "2");
    EXPECT_EQ(value(table, "c"), "2");
    EXPECT_EQ(value(table, "d"), "4");
}

TEST_F(LocalizedStringTest, SharedInstanceIsOneTable) {
    PlioLocalizedString* shared = PlioLocalizedString::sharedInstance();
    EXPECT_EQ(shared, PlioLocalizedString::sharedInstance());
    root_.write("shared.xml", stringsFile("<string name=\"shared_probe\">yes</string>"));
    EXPECT_EQ(load("shared.xml", "")->getString("shared_probe") != nullptr, true);
    EXPECT_EQ(shared->getString("shared_probe"), nullptr);
    shared->loadXml("shared.xml", "");
    EXPECT_EQ(value(shared, "shared_probe"), "yes");
}

TEST_F(LocalizedStringTest, ReadsAndroidStringResources) {
    root_.write("strings/strings.xml",
                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                "<!-- Generated by the translation tool. Do not edit. -->\n"
                "<resources xmlns:tools=\"http://schemas.android.com/tools\" "
                "tools:ignore=\"MissingTranslation\">\n"
                "    <!-- Dialogs -->\n"
                "    <string name=\"app_title\" translatable=\"false\">Numbaroo</string>\n"
                "    <string name=\"alert_title_info\">Information</string>\n"
                "    <string name=\"camera_access_denied_aos\">Numbaroo can\\'t use the "
                "camera.\\nAllow it in Settings &gt; Apps.</string>\n"
                "    <string name=\"btn_ok\">OK</string>\n"
                "    <string name=\"fmt_count\" formatted=\"false\">%d of %d</string>\n"
                "    <plurals name=\"songs\">\n"
                "        <item quantity=\"one\">%d song</item>\n"
                "        <item quantity=\"other\">%d songs</item>\n"
                "    </plurals>\n"
                "    <string-array name=\"tables\">\n"
                "        <item>Two</item>\n"
                "    </string-array>\n"
                "    <string name=\"rate\">Rate us\\t\\u2605</string>\n"
                "</resources>\n");
    PlioLocalizedString* table = load("strings/strings.xml", "");
    EXPECT_EQ(value(table, "app_title"), "Numbaroo");
    EXPECT_EQ(value(table, "alert_title_info"), "Information");
    EXPECT_EQ(value(table, "camera_access_denied_aos"),
              "Numbaroo can't use the camera.\nAllow it in Settings > Apps.");
    EXPECT_EQ(value(table, "btn_ok"), "OK");
    EXPECT_EQ(value(table, "fmt_count"), "%d of %d");
    EXPECT_EQ(value(table, "rate"), "Rate us\t\\u2605");
    EXPECT_EQ(table->size(), 6u);
}

// A string file is read like every other file: a device, a folder or a file over the cap is
// refused and the table stays as it was.
TEST_F(LocalizedStringTest, DevicesFoldersAndOversizedFilesAreNotRead) {
    root_.write("strings/strings.xml", stringsFile("<string name=\"a\">A</string>\n"));
    const std::string big = root_.write("big.xml", "");
    ASSERT_EQ(::truncate(big.c_str(), off_t(engine::kMaxTextFileBytes + 1)), 0);
    for (const std::string& path : {std::string("/dev/zero"), root_.path() + "strings", big}) {
        testing_support::LogCapture log;
        PlioLocalizedString* table = load(path, "");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(value(table, "a"), "<none>") << path;
        EXPECT_FALSE(log.lines().empty()) << path;
    }
    testing_support::LogCapture log;
    load(big, "");
    EXPECT_TRUE(log.contains("more than the")) << ::testing::PrintToString(log.texts());
}

}  // namespace
