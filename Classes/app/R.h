// The localized texts of system dialogs, by their string-table keys.
#pragma once

#include <string>

class R {
public:
    static std::string yes();
    static std::string no();
    static std::string btn_ok();
    static std::string alert_title_info();
    // The string-table text of any key; empty (with a log line) when the table lacks it.
    static std::string text(const std::string& key);
};
