// Texts from the string table; a missing key gives an empty text rather than none, so a box
// or toast never receives a null.
#include "Classes/app/R.h"

#include "Classes/framework/PlioLocalizedString.h"
#include "engine/base/Log.h"

std::string R::text(const std::string& key) {
    const char* value = PlioLocalizedString::sharedInstance()->getString(key);
    if (!value) {
        ENGINE_LOGW("strings", "no text for key %s", key.c_str());
        return std::string();
    }
    return value;
}

std::string R::yes() {
    return text("yes");
}
std::string R::no() {
    return text("no");
}
std::string R::btn_ok() {
    return text("btn_ok");
}
std::string R::alert_title_info() {
    return text("alert_title_info");
}
