// Class-wide helpers of the scene framework. Each section is implemented in its own file
// (PlioUtil_<Section>.cpp) so the sections can grow independently.
#pragma once

#include <string>
#include <vector>

class PlioUtil {
public:
    PlioUtil() = delete;

    // ---- Language (PlioUtil_Language.cpp) -------------------------------------------------
    // The two-letter code chosen at start ("en", "ko", "zh" ...); while it is empty the code
    // comes from the platform's current language.
    static std::string g_strSpecificLanguageCode;

    // Stores the code as given.
    static void setCurrentLanguageCode(const std::string& code);
    // The stored code, or the code of the platform's language ("en" for languages the app
    // does not know).
    static std::string getCurrentLanguageCode();
    // The platform's preferred locales ("en-US" ...), in order, with every entry whose language
    // the app does not support replaced by "en-US".
    static std::vector<std::string> getPreferredLanguageAndRegions();
    // Chinese written with traditional characters: language "zh..." with region HK, TW or MO,
    // in any letter case.
    static bool isTranditionalChinese(const std::string& language, const std::string& region);
};
