// Test double of the host class MoxGameAppLaunch: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoxGameAppLaunch {
    private MoxGameAppLaunch() {}

    public static boolean isInstalled(String packageName, String url) {
        return HostScript.z(HostScript.enter("MoxGameAppLaunch.isInstalled", packageName, url));
    }

    public static boolean runApp(String packageName, String url) {
        return HostScript.z(HostScript.enter("MoxGameAppLaunch.runApp", packageName, url));
    }

    public static String getProperPkgName(String packageName, String url) {
        return HostScript.s(HostScript.enter("MoxGameAppLaunch.getProperPkgName", packageName, url));
    }

    public static boolean installApp(String storeName, String storeId, String source, String sourceDetail) {
        return HostScript.z(HostScript.enter("MoxGameAppLaunch.installApp", storeName, storeId, source, sourceDetail));
    }
}
