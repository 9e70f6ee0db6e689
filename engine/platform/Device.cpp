// Device facts kept for the engine; a mutex guards them because the host may report a new
// locale or density from its own thread.
#include "engine/platform/Device.h"

#include "engine/base/Log.h"

#include <cctype>
#include <mutex>

namespace engine {
namespace {

// Holds the screen density, the current language and the preferred languages in one state for the
// whole process. The getters and setters lock its mutex for a single access and hand values out as
// copies. configureFromLocale takes a locale text apart and stores the result through the setters.
// The mutex is not recursive, so code that holds it must not call these accessors.
struct DeviceState {
    std::mutex mutex;
    float dpi = Device::kDefaultDpi;
    LanguageType language = LanguageType::English;
    std::vector<std::string> preferred{"en-US"};
};

// Created on first use and never freed, so the mutex is still valid if a host thread reports
// something during shutdown.
DeviceState& state() {
    static DeviceState* s = new DeviceState();
    return *s;
}

struct CodeEntry {
    const char* code;
    LanguageType language;
};

// Codes must be lower case, because languagePart lower-cases the text they are compared with. Two
// codes lead to Norwegian.
const CodeEntry kCodes[] = {
    {"en", LanguageType::English},   {"zh", LanguageType::Chinese},
    {"fr", LanguageType::French},    {"it", LanguageType::Italian},
    {"de", LanguageType::German},    {"es", LanguageType::Spanish},
    {"nl", LanguageType::Dutch},     {"ru", LanguageType::Russian},
    {"ko", LanguageType::Korean},    {"ja", LanguageType::Japanese},
    {"hu", LanguageType::Hungarian}, {"pt", LanguageType::Portuguese},
    {"ar", LanguageType::Arabic},    {"nb", LanguageType::Norwegian},
    {"no", LanguageType::Norwegian}, {"pl", LanguageType::Polish},
    {"sv", LanguageType::Swedish},   {"tr", LanguageType::Turkish},
};

// The leading letters of a locale text, lower-cased: "ko_KR.UTF-8" → "ko".
std::string languagePart(const std::string& code) {
    std::string out;
    for (char c : code) {
        // The cast matters for bytes above 127: a negative char passed to isalpha is undefined
        // behaviour.
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}  // namespace

float Device::getDPI() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().dpi;
}

void Device::setDPI(float dpi) {
    // Written as a negated comparison so that NaN is refused too; dpi <= 0 would let it through.
    if (!(dpi > 0.f)) {
        ENGINE_LOGW("device", "ignoring screen density %f", static_cast<double>(dpi));
        return;
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    state().dpi = dpi;
}

LanguageType Device::getCurrentLanguage() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().language;
}

void Device::setCurrentLanguage(LanguageType language) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().language = language;
}

std::vector<std::string> Device::getPreferredLanguages() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().preferred;
}

void Device::setPreferredLanguages(const std::vector<std::string>& languages) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().preferred = languages;
}

// The whole run of leading letters has to match, so "KO-kr" finds Korean but "kor" gives Other.
LanguageType Device::languageFromCode(const std::string& code) {
    const std::string lang = languagePart(code);
    for (const auto& entry : kCodes) {
        if (lang == entry.code) return entry.language;
    }
    return LanguageType::Other;
}

void Device::configureFromLocale(const std::string& locale) {
    const std::string lang = languagePart(locale);
    // "C" and "POSIX" consist of letters, so languagePart returns text for them and they have to
    // be tested by name.
    if (lang.empty() || locale == "C" || locale == "POSIX") {
        setCurrentLanguage(LanguageType::English);
        setPreferredLanguages({"en-US"});
        return;
    }
    // "ko_KR.UTF-8@euro" → "ko-KR"; a locale without a region keeps the bare language.
    std::string entry = lang;
    const size_t underscore = locale.find('_');
    if (underscore != std::string::npos) {
        std::string region;
        for (size_t i = underscore + 1; i < locale.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(locale[i]);
            // The region ends at the first character that is not a letter: "pt_br.UTF-8" yields
            // "BR" and the entry "pt-BR".
            if (!std::isalpha(c)) break;
            region += static_cast<char>(std::toupper(c));
        }
        if (!region.empty()) entry += "-" + region;
    }
    setCurrentLanguage(languageFromCode(lang));
    setPreferredLanguages({entry});
}

// Writes the fields directly under one lock; calling the setters here would lock the mutex a
// second time.
void Device::reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().dpi = kDefaultDpi;
    state().language = LanguageType::English;
    state().preferred = {"en-US"};
}

}  // namespace engine
