// Test double of the host class MoxGameLocalPush: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoxGameLocalPush {
    private MoxGameLocalPush() {}

    public static void addLocalPush(String key, String fireTime, String message, int number, String extra) {
        HostScript.enter("MoxGameLocalPush.addLocalPush", key, fireTime, message, number, extra);
    }

    public static void removeAllLocalPushes() {
        HostScript.enter("MoxGameLocalPush.removeAllLocalPushes");
    }

    public static void removeLocalPush(String key) {
        HostScript.enter("MoxGameLocalPush.removeLocalPush", key);
    }
}
