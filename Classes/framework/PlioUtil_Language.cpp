// The current language code and the preferred-language list, both built on what the platform
// reports through engine::Device.
#include "Classes/framework/PlioUtil.h"

#include "Classes/framework/strutil.h"
#include "engine/platform/Device.h"

// Settles which language code the app uses and which locales it can offer. A non-empty code stored
// here overrides the platform's language in getCurrentLanguageCode(), while the preferred-locale
// list and the traditional Chinese test never look at it.
std::string PlioUtil::g_strSpecificLanguageCode;

namespace {

// Holds the same codes that codeOf() can return, so a language added to one belongs in the other
// too. Matching is exact and case-sensitive.
const char* const kSupportedLanguages = "en,zh,fr,it,de,es,ru,ko,ja,hu,pt,ar,nl";

const char* codeOf(engine::LanguageType language) {
    using engine::LanguageType;
    switch (language) {
        case LanguageType::English:
            return "en";
        case LanguageType::Chinese:
            return "zh";
        case LanguageType::French:
            return "fr";
        case LanguageType::Italian:
            return "it";
        case LanguageType::German:
            return "de";
        case LanguageType::Spanish:
            return "es";
        case LanguageType::Dutch:
            return "nl";
        case LanguageType::Russian:
            return "ru";
        case LanguageType::Korean:
            return "ko";
        case LanguageType::Japanese:
            return "ja";
        case LanguageType::Hungarian:
            return "hu";
        case LanguageType::Portuguese:
            return "pt";
        case LanguageType::Arabic:
            return "ar";
        default:
            return "en";
    }
}

// Whole-code membership: a plain substring test would also accept fragments such as "e" or "n".
bool isSupported(const std::string& language) {
    for (const auto& code : strutil::split(kSupportedLanguages, ",")) {
        if (code == language) return true;
    }
    return false;
}

}  // namespace

void PlioUtil::setCurrentLanguageCode(const std::string& code) {
    // Not checked against kSupportedLanguages; storing an empty string hands the choice back to
    // the platform.
    g_strSpecificLanguageCode = code;
}

std::string PlioUtil::getCurrentLanguageCode() {
    if (!g_strSpecificLanguageCode.empty()) return g_strSpecificLanguageCode;
    return codeOf(engine::Device::getCurrentLanguage());
}

std::vector<std::string> PlioUtil::getPreferredLanguageAndRegions() {
    std::vector<std::string> languages = engine::Device::getPreferredLanguages();
    // Entries are replaced in place, so order and count stay and "en-US" may repeat: "sv-SE",
    // "fr-FR", "da-DK" becomes "en-US", "fr-FR", "en-US". Supported entries keep their full text,
    // region included.
    for (auto& entry : languages) {
        const std::vector<std::string> pieces = strutil::split(entry, "-");
        // An entry without any language part ("" or "--") cannot be used as a locale either.
        if (pieces.empty() || !isSupported(pieces.front())) entry = "en-US";
    }
    return languages;
}

bool PlioUtil::isTranditionalChinese(const std::string& language, const std::string& region) {
    // A prefix test, so "zh-Hant" passes as well as "zh"; the region alone then decides, and
    // "zh-Hant" with "US" gives false.
    if (!strutil::startsWith(strutil::toLower(language), "zh")) return false;
    const std::string r = strutil::toLower(region);
    return r == "hk" || r == "tw" || r == "mo";
}
