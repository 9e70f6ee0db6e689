// Test double of the host class MoxGamePatcher: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoxGamePatcher {
    private MoxGamePatcher() {}

    public static void initPatcher(String cmsId, String marketId) {
        HostScript.enter("MoxGamePatcher.initPatcher", cmsId, marketId);
    }

    public static String getPatchFilePath(String url) {
        return HostScript.s(HostScript.enter("MoxGamePatcher.getPatchFilePath", url));
    }

    public static String getListConfig() {
        return HostScript.s(HostScript.enter("MoxGamePatcher.getListConfig"));
    }

    public static void showEvents() {
        HostScript.enter("MoxGamePatcher.showEvents");
    }

    public static String calcMD5(String path) {
        return HostScript.s(HostScript.enter("MoxGamePatcher.calcMD5", path));
    }

    public static boolean isPatchFileExist(String name) {
        return HostScript.z(HostScript.enter("MoxGamePatcher.isPatchFileExist", name));
    }

    public static String getTextDataFromUrl(String address) {
        return HostScript.s(HostScript.enter("MoxGamePatcher.getTextDataFromUrl", address));
    }

    public static void setStartWithoutVersionInfo(boolean flag) {
        HostScript.enter("MoxGamePatcher.setStartWithoutVersionInfo", flag);
    }

    public static native String onCheckToBeUpdatedFile(String path);
    public static native void onEventPopupClosed(boolean closed);
    public static native void onPatchComplete();
    public static native void onNotiDownloadStatus(int done, int total);
    public static native void onFirstTimeAppInstall();
}
