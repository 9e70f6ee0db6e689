// The video player's host calls and the routing of its callbacks to the one handler.
// Each host call is a single static call of the host class of the same name.
#include "Classes/bridge/MoviePlayerProxy.h"

#include "Classes/bridge/HostChannel.h"

using bridge::HostValue;

namespace {
// Sends player commands to static host methods and passes the host's events to at most one
// handler. Commands return nothing, so a caller does not learn of a failure, and events read the
// handler slot at the moment they arrive. The slot is a plain pointer without a lock, so setting,
// clearing and delivering belong on one thread.
constexpr const char* kClass = "MoviePlayerProxy";
}

// The derived part is already gone here; removeHandler only compares the address and calls nothing
// on it.
MoviePlayerProxyHandler::~MoviePlayerProxyHandler() {
    MoviePlayerProxy::sharedInstance()->removeHandler(this);
}

MoviePlayerProxy* MoviePlayerProxy::sharedInstance() {
    // Never deleted, so a handler destroyed during static destruction still finds a live player.
    static auto* instance = new MoviePlayerProxy();
    return instance;
}

void MoviePlayerProxy::startMoviePlayer() {
    bridge::callHostVoid(kClass, "startMoviePlayer", "()V", {});
}

void MoviePlayerProxy::endMoviePlayer() {
    bridge::callHostVoid(kClass, "endMoviePlayer", "()V", {});
}

void MoviePlayerProxy::play() {
    bridge::callHostVoid(kClass, "play", "()V", {});
}

void MoviePlayerProxy::pause() {
    bridge::callHostVoid(kClass, "pause", "()V", {});
}

void MoviePlayerProxy::seek(int32_t position) {
    bridge::callHostVoid(kClass, "seek", "(I)V", {HostValue::ofInt(position)});
}

void MoviePlayerProxy::loadMovie(const std::string& address) {
    bridge::callHostVoid(kClass, "loadMovie", "(Ljava/lang/String;)V",
                         {HostValue::ofText(address)});
}

void MoviePlayerProxy::loadMovieNPK(const std::string& packPath, const std::string& entry,
                                    const std::string& secondEntry) {
    bridge::callHostVoid(
        kClass, "loadMovieNPK", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
        {HostValue::ofText(packPath), HostValue::ofText(entry), HostValue::ofText(secondEntry)});
}

void MoviePlayerProxy::setViewMode(int32_t mode) {
    bridge::callHostVoid(kClass, "setViewMode", "(I)V", {HostValue::ofInt(mode)});
}

void MoviePlayerProxy::removeHandler(MoviePlayerProxyHandler* handler) {
    // The comparison protects a successor: if B has replaced A, destroying A leaves B in the slot.
    if (m_handler == handler) m_handler = nullptr;
}

void MoviePlayerProxy::deliverPrepared(bool flag, int32_t position, int32_t duration) {
    if (m_handler) m_handler->onMoviePlayerPrepared(flag, position, duration);
}

void MoviePlayerProxy::deliverPlayingInfo(bool flag, int32_t position, int32_t duration) {
    if (m_handler) m_handler->onMoviePlayerPlayingInfo(flag, position, duration);
}

void MoviePlayerProxy::deliverComplete() {
    if (m_handler) m_handler->onMoviePlayerComplete();
}

void MoviePlayerProxy::deliverError() {
    if (m_handler) m_handler->onMoviePlayerError();
}

void MoviePlayerProxy::deliverScreenShot(const uint8_t* bytes, size_t length) {
    // The bytes are passed on without a copy, so a handler that needs them later has to make its
    // own.
    if (m_handler) m_handler->onScreenShotReceived(bytes, length);
}
