// The utilities' host calls.
// Each one is a single static call of the host class of the same name.
#include "Classes/bridge/MoxGameUtils.h"

#include "Classes/bridge/HostChannel.h"

using bridge::HostValue;

namespace {
// Asks the host for device facts, clock values and time arithmetic, and hands it a few actions
// such as opening a page or ending the app. The methods keep no state and do no calculation here;
// each passes its arguments on and returns the host's answer or the bridge's fallback.
constexpr const char* kClass = "MoxGameUtils";
// Shared by the text getters that take no arguments.
constexpr const char* kTextResult = "()Ljava/lang/String;";
}  // namespace

MoxGameUtils* MoxGameUtils::sharedInstance() {
    static auto* instance = new MoxGameUtils();
    return instance;
}

double MoxGameUtils::timeFrom1970() {
    // A double holds whole seconds beyond 2147483647, where a 32-bit int would overflow.
    return bridge::callHostDouble(kClass, "timeFrom1970", "()D", {}, 0.0);
}

int32_t MoxGameUtils::getNetworkState() {
    // The fallback 0 lies outside the NetworkState values, so a failed call stays distinct from
    // NETWORK_NONE, which is 1.
    return bridge::callHostInt(kClass, "getNetworkState", "()I", {}, 0);
}

std::string MoxGameUtils::getUniqueDeviceId() {
    return bridge::callHostText(kClass, "getUniqueDeviceId", kTextResult, {});
}

std::string MoxGameUtils::getAppVersion() {
    return bridge::callHostText(kClass, "getAppVersion", kTextResult, {});
}

std::string MoxGameUtils::getOSVersion() {
    return bridge::callHostText(kClass, "getOSVersion", kTextResult, {});
}

std::string MoxGameUtils::getCountryCode() {
    return bridge::callHostText(kClass, "getCountryCode", kTextResult, {});
}

std::string MoxGameUtils::getLocalTimeWithDelta(int32_t delta) {
    return bridge::callHostText(kClass, "getLocalTimeWithDelta", "(I)Ljava/lang/String;",
                                {HostValue::ofInt(delta)});
}

std::string MoxGameUtils::convertTimeFrom1970Time(double time) {
    return bridge::callHostText(kClass, "convertTimeFrom1970Time", "(D)Ljava/lang/String;",
                                {HostValue::ofDouble(time)});
}

int32_t MoxGameUtils::getTimeZoneOffsetInSec() {
    // The fallback 0 is also a valid offset, so a caller cannot tell a failed call from a zone
    // without offset.
    return bridge::callHostInt(kClass, "getTimeZoneOffsetInSec", "()I", {}, 0);
}

int32_t MoxGameUtils::getElapsedTimeInSec(const std::string& from, const std::string& to) {
    // Both texts have the same type, so swapping them would not be caught by the descriptor. A
    // failed call answers 0, the same as two equal times.
    return bridge::callHostInt(kClass, "getElapsedTimeInSec",
                               "(Ljava/lang/String;Ljava/lang/String;)I",
                               {HostValue::ofText(from), HostValue::ofText(to)}, 0);
}

std::string MoxGameUtils::getTimeWithDelta(const std::string& time, int32_t delta) {
    // The text comes before the int, as in the descriptor.
    return bridge::callHostText(kClass, "getTimeWithDelta",
                                "(Ljava/lang/String;I)Ljava/lang/String;",
                                {HostValue::ofText(time), HostValue::ofInt(delta)});
}

void MoxGameUtils::terminateApp() {
    bridge::callHostVoid(kClass, "terminateApp", "()V", {});
}

bool MoxGameUtils::sendCSEmail(const std::string& address, const std::string& subject,
                               const std::string& body, bool flag) {
    // False covers both a refusal by the host and a call that failed. The three texts are told
    // apart by position alone.
    return bridge::callHostBool(kClass, "sendCSEmail",
                                "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)Z",
                                {HostValue::ofText(address), HostValue::ofText(subject),
                                 HostValue::ofText(body), HostValue::ofBool(flag)},
                                false);
}

void MoxGameUtils::openWebPage(const std::string& address) {
    bridge::callHostVoid(kClass, "openWebPage", "(Ljava/lang/String;)V",
                         {HostValue::ofText(address)});
}

bool MoxGameUtils::getIsTVMode() {
    // A failed call counts as not being in this mode.
    return bridge::callHostBool(kClass, "getIsTVMode", "()Z", {}, false);
}

std::string MoxGameUtils::getDevice() {
    return bridge::callHostText(kClass, "getDevice", kTextResult, {});
}
