// The current language code and the preferred-language list built on the platform's reports.
#include "Classes/framework/PlioUtil.h"

#include "engine/platform/Device.h"

#include <gtest/gtest.h>

using engine::Device;
using engine::LanguageType;

namespace {

// Feeds Device with chosen platform reports and checks what PlioUtil makes of them: one language
// code, a list of preferred languages with regions, and whether a language and region mean
// Traditional Chinese. The reports and the code set by hand are static state shared by the tests,
// so both are reset before and after each one.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Device::reset();
        PlioUtil::setCurrentLanguageCode("");
    }
    void TearDown() override {
        Device::reset();
        PlioUtil::setCurrentLanguageCode("");
    }
};

TEST_F(LanguageTest, PlatformLanguageGivesTheCodeUntilOneIsSet) {
    // Languages without a code of their own fall back to "en", as Swedish, Polish and Other do
    // here.
    const std::pair<LanguageType, const char*> cases[] = {
        {LanguageType::English, "en"},   {LanguageType::Chinese, "zh"},
        {LanguageType::French, "fr"},    {LanguageType::Italian, "it"},
        {LanguageType::German, "de"},    {LanguageType::Spanish, "es"},
        {LanguageType::Dutch, "nl"},     {LanguageType::Russian, "ru"},
        {LanguageType::Korean, "ko"},    {LanguageType::Japanese, "ja"},
        {LanguageType::Hungarian, "hu"}, {LanguageType::Portuguese, "pt"},
        {LanguageType::Arabic, "ar"},    {LanguageType::Swedish, "en"},
        {LanguageType::Polish, "en"},    {LanguageType::Other, "en"},
    };
    for (const auto& c : cases) {
        Device::setCurrentLanguage(c.first);
        EXPECT_EQ(PlioUtil::getCurrentLanguageCode(), c.second);
    }

    // A code set by hand wins over the platform's: Japanese is reported but "ko" comes back, and
    // "ja" returns once the code is cleared.
    Device::setCurrentLanguage(LanguageType::Japanese);
    PlioUtil::setCurrentLanguageCode("ko");
    EXPECT_EQ(PlioUtil::g_strSpecificLanguageCode, "ko");
    EXPECT_EQ(PlioUtil::getCurrentLanguageCode(), "ko");
    PlioUtil::setCurrentLanguageCode("");
    EXPECT_EQ(PlioUtil::getCurrentLanguageCode(), "ja");
}

TEST_F(LanguageTest, UnsupportedPreferredLanguagesBecomeEnglish) {
    struct Case {
        std::vector<std::string> platform;
        std::vector<std::string> expected;
    };
    // Each entry is judged by the part before its first hyphen and replaced in place, never
    // removed. The result therefore keeps the order and length of the input, even when that
    // repeats "en-US".
    const Case cases[] = {
        {{"sv-SE", "ko-KR"}, {"en-US", "ko-KR"}},
        {{"zh-Hant-TW", "pt-BR", "nl"}, {"zh-Hant-TW", "pt-BR", "nl"}},
        // Case-sensitive like the host's codes; a region-less entry is judged whole.
        {{"KO-kr", "fi"}, {"en-US", "en-US"}},
        // No language part at all, or a fragment of a code, is no language.
        {{"", "--", "-KR", "e-US"}, {"en-US", "en-US", "en-US", "en-US"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Device::setPreferredLanguages(c.platform);
        EXPECT_EQ(PlioUtil::getPreferredLanguageAndRegions(), c.expected);
    }
}

TEST_F(LanguageTest, TraditionalChinese) {
    struct Case {
        const char* language;
        const char* region;
        bool traditional;
    };
    // Both parts must fit, ignoring case: Chinese, with or without "Hant", and a region that is
    // exactly TW, HK or MO. "TWN" fails because the region is compared whole.
    const Case cases[] = {
        {"zh", "TW", true},  {"ZH", "tw", true},   {"zh", "hk", true},  {"zh-Hant", "MO", true},
        {"zh", "CN", false}, {"zh", "SG", false},  {"en", "TW", false}, {"", "TW", false},
        {"zh", "", false},   {"zh", "TWN", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlioUtil::isTranditionalChinese(c.language, c.region), c.traditional)
            << c.language << "-" << c.region;
    }
}

}  // namespace
