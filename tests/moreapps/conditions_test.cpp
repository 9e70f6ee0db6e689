// The condition language: languages and OS versions reduced from what the device reports,
// comma lists applied left to right, and the four tests of a condition.
#include <gtest/gtest.h>

#include <string>

#include "Classes/moreapps/MoreAppsData.h"

namespace {

using namespace MoreApps;

// Covers the two halves of deciding whether an entry is shown: reducing what a device reports to a
// language and a version number, and judging conditions against such values.
// checkConditionContaining() decides a single comma list, while checkCondition() weighs language,
// country, version and app together. The cases pass their values in directly and share no state.
TEST(MoreAppsEnvironment, PreferredLanguagesReduceToTheirLanguage) {
    const struct {
        const char* entry;
        const char* language;
    } cases[] = {
        {"zh-CN", "zh-hans"},
        {"ZH-cn", "zh-hans"},
        {"zh-TW", "zh-hant"},
        {"zh-HK", "zh-hant"},
        {"zh", "zh-hant"},
        {"pt-BR", "pt"},
        {"EN-us", "en"},
        {"ko", "ko"},
        {"", ""},
        {"-", ""},
    };
    // Chinese is split by script: the cn region gives zh-hans, while tw, hk and bare zh give
    // zh-hant. For the other languages here the region is dropped.
    for (const auto& c : cases)
        EXPECT_EQ(reduceLanguage(c.entry), c.language) << c.entry;
}

TEST(MoreAppsEnvironment, OsVersionKeepsDigitsAndOneDot) {
    const struct {
        const char* reported;
        double version;
    } cases[] = {
        {"4.4.2", 4.4}, {"10", 10.0}, {"7.1 beta", 7.1}, {" 8,1 ", 8.1},
        {"5..1", 5.0},  {"", 0.0},    {"beta", 0.0},     {"12L", 12.0},
    };
    // A comma counts as the dot, and reading stops at the second dot or at other text: 4.4.2 gives
    // 4.4. Text without a leading number gives 0.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(parseOsVersion(c.reported), c.version) << c.reported;
}

TEST(MoreAppsConditions, ListsApplyLeftToRight) {
    const struct {
        const char* value;
        const char* list;
        bool admitted;
    } cases[] = {
        {"kr", "all,-kr", false},   {"us", "all,-kr", true},     {"kr", "kr,jp", true},
        {"us", "kr,jp", false},     {"kr", "all,-kr,+kr", true}, {"kr", "-kr,all", true},
        {" KR ", "Jp , kr ", true}, {"kr", "all, - kr", false},  {"kr", "", false},
        {"kr", ",,", false},        {"us", "+us", true},         {"zh-hans", "zh-hant", false},
    };
    // The last matching entry wins, starting from not admitted: for kr, "-kr,all" refuses and then
    // admits, while "all,-kr" ends refused.
    for (const auto& c : cases) {
        EXPECT_EQ(checkConditionContaining(c.value, c.list), c.admitted)
            << "'" << c.value << "' in '" << c.list << "'";
    }
}

TEST(MoreAppsConditions, EachTestAppliesOnlyWhenBothSidesAreSet) {
    EnvVar env;
    env.countryCode = "kr";
    env.language = "zh-hans";
    env.osVersion = 4.4;
    env.appId = "numbaroo";
    EnvVar blank;  // no country, language, version or app id

    const struct {
        const char* name;
        ConditionData cond;
        bool forEnv;
        bool forBlank;
    } cases[] = {
        {"no condition", {}, true, true},
        {"country all,-kr", {"", "all,-kr", 0, ""}, false, true},
        {"country kr", {"", "kr", 0, ""}, true, true},
        {"language zh-hant", {"zh-hant", "", 0, ""}, false, true},
        {"language all", {"all", "", 0, ""}, true, true},
        {"version 4.4 on 4.4", {"", "", 4.4, ""}, true, true},
        {"version 4.40001 on 4.4", {"", "", 4.40001, ""}, true, true},
        {"version 5 on 4.4", {"", "", 5.0, ""}, false, true},
        {"shown in another app", {"", "", 0, "lullabee"}, false, true},
        {"not shown in this app", {"", "", 0, "all,-numbaroo"}, false, true},
        {"shown in this app", {"", "", 0, "numbaroo,lullabee"}, true, true},
    };
    // A blank side skips its test, so the blank environment passes each row. The version test has
    // a small tolerance: 4.40001 passes on 4.4, 5 does not.
    for (const auto& c : cases) {
        EXPECT_EQ(checkCondition(env, c.cond), c.forEnv) << c.name;
        EXPECT_EQ(checkCondition(blank, c.cond), c.forBlank) << c.name << " (blank environment)";
    }
}

TEST(MoreAppsConditions, NoOsVersionPassesEveryVersionTest) {
    EnvVar env;
    env.osVersion = 0.0;
    ConditionData cond;
    // Zero is also what parseOsVersion() gives for unreadable text, so such a device passes even a
    // minimum of 99.
    cond.minOsVer = 99.0;
    EXPECT_TRUE(checkCondition(env, cond));
}

}  // namespace
