// The host's video player: load a stream, a file or a movie inside a content pack, play,
// pause, seek, and the one handler that hears prepared, progress, completion and errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class MoviePlayerProxyHandler {
public:
    // Clears the player's handler slot if it still points here, so a scene that left without
    // clearing it never hears a late callback.
    virtual ~MoviePlayerProxyHandler();

    virtual void onMoviePlayerPrepared(bool flag, int32_t position, int32_t duration) = 0;
    virtual void onMoviePlayerPlayingInfo(bool flag, int32_t position, int32_t duration) = 0;
    virtual void onMoviePlayerComplete() = 0;
    virtual void onMoviePlayerError() = 0;
    // The bytes are valid only during the call.
    virtual void onScreenShotReceived(const uint8_t* bytes, size_t length) = 0;
};

class MoviePlayerProxy {
public:
    enum ViewMode { VIEW_MODE_DEFAULT = 0, VIEW_MODE_LETTERBOX = 3 };

    static MoviePlayerProxy* sharedInstance();

    void startMoviePlayer();
    void endMoviePlayer();
    void play();
    void pause();
    // In the units of the positions the callbacks report.
    void seek(int32_t position);
    // A stream address or a file path.
    void loadMovie(const std::string& address);
    // A downloaded content pack and the names of two entries inside it.
    void loadMovieNPK(const std::string& packPath, const std::string& entry,
                      const std::string& secondEntry);
    void setViewMode(int32_t mode);

    // The one handler (null clears it).
    void setHandler(MoviePlayerProxyHandler* handler) { m_handler = handler; }
    MoviePlayerProxyHandler* getHandler() const { return m_handler; }
    // Clears the slot if it holds the handler.
    void removeHandler(MoviePlayerProxyHandler* handler);

    // The host's callbacks; without a handler they do nothing.
    void deliverPrepared(bool flag, int32_t position, int32_t duration);
    void deliverPlayingInfo(bool flag, int32_t position, int32_t duration);
    void deliverComplete();
    void deliverError();
    void deliverScreenShot(const uint8_t* bytes, size_t length);

private:
    MoviePlayerProxy() = default;

    MoviePlayerProxyHandler* m_handler = nullptr;
};
