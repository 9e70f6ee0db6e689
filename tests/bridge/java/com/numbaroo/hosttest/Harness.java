// The native test harness of the JNI contract test (in the bridge's test library). Texts cross
// as ASCII with \xHH escapes of their UTF-8 bytes.
package com.numbaroo.hosttest;

final class Harness {
    private Harness() {}

    // Captures logs, registers recording handlers, makes this thread the engine thread.
    static native void init();
    // Runs one bridge operation ("MoxGameProperty.getInt") and answers its result.
    static native String call(String op, String[] args);
    static native String[] takeLogs();
    // What the registered handlers received since the last call.
    static native String[] takeEvents();
    // Runs the callbacks that arrived off the engine thread.
    static native int drain();
    static native String callFromNativeThread();
}
