// Test double of the host class MoxGameUtils: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoxGameUtils {
    private MoxGameUtils() {}

    public static double timeFrom1970() {
        return HostScript.d(HostScript.enter("MoxGameUtils.timeFrom1970"));
    }

    public static int getNetworkState() {
        return HostScript.i(HostScript.enter("MoxGameUtils.getNetworkState"));
    }

    public static String getUniqueDeviceId() {
        return HostScript.s(HostScript.enter("MoxGameUtils.getUniqueDeviceId"));
    }

    public static String getAppVersion() {
        return HostScript.s(HostScript.enter("MoxGameUtils.getAppVersion"));
    }

    public static String getOSVersion() {
        return HostScript.s(HostScript.enter("MoxGameUtils.getOSVersion"));
    }

    public static String getCountryCode() {
        return HostScript.s(HostScript.enter("MoxGameUtils.getCountryCode"));
    }

    public static String getLocalTimeWithDelta(int delta) {
        return HostScript.s(HostScript.enter("MoxGameUtils.getLocalTimeWithDelta", delta));
    }

    public static String convertTimeFrom1970Time(double time) {
        return HostScript.s(HostScript.enter("MoxGameUtils.convertTimeFrom1970Time", time));
    }

    public static int getTimeZoneOffsetInSec() {
        return HostScript.i(HostScript.enter("MoxGameUtils.getTimeZoneOffsetInSec"));
    }

    public static int getElapsedTimeInSec(String from, String to) {
        return HostScript.i(HostScript.enter("MoxGameUtils.getElapsedTimeInSec", from, to));
    }

    public static String getTimeWithDelta(String time, int delta) {
        return HostScript.s(HostScript.enter("MoxGameUtils.getTimeWithDelta", time, delta));
    }

    public static void terminateApp() {
        HostScript.enter("MoxGameUtils.terminateApp");
    }

    public static boolean sendCSEmail(String address, String subject, String body, boolean flag) {
        return HostScript.z(HostScript.enter("MoxGameUtils.sendCSEmail", address, subject, body, flag));
    }

    public static void openWebPage(String address) {
        HostScript.enter("MoxGameUtils.openWebPage", address);
    }

    public static boolean getIsTVMode() {
        return HostScript.z(HostScript.enter("MoxGameUtils.getIsTVMode"));
    }

    public static String getDevice() {
        return HostScript.s(HostScript.enter("MoxGameUtils.getDevice"));
    }
}
