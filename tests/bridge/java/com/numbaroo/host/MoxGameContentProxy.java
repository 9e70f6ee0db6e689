// Test double of the host class MoxGameContentProxy: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoxGameContentProxy {
    private MoxGameContentProxy() {}

    public static boolean download(String url, String checksum, boolean flag) {
        return HostScript.z(HostScript.enter("MoxGameContentProxy.download", url, checksum, flag));
    }

    public static boolean cancelDownload(String url) {
        return HostScript.z(HostScript.enter("MoxGameContentProxy.cancelDownload", url));
    }

    public static boolean deleteFile(String url) {
        return HostScript.z(HostScript.enter("MoxGameContentProxy.deleteFile", url));
    }

    public static int getDonwloadedSize(String url) {
        return HostScript.i(HostScript.enter("MoxGameContentProxy.getDonwloadedSize", url));
    }

    public static long getFreeSpace() {
        return HostScript.j(HostScript.enter("MoxGameContentProxy.getFreeSpace"));
    }

    public static String getFilePathFromUrl(String url) {
        return HostScript.s(HostScript.enter("MoxGameContentProxy.getFilePathFromUrl", url));
    }

    public static int getContentSize(String url) {
        return HostScript.i(HostScript.enter("MoxGameContentProxy.getContentSize", url));
    }

    public static void setHandlerCallbackFrequency(int n) {
        HostScript.enter("MoxGameContentProxy.setHandlerCallbackFrequency", n);
    }

    public static boolean checkFreeSpace(long bytes) {
        return HostScript.z(HostScript.enter("MoxGameContentProxy.checkFreeSpace", bytes));
    }

    public static boolean cancelAllDownloads() {
        return HostScript.z(HostScript.enter("MoxGameContentProxy.cancelAllDownloads"));
    }

    public static native void onMoxGameContentProxyDownloadState(String url, long bytesSoFar, long totalBytes, int state);
}
