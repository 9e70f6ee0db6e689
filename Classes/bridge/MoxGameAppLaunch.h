// Other apps through the host: whether one is installed, running it, opening its store page.
// Part of the cross-promotion and review flows.
#pragma once

#include <string>

class MoxGameAppLaunch {
public:
    struct AppLaunchInfo {
        std::string storeName;    // the store the app was published to
        std::string packageName;  // the other app's package
        std::string url;          // an address the other app answers to
        std::string storeId;      // the other app's id in the store
        std::string source;       // where the request comes from
        std::string sourceDetail;
    };

    static MoxGameAppLaunch* sharedInstance();

    bool isInstalled(const AppLaunchInfo& info);
    bool runApp(const AppLaunchInfo& info);
    std::string getProperPkgName(const AppLaunchInfo& info);
    // Opens the store page of storeId in the store storeName.
    bool installApp(const AppLaunchInfo& info);

private:
    MoxGameAppLaunch() = default;
};
