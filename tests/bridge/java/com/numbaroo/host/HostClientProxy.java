// Test double of the host class HostClientProxy: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class HostClientProxy {
    private HostClientProxy() {}

    public static void onMessageFromClient(String name, String data) {
        HostScript.enter("HostClientProxy.onMessageFromClient", name, data);
    }

    public static native void nativeSendMessageToClient(String name, String data);
}
