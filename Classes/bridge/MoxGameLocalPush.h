// Local notifications scheduled through the host (the reminders of the download queue).
// An item's fire time is the fourteen-digit local time text.
#pragma once

#include <cstdint>
#include <string>

struct MoxGameLocalPushItem {
    std::string key;
    std::string fireTime;  // yyyyMMddHHmmss, local time
    std::string message;
    int32_t number = 1;
    std::string extra1;
    std::string extra2;
    std::string extra3;
    std::string extra4;
};

class MoxGameLocalPush {
public:
    static MoxGameLocalPush* sharedInstance();

    // Passes key, fireTime, message, number and extra4 (the host takes no other extra).
    void addLocalPush(const MoxGameLocalPushItem& item);
    void removeAllLocalPushes();
    void removeLocalPush(const std::string& key);

private:
    MoxGameLocalPush() = default;
};
