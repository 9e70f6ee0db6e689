// Message boxes: the host's reset / addBtn / show sequence and the registry of boxes waiting
// for their answers, keyed by a sequence id that only grows.
#include "Classes/bridge/MoxGameMsgBox.h"

#include "Classes/bridge/HostChannel.h"
#include "engine/base/Log.h"

#include <climits>

using bridge::HostValue;

namespace {
// Shows a box by sending the host its buttons one by one and then the texts with a fresh sequence
// id, while the registry remembers which handler and user id that id belongs to. The host's answer
// comes back later through one of the deliver methods, which takes the entry out of the registry
// and calls the handler. Handlers are held as plain pointers that the registry does not own; their
// base destructor removes them.
constexpr const char* kClass = "MoxGameMsgBox";

void hostReset() {
    bridge::callHostVoid(kClass, "reset", "()V", {});
}

void hostAddButton(const std::string& label) {
    bridge::callHostVoid(kClass, "addBtn", "(Ljava/lang/String;)V", {HostValue::ofText(label)});
}

// Both kinds of box take the same arguments, so the type decides nothing but the host method's
// name.
void hostShow(MoxGameMsgBox::Type type, const std::string& title, const std::string& message,
              int32_t sequenceId, int32_t userId) {
    bridge::callHostVoid(kClass,
                         type == MoxGameMsgBox::TYPE_INPUTBOX ? "showMsgInputBox" : "showMsgBox",
                         "(Ljava/lang/String;Ljava/lang/String;II)V",
                         {HostValue::ofText(title), HostValue::ofText(message),
                          HostValue::ofInt(sequenceId), HostValue::ofInt(userId)});
}
}  // namespace

// The counter is raised before it is used, so the first box gets id 1 and registerHandler does not
// give out 0.
int32_t MoxGameMsgBox::g_iCurrentSeqId = 0;

MoxGameMsgBoxHandler::~MoxGameMsgBoxHandler() {
    // The derived part is already destroyed here. The registry just compares the pointer and makes
    // no virtual call on it.
    MoxGameMsgBox::sharedInstance()->removeHandler(this);
}

MoxGameMsgBox* MoxGameMsgBox::sharedInstance() {
    // Never deleted, so a handler destroyed while the program exits can still remove itself.
    static auto* instance = new MoxGameMsgBox();
    return instance;
}

int32_t MoxGameMsgBox::show(MoxGameMsgBoxHandler* handler, int32_t userId,
                            const bridge::TextArg& title, const bridge::TextArg& message,
                            const char* button, ...) {
    va_list rest;
    va_start(rest, button);
    const int32_t sequenceId =
        showInternal(handler, TYPE_MSGBOX, userId, title, message, button, rest);
    va_end(rest);
    return sequenceId;
}

int32_t MoxGameMsgBox::showInputBox(MoxGameMsgBoxHandler* handler, int32_t userId,
                                    const bridge::TextArg& title, const bridge::TextArg& message,
                                    const char* button, ...) {
    va_list rest;
    va_start(rest, button);
    const int32_t sequenceId =
        showInternal(handler, TYPE_INPUTBOX, userId, title, message, button, rest);
    va_end(rest);
    return sequenceId;
}

int32_t MoxGameMsgBox::showInternal(MoxGameMsgBoxHandler* handler, Type type, int32_t userId,
                                    const bridge::TextArg& title, const bridge::TextArg& message,
                                    const char* button, va_list rest) {
    std::vector<std::string> buttons;
    // The first label is the named parameter and the others come from rest, so a null first label
    // ends the loop before va_arg is used. The labels "Yes", "No", nullptr give a list of two, and
    // "No" answers as button 1.
    for (const char* label = button; label; label = va_arg(rest, const char*)) {
        buttons.emplace_back(label);
    }
    return showWithButtons(handler, type, userId, title, message, buttons);
}

int32_t MoxGameMsgBox::showWithButtons(MoxGameMsgBoxHandler* handler, Type type, int32_t userId,
                                       const bridge::TextArg& title, const bridge::TextArg& message,
                                       const std::vector<std::string>& buttons) {
    // The host collects buttons between calls, so the reset must come first or labels left from an
    // earlier sequence could join this box.
    hostReset();
    for (const auto& label : buttons)
        hostAddButton(label);
    // Registered before the host shows the box, so an answer finds its entry however early it
    // arrives. A null handler is registered too; its answer erases the entry and is then ignored.
    const int32_t sequenceId = registerHandler(handler, userId);
    hostShow(type, title.text(kClass, "show", "title"), message.text(kClass, "show", "message"),
             sequenceId, userId);
    return sequenceId;
}

int32_t MoxGameMsgBox::registerHandler(MoxGameMsgBoxHandler* handler, int32_t userId) {
    // Ids stay positive; after 2^31 boxes they start again from 1 rather than overflow.
    g_iCurrentSeqId = g_iCurrentSeqId == INT32_MAX ? 1 : g_iCurrentSeqId + 1;
    m_registry[g_iCurrentSeqId] = std::make_pair(handler, userId);
    return g_iCurrentSeqId;
}

std::pair<MoxGameMsgBoxHandler*, int32_t> MoxGameMsgBox::getSeqId2Info(int32_t sequenceId,
                                                                       bool erase) {
    auto it = m_registry.find(sequenceId);
    if (it == m_registry.end()) return std::make_pair(nullptr, -1);
    // Copied before the erase, which would leave the iterator and what it points to invalid.
    const auto info = it->second;
    if (erase) m_registry.erase(it);
    return info;
}

void MoxGameMsgBox::removeHandler(MoxGameMsgBoxHandler* handler) {
    for (auto it = m_registry.begin(); it != m_registry.end();) {
        if (it->second.first == handler) {
            // erase returns the next entry; advancing the erased iterator instead would be
            // undefined.
            it = m_registry.erase(it);
        } else {
            ++it;
        }
    }
    // Called even when the handler had no waiting box here, because the observer may hold it
    // elsewhere.
    if (m_handlerGone) m_handlerGone(handler);
}

void MoxGameMsgBox::deliverResult(int32_t sequenceId, int32_t buttonIndex) {
    // The entry is erased before the handler runs, so a second answer for the same box finds
    // nothing, and the handler may show a new box or destroy itself during the call.
    const auto info = getSeqId2Info(sequenceId, true);
    if (!info.first) {
        ENGINE_LOGD(kClass, "Result for box %d ignored: no handler waits for it", sequenceId);
        return;
    }
    info.first->onMoxGameMsgBoxResult(info.second, buttonIndex);
}

void MoxGameMsgBox::deliverInputResult(int32_t sequenceId, int32_t buttonIndex,
                                       const std::string& text) {
    const auto info = getSeqId2Info(sequenceId, true);
    if (!info.first) {
        ENGINE_LOGD(kClass, "Input result for box %d ignored: no handler waits for it", sequenceId);
        return;
    }
    info.first->onMoxGameMsgInputBoxResult(info.second, buttonIndex, text);
}
