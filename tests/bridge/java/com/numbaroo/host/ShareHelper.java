// Test double of the host class ShareHelper: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class ShareHelper {
    private ShareHelper() {}

    public static boolean checkShareTarget(int target) {
        return HostScript.z(HostScript.enter("ShareHelper.checkShareTarget", target));
    }

    public static void shareImage(int target, String imagePath, String text) {
        HostScript.enter("ShareHelper.shareImage", target, imagePath, text);
    }

    public static native void nativeOnShareImageResult(int result);
}
