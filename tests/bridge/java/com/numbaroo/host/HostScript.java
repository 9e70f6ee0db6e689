// Test double of the host application: every host method records its call here and answers
// from the script, or throws when told to. Used by the JNI contract test only.
package com.numbaroo.host;

import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;

public final class HostScript {
    public static final class Call {
        public final String name;
        public final Object[] args;
        public final Thread thread;

        Call(String name, Object[] args, Thread thread) {
            this.name = name;
            this.args = args;
            this.thread = thread;
        }
    }

    // An answer that makes a text method return null.
    public static final Object NULL_TEXT = new Object();

    private static final List<Call> calls = new ArrayList<>();
    private static final Map<String, Object> answers = new HashMap<>();
    private static final Set<String> throwing = new HashSet<>();

    private HostScript() {}

    static synchronized Object enter(String name, Object... args) {
        calls.add(new Call(name, args, Thread.currentThread()));
        if (throwing.remove(name)) {
            throw new IllegalStateException("scripted failure in " + name);
        }
        return answers.remove(name);
    }

    // The next call of name ("Class.method") answers value.
    public static synchronized void answer(String name, Object value) {
        answers.put(name, value);
    }

    // The next call of name throws.
    public static synchronized void throwNext(String name) {
        throwing.add(name);
    }

    public static synchronized List<Call> take() {
        List<Call> taken = new ArrayList<>(calls);
        calls.clear();
        return taken;
    }

    // Unscripted answers, distinct from every failure default of the bridge.
    static boolean z(Object a) { return a == null ? true : (Boolean) a; }
    static int i(Object a) { return a == null ? 7 : (Integer) a; }
    static long j(Object a) { return a == null ? 7L : (Long) a; }
    static double d(Object a) { return a == null ? 7.5 : (Double) a; }
    static String s(Object a) {
        if (a == NULL_TEXT) return null;
        return a == null ? "ok" : (String) a;
    }
}
