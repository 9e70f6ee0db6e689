// The app launcher's host calls.
// Each passes the fields of the launch info that its host method takes.
#include "Classes/bridge/MoxGameAppLaunch.h"

#include "Classes/bridge/HostChannel.h"

using bridge::HostValue;

namespace {
// Turns an app description into static host calls and keeps no state of its own. The two checks on
// package and url and the package name query send the same pair of fields, while installApp sends
// only the store and source fields.
constexpr const char* kClass = "MoxGameAppLaunch";
constexpr const char* kPackageAndUrl = "(Ljava/lang/String;Ljava/lang/String;)Z";

bridge::HostArgs packageAndUrl(const MoxGameAppLaunch::AppLaunchInfo& info) {
    // The order is part of the contract: both values are strings, so a swap would pass the
    // channel's type check unnoticed.
    return {HostValue::ofText(info.packageName), HostValue::ofText(info.url)};
}
}  // namespace

MoxGameAppLaunch* MoxGameAppLaunch::sharedInstance() {
    static auto* instance = new MoxGameAppLaunch();
    return instance;
}

bool MoxGameAppLaunch::isInstalled(const AppLaunchInfo& info) {
    // The last argument is the answer when the call fails, so "not installed" and "could not ask"
    // look the same to the caller.
    return bridge::callHostBool(kClass, "isInstalled", kPackageAndUrl, packageAndUrl(info), false);
}

bool MoxGameAppLaunch::runApp(const AppLaunchInfo& info) {
    return bridge::callHostBool(kClass, "runApp", kPackageAndUrl, packageAndUrl(info), false);
}

std::string MoxGameAppLaunch::getProperPkgName(const AppLaunchInfo& info) {
    return bridge::callHostText(kClass, "getProperPkgName",
                                "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                                packageAndUrl(info));
}

bool MoxGameAppLaunch::installApp(const AppLaunchInfo& info) {
    return bridge::callHostBool(
        kClass, "installApp",
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z",
        {HostValue::ofText(info.storeName), HostValue::ofText(info.storeId),
         HostValue::ofText(info.source), HostValue::ofText(info.sourceDetail)},
        false);
}
