// What the platform tells the engine about the device: screen density, the current language
// and the user's preferred languages. The platform layer sets them; tests set them too.
#pragma once

#include <string>
#include <vector>

namespace engine {

// The platform's language constants.
enum class LanguageType {
    English,
    Chinese,
    French,
    Italian,
    German,
    Spanish,
    Dutch,
    Russian,
    Korean,
    Japanese,
    Hungarian,
    Portuguese,
    Arabic,
    Norwegian,
    Polish,
    Swedish,
    Turkish,
    Other,
};

class Device {
public:
    static constexpr float kDefaultDpi = 160.f;

    // Dots per inch of the screen; 160 until the platform says otherwise.
    static float getDPI();
    // Values that are not positive are refused (a zero density would break touch thresholds).
    static void setDPI(float dpi);

    static LanguageType getCurrentLanguage();
    static void setCurrentLanguage(LanguageType language);

    // Locale texts such as "en-US", most preferred first; {"en-US"} until the platform says
    // otherwise.
    static std::vector<std::string> getPreferredLanguages();
    static void setPreferredLanguages(const std::vector<std::string>& languages);

    // The language constant of a code such as "ko", "ko-KR" or "ko_KR.UTF-8" (any letter
    // case); Other when it is not known.
    static LanguageType languageFromCode(const std::string& code);
    // Desktop start: takes the language and the preferred list from a POSIX locale text such
    // as "ko_KR.UTF-8"; "C", "POSIX" and empty texts leave English and "en-US".
    static void configureFromLocale(const std::string& locale);

    // Tests: back to the defaults.
    static void reset();
};

}  // namespace engine
