// Device: defaults, refused densities and the reading of locale texts.
#include "engine/platform/Device.h"

#include <gtest/gtest.h>

using engine::Device;
using engine::LanguageType;

namespace {

// Checks Device through its static functions: the density, the current language and the list of
// preferred languages. These values are shared by the whole process, so the fixture resets them on
// both sides of a test; the defaults test relies on that. Language codes are read by
// languageFromCode alone, while configureFromLocale stores its result for the getters to report.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Device::reset(); }
    void TearDown() override { Device::reset(); }
};

TEST_F(DeviceTest, DefaultsAndRefusedDensities) {
    EXPECT_FLOAT_EQ(Device::getDPI(), 160.f);
    EXPECT_EQ(Device::getCurrentLanguage(), LanguageType::English);
    EXPECT_EQ(Device::getPreferredLanguages(), std::vector<std::string>{"en-US"});

    Device::setDPI(320.f);
    EXPECT_FLOAT_EQ(Device::getDPI(), 320.f);
    // NaN fails ordered comparisons, so a refusal written only as "dpi <= 0" would let it in. The
    // stored 320 has to survive all three values.
    for (float bad : {0.f, -10.f, std::numeric_limits<float>::quiet_NaN()})
        Device::setDPI(bad);
    EXPECT_FLOAT_EQ(Device::getDPI(), 320.f);
}

TEST_F(DeviceTest, LanguageFromCode) {
    const std::pair<const char*, LanguageType> cases[] = {
        {"ko", LanguageType::Korean},
        {"KO-kr", LanguageType::Korean},
        {"ja_JP.UTF-8", LanguageType::Japanese},
        {"zh-Hant-TW", LanguageType::Chinese},
        {"nl", LanguageType::Dutch},
        {"sv-SE", LanguageType::Swedish},
        {"xx", LanguageType::Other},
        {"", LanguageType::Other},
        {"e", LanguageType::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Device::languageFromCode(c.first), c.second) << c.first;
}

TEST_F(DeviceTest, ConfigureFromPosixLocale) {
    struct Case {
        const char* locale;
        LanguageType language;
        const char* preferred;
    };
    // The two results are separate: "fi_FI.UTF-8" maps to Other, yet the preferred list still
    // holds "fi-FI". In "pt_br" the underscore becomes a hyphen and the region is upper-cased.
    const Case cases[] = {
        {"ko_KR.UTF-8", LanguageType::Korean, "ko-KR"},
        {"pt_br", LanguageType::Portuguese, "pt-BR"},
        {"de", LanguageType::German, "de"},
        {"fi_FI.UTF-8", LanguageType::Other, "fi-FI"},
        {"C", LanguageType::English, "en-US"},
        {"POSIX", LanguageType::English, "en-US"},
        {"", LanguageType::English, "en-US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        Device::configureFromLocale(c.locale);
        EXPECT_EQ(Device::getCurrentLanguage(), c.language);
        EXPECT_EQ(Device::getPreferredLanguages(), std::vector<std::string>{c.preferred});
    }
}

}  // namespace
