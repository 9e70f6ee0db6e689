// The first scene of every launch: the intro movie through the host's player, then a cover
// laid out for the screen's shape while the patch run finishes, then the permission question
// and the tutorial scene.
#pragma once

#include <string>

#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoviePlayerProxy.h"
#include "Classes/framework/PlioScene.h"

class IntroCoverScene : public PlioScene,
                        public MoviePlayerProxyHandler,
                        public HostClientProxyHandler {
public:
    struct Cover {
        const char* file;
        float width;
        float height;
    };
    static const Cover kCovers[3];
    static constexpr const char* kMovie16x9 = "intro_cover/intro_16_9.mp4";
    static constexpr const char* kMovie19x9 = "intro_cover/intro_19_9.mp4";
    static constexpr const char* kTitleSound = "sound/main/main_title.wav";
    // Two back presses closer than this end the app.
    static constexpr double kExitPressSeconds = 2.0;

    // Whether this scene's back key has already asked the director to end the app.
    static bool exitRequested;

    static IntroCoverScene* create();
    ~IntroCoverScene() override;
    const char* getClassName() const override { return "IntroCoverScene"; }

    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void keyBackClicked() override;

    virtual void startCover();
    virtual void onCoverShowEnd();
    virtual void goNextScene();
    virtual void checkPermission();

    void onMoviePlayerPrepared(bool flag, int32_t position, int32_t duration) override;
    void onMoviePlayerPlayingInfo(bool flag, int32_t position, int32_t duration) override;
    void onMoviePlayerComplete() override;
    void onMoviePlayerError() override;
    void onScreenShotReceived(const uint8_t* bytes, size_t length) override;
    void onHostClientProxy_OnMessageFromHost(const std::string& name,
                                             const std::string& data) override;
    virtual void onComeToForeground(engine::Ref* object);

    const std::string& getCoverFile() const { return coverFile; }
    const std::string& getMovieFile() const { return movieFile; }
    bool isMoviePlaying() const { return moviePlaying; }

    // The cover and movie for a design area (width ÷ height): the nearest cover, ties to the
    // earlier one, and the wide movie from just above 16:9.
    static const Cover& chooseCover(float aspect);
    static const char* chooseMovie(float aspect);

private:
    std::string coverFile;
    std::string movieFile;
    bool moviePlaying = false;
    float coverWidth = 0.f;
    float coverHeight = 0.f;
    // Starts far in the past: a host that cannot be asked answers 0 for the time, and one back
    // press must still only show the toast.
    double lastBackKeyTime;
};
