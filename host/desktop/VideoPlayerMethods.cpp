// MoviePlayerProxy on the desktop: the host methods drive the VideoPlayer and its reports come
// back to the app as queued callbacks. Relative paths (the intro's) resolve in the asset root.
#include "host/desktop/VideoPlayerMethods.h"

#include "Classes/bridge/HostEntryPoints.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "host/desktop/PackEntry.h"
#include "host/desktop/VideoPlayer.h"

namespace desktop_host {

using bridge::HostValue;

namespace {

// Host methods, the per-frame update and the drawing work on one VideoPlayer kept in the host
// state. A load turns its argument into a source, either a path or a byte range inside a pack, and
// hands it to the player; when the lookup fails, the player is stopped and an error is queued
// instead. What the player reports during an update is wrapped into queued callbacks, so the app
// hears of it from the queue and not from inside the player's update.
constexpr const char* kClass = "MoviePlayerProxy";

bool isUrl(const std::string& path) {
    return path.rfind("http://", 0) == 0 || path.rfind("https://", 0) == 0;
}

// Creates the player on first need, so a seek or a view mode may come before the first load. The
// underlay is installed on every call, not just on creation. Code that must not create a player
// tests s.videoPlayer itself.
VideoPlayer& playerOf(DesktopHost::State& s) {
    if (!s.videoPlayer) s.videoPlayer = std::make_shared<VideoPlayer>(s.config.movieSound);
    installUnderlay(s);
    return *s.videoPlayer;
}

void queueError(DesktopHost::State& s) {
    s.queueCallback(kClass, "nativeNotifyOnMoviePlayerError", {},
                    [] { bridge::entry::MoviePlayerProxy_nativeNotifyOnMoviePlayerError(); });
}

// A URL goes through fetchUrlFor, a relative name such as "intro_cover/intro_16_9.mp4" through the
// file search, and a path that starts with '/' is taken as it stands. A missing argument counts as
// an empty address and ends in the error branch.
HostValue loadMovie(DesktopHost::State& s, const bridge::HostArgs& a) {
    const std::string address = a.empty() ? std::string() : a[0].text();
    VideoSource source;
    source.path = address;
    if (isUrl(address)) {
        // Streams of the content origin come from the host's content server, as downloads do.
        std::string why;
        source.path = fetchUrlFor(s, address, &why);
        if (source.path.empty()) ENGINE_LOGE(kClass, "cannot stream: %s", why.c_str());
    } else if (!address.empty() && address[0] != '/') {
        source.path = engine::FileUtils::getInstance()->fullPathForFilename(address);
    }
    // One check serves an empty address, a URL without a fetch address and a name the search gave
    // nothing for. An absolute path is not tested for existence here.
    if (source.path.empty()) {
        ENGINE_LOGE(kClass, "cannot play \"%s\": not in the asset root", address.c_str());
        // Without the stop, the movie loaded before would go on while the app is told of an error.
        playerOf(s).stop();
        queueError(s);
        return HostValue::none();
    }
    playerOf(s).load(source, s.now());
    return HostValue::none();
}

// The arguments are the pack, the movie's entry and a still picture's entry; missing ones become
// empty. The movie is not unpacked: the source names the pack itself plus the entry's offset and
// size.
HostValue loadMovieNPK(DesktopHost::State& s, const bridge::HostArgs& a) {
    const std::string pack = a.size() > 0 ? a[0].text() : std::string();
    const std::string entry = a.size() > 1 ? a[1].text() : std::string();
    const std::string still = a.size() > 2 ? a[2].text() : std::string();
    VideoPlayer& player = playerOf(s);
    PackEntry where;
    std::string error;
    if (!findPackEntry(pack, entry, &where, &error)) {
        ENGINE_LOGE(kClass, "cannot play %s from %s: %s", entry.c_str(), pack.c_str(),
                    error.c_str());
        player.stop();
        queueError(s);
        return HostValue::none();
    }
    VideoSource source;
    source.path = pack;
    source.range = true;
    source.offset = where.offset;
    source.size = where.size;
    player.load(source, s.now());
    // The pack's still picture, for the scene to show until the video runs.
    if (!still.empty()) {
        // The callback runs after this method has returned, so the lambda shares ownership of the
        // bytes. The app's pointer is good only while that callback exists.
        auto bytes = std::make_shared<std::vector<uint8_t>>();
        if (!readPackEntry(pack, still, bytes.get(), &error)) {
            ENGINE_LOGW(kClass, "no still picture: %s", error.c_str());
            // Drops whatever a failed read left behind. The callback is still queued, with a null
            // pointer and size 0, so a named still gets an answer either way.
            bytes->clear();
        }
        s.queueCallback(kClass, "nativeNotifyOnScreenShotReceived",
                        {HostValue::ofText(std::to_string(bytes->size()) + " bytes")}, [bytes] {
                            bridge::entry::MoviePlayerProxy_nativeNotifyOnScreenShotReceived(
                                bytes->empty() ? nullptr : bytes->data(), bytes->size());
                        });
    }
    return HostValue::none();
}

}  // namespace

void addVideoPlayerMethods(MethodTable& t) {
    t["MoviePlayerProxy.startMoviePlayer"] = [](DesktopHost::State&, const bridge::HostArgs&) {
        return HostValue::none();
    };
    t["MoviePlayerProxy.endMoviePlayer"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        // Ending must not create a player just to stop it.
        if (s.videoPlayer) s.videoPlayer->stop();
        return HostValue::none();
    };
    t["MoviePlayerProxy.play"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        playerOf(s).play(s.now());
        return HostValue::none();
    };
    t["MoviePlayerProxy.pause"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        playerOf(s).pause(s.now());
        return HostValue::none();
    };
    t["MoviePlayerProxy.seek"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        if (!a.empty()) playerOf(s).seek(a[0].asInt(), s.now());
        return HostValue::none();
    };
    t["MoviePlayerProxy.setViewMode"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        const int mode = a.empty() ? 0 : a[0].asInt();
        if (mode != 0 && mode != 3)
            ENGINE_LOGW(kClass, "view mode %d is not 0 or 3: the picture fills the screen", mode);
        // A value other than 3 becomes 0: mode 2 logs the warning and then sets 0, and so does a
        // missing argument, without the warning.
        playerOf(s).setViewMode(mode == 3 ? 3 : 0);
        return HostValue::none();
    };
    t["MoviePlayerProxy.loadMovie"] = loadMovie;
    t["MoviePlayerProxy.loadMovieNPK"] = loadMovieNPK;
}

void updateVideoPlayer(DesktopHost::State& s) {
    if (!s.videoPlayer) return;
    VideoEvents events;
    DesktopHost::State* state = &s;
    events.prepared = [state](int pos, int dur) {
        // The inner lambda copies pos and dur, because it runs from the queue when this handler's
        // arguments are gone.
        state->queueCallback(
            kClass, "nativeNotifyOnPrepareComplete",
            {HostValue::ofBool(true), HostValue::ofInt(pos), HostValue::ofInt(dur)}, [pos, dur] {
                bridge::entry::MoviePlayerProxy_nativeNotifyOnPrepareComplete(true, pos, dur);
            });
    };
    events.playingInfo = [state](int pos, int dur) {
        state->queueCallback(
            kClass, "nativeNotifyOnPlayingInfo",
            {HostValue::ofBool(true), HostValue::ofInt(pos), HostValue::ofInt(dur)}, [pos, dur] {
                bridge::entry::MoviePlayerProxy_nativeNotifyOnPlayingInfo(true, pos, dur);
            });
    };
    events.complete = [state] {
        state->queueCallback(kClass, "nativeNotifyOnMoviePlayerComplete", {}, [] {
            bridge::entry::MoviePlayerProxy_nativeNotifyOnMoviePlayerComplete();
        });
    };
    events.error = [state] { queueError(*state); };
    s.videoPlayer->update(s.now(), events);
}

void drawVideoLayer(DesktopHost::State& s, engine::Renderer& renderer) {
    if (!s.videoPlayer || !s.videoPlayer->active()) return;
    int w = renderer.defaultFramebufferWidth(), h = renderer.defaultFramebufferHeight();
    // With no usable framebuffer size the director's frame size stands in, its fractions cut off.
    if (w <= 0 || h <= 0) {
        const engine::Size frame = engine::Director::getInstance()->getFrameSize();
        w = int(frame.width);
        h = int(frame.height);
    }
    s.videoPlayer->draw(renderer, w, h);
}

}  // namespace desktop_host
