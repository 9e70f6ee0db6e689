// Message-box routing: the host's box, or the hosted edition's packed message and its answer.
#include "Classes/app/MoxGameMsgBoxCustom.h"

#include <vector>

#include "Classes/app/GameApplication.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/framework/strutil.h"

// Puts a message box up by one of two routes, chosen anew on each show call from the application's
// state. On the hosted route sendHosted sends the packed text and files the handler under its
// userId; the answer arrives in onHostClientProxy_OnMessageFromHost, which uses the same id to
// find whom to call. The map holds plain pointers it does not own, so the observer set up here
// must drop a handler's records when that handler goes away.
MoxGameMsgBoxCustom* MoxGameMsgBoxCustom::sharedInstance() {
    static MoxGameMsgBoxCustom* instance = [] {
        auto* created = new MoxGameMsgBoxCustom();
        HostClientProxy::sharedInstance()->addHandler(created);
        MoxGameMsgBox::sharedInstance()->setHandlerGoneObserver(
            [created](MoxGameMsgBoxHandler* gone) { created->removeHandler(gone); });
        return created;
    }();
    return instance;
}

namespace {

bool routedThroughHost() {
    const GameApplication* app = GameApplication::getInstance();
    // With no application object yet, the box takes the ordinary route.
    return app && app->isForOrbeo();
}

}  // namespace

void MoxGameMsgBoxCustom::sendHosted(MoxGameMsgBoxHandler* handler, int32_t userId,
                                     const std::string& packed) {
    HostClientProxy::sharedInstance()->sendMessageToHost(HostClientProxy::MSG_MSGBOX_FOR_ORBEO,
                                                         packed);
    // A second box with the same userId replaces the first one's handler, so boxes awaiting
    // answers at the same time need different ids.
    m_handlers[userId] = handler;
}

void MoxGameMsgBoxCustom::show(MoxGameMsgBoxHandler* handler, int32_t userId,
                               const std::string& title, const std::string& message,
                               const std::string& button) {
    if (routedThroughHost()) {
        // Id 7 with "Hi", "Bye" and "OK" becomes 7_!@#$_Hi_!@#$_Bye_!@#$_OK. The literal must stay
        // in step with kSeparator.
        sendHosted(handler, userId,
                   strutil::format("%d_!@#$_%s_!@#$_%s_!@#$_%s", userId, title.c_str(),
                                   message.c_str(), button.c_str()));
        return;
    }
    MoxGameMsgBox::sharedInstance()->show(handler, userId, title, message, button.c_str(),
                                          static_cast<const char*>(nullptr));
}

void MoxGameMsgBoxCustom::show(MoxGameMsgBoxHandler* handler, int32_t userId,
                               const std::string& title, const std::string& message,
                               const std::string& button, const std::string& button2) {
    if (routedThroughHost()) {
        sendHosted(handler, userId,
                   strutil::format("%d_!@#$_%s_!@#$_%s_!@#$_%s_!@#$_%s", userId, title.c_str(),
                                   message.c_str(), button.c_str(), button2.c_str()));
        return;
    }
    MoxGameMsgBox::sharedInstance()->show(handler, userId, title, message, button.c_str(),
                                          button2.c_str(), static_cast<const char*>(nullptr));
}

void MoxGameMsgBoxCustom::onHostClientProxy_OnMessageFromHost(const std::string& name,
                                                              const std::string& data) {
    // Other host messages come through this callback too and are ignored.
    if (name != HostClientProxy::MSG_MSGBOX_FOR_ORBEO_RESULT) return;
    // Each of the separator's characters separates on its own.
    const std::vector<std::string> pieces = strutil::split(data, kSeparator);
    if (pieces.empty()) return;
    const int32_t userId = strutil::parseString<int>(pieces[0]);
    auto it = m_handlers.find(userId);
    if (it == m_handlers.end() || !it->second) return;
    // An answer that carries just the id reports button -1.
    const int32_t button = pieces.size() > 1 ? strutil::parseString<int>(pieces[1]) : -1;
    // The record stays: the hosted edition may answer the same box again.
    it->second->onMoxGameMsgBoxResult(userId, button);
}

void MoxGameMsgBoxCustom::removeHandler(MoxGameMsgBoxHandler* handler) {
    // One handler may be filed under several ids, so the walk covers the whole map; erase hands
    // back the next valid iterator.
    for (auto it = m_handlers.begin(); it != m_handlers.end();) {
        it = it->second == handler ? m_handlers.erase(it) : std::next(it);
    }
}

MoxGameMsgBoxHandler* MoxGameMsgBoxCustom::handlerFor(int32_t userId) const {
    // Uses find because operator[] would add an empty record for an unknown id.
    auto it = m_handlers.find(userId);
    return it == m_handlers.end() ? nullptr : it->second;
}
