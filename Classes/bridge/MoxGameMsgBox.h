// System message boxes and input boxes through the host, and the sequence registry that hands
// each answer back to the handler and user id that showed the box.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Classes/bridge/HostText.h"

class MoxGameMsgBoxHandler {
public:
    // Forgets every box this handler is waiting for, so a late answer never reaches it.
    virtual ~MoxGameMsgBoxHandler();

    // Buttons are counted from 0 in the order they were given.
    virtual void onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) = 0;
    // The text is valid only during the call.
    virtual void onMoxGameMsgInputBoxResult(int32_t userId, int32_t buttonIndex,
                                            const std::string& text) {
        (void)userId;
        (void)buttonIndex;
        (void)text;
    }
};

class MoxGameMsgBox {
public:
    enum Type { TYPE_MSGBOX = 0, TYPE_INPUTBOX = 1 };

    static MoxGameMsgBox* sharedInstance();

    // The button labels end with a null (button itself may be null: no buttons). Answers the
    // box's sequence id. A null title or message (a missing string-table text) shows as empty.
    int32_t show(MoxGameMsgBoxHandler* handler, int32_t userId, const bridge::TextArg& title,
                 const bridge::TextArg& message, const char* button, ...) __attribute__((sentinel));
    int32_t showInputBox(MoxGameMsgBoxHandler* handler, int32_t userId,
                         const bridge::TextArg& title, const bridge::TextArg& message,
                         const char* button, ...) __attribute__((sentinel));
    int32_t showInternal(MoxGameMsgBoxHandler* handler, Type type, int32_t userId,
                         const bridge::TextArg& title, const bridge::TextArg& message,
                         const char* button, va_list rest);
    // The same with a button list built at run time.
    int32_t showWithButtons(MoxGameMsgBoxHandler* handler, Type type, int32_t userId,
                            const bridge::TextArg& title, const bridge::TextArg& message,
                            const std::vector<std::string>& buttons);

    // Takes the next sequence id and maps it to (handler, userId).
    int32_t registerHandler(MoxGameMsgBoxHandler* handler, int32_t userId);
    // (handler, userId) of a waiting box, erased when asked; (null, -1) when there is none.
    std::pair<MoxGameMsgBoxHandler*, int32_t> getSeqId2Info(int32_t sequenceId, bool erase);
    // Forgets every waiting box of the handler, and tells the observer of handlers that go.
    void removeHandler(MoxGameMsgBoxHandler* handler);
    // Routers that keep handlers of their own (boxes shown another way) hear here of every
    // handler that is destroyed, so they can drop it too.
    void setHandlerGoneObserver(std::function<void(MoxGameMsgBoxHandler*)> observer) {
        m_handlerGone = std::move(observer);
    }

    // The host's answers; one for an unknown or answered box is ignored.
    void deliverResult(int32_t sequenceId, int32_t buttonIndex);
    void deliverInputResult(int32_t sequenceId, int32_t buttonIndex, const std::string& text);

    // The last sequence id given out; only grows.
    static int32_t g_iCurrentSeqId;

private:
    MoxGameMsgBox() = default;

    std::map<int32_t, std::pair<MoxGameMsgBoxHandler*, int32_t>> m_registry;
    std::function<void(MoxGameMsgBoxHandler*)> m_handlerGone;
};
