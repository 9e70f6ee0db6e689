// Test double of the host class MoxGameMsgBox: each static method records its call in HostScript
// and answers from the script; the native methods are the bridge's entry points.
package com.numbaroo.host;

public final class MoxGameMsgBox {
    private MoxGameMsgBox() {}

    public static void reset() {
        HostScript.enter("MoxGameMsgBox.reset");
    }

    public static void addBtn(String label) {
        HostScript.enter("MoxGameMsgBox.addBtn", label);
    }

    public static void showMsgBox(String title, String message, int sequenceId, int userId) {
        HostScript.enter("MoxGameMsgBox.showMsgBox", title, message, sequenceId, userId);
    }

    public static void showMsgInputBox(String title, String message, int sequenceId, int userId) {
        HostScript.enter("MoxGameMsgBox.showMsgInputBox", title, message, sequenceId, userId);
    }

    public static native void onMoxGameMsgBoxResult(int sequenceId, int buttonIndex);
    public static native void onMoxGameMsgInputBoxResult(int sequenceId, int buttonIndex, String text);
}
