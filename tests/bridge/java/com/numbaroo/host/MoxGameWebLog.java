// Test double of the host class MoxGameWebLog: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoxGameWebLog {
    private MoxGameWebLog() {}

    public static void addLogArgs(String key, String value) {
        HostScript.enter("MoxGameWebLog.addLogArgs", key, value);
    }

    public static void sendLog(String event) {
        HostScript.enter("MoxGameWebLog.sendLog", event);
    }
}
