// Device and time utilities of the host: clock, network state, ids, versions, time texts.
// Time texts are fourteen digits, year-month-day-hour-minute-second, local time.
#pragma once

#include <cstdint>
#include <string>

class MoxGameUtils {
public:
    enum NetworkState { NETWORK_NONE = 1, NETWORK_WIFI = 2, NETWORK_MOBILE = 3 };

    static MoxGameUtils* sharedInstance();

    // Seconds since 1970; 0.0 when the host cannot be asked.
    double timeFrom1970();
    // 1 no connection, 2 Wi-Fi, 3 mobile data; 0 when the host cannot be asked.
    int32_t getNetworkState();
    std::string getUniqueDeviceId();
    std::string getAppVersion();
    std::string getOSVersion();
    std::string getCountryCode();
    std::string getLocalTimeWithDelta(int32_t delta);
    std::string convertTimeFrom1970Time(double time);
    int32_t getTimeZoneOffsetInSec();
    int32_t getElapsedTimeInSec(const std::string& from, const std::string& to);
    std::string getTimeWithDelta(const std::string& time, int32_t delta);
    void terminateApp();
    bool sendCSEmail(const std::string& address, const std::string& subject,
                     const std::string& body, bool flag);
    void openWebPage(const std::string& address);
    bool getIsTVMode();
    std::string getDevice();

private:
    MoxGameUtils() = default;
};
