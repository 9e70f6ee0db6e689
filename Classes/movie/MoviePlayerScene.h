// The song player: the host's video player draws the song under this scene, which holds the
// play list, the controls over the video, their timing, the player's callbacks and the analytics.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/bridge/MoviePlayerProxy.h"
#include "Classes/framework/PlioScene.h"

namespace engine {
class Layer;
}  // namespace engine

class MoviePlayerScene : public PlioScene, public MoviePlayerProxyHandler {
public:
    struct PlayListItem {
        std::string path;
        int32_t albumId = 0;
    };

    // The bars are this many design points tall; the design is 1024 wide.
    static constexpr float kBarHeight = 101.f;
    static constexpr float kDesignWidth = 1024.f;
    static constexpr float kSlideSeconds = 0.35f;
    static constexpr float kAutoHideSeconds = 3.f;
    static constexpr const char* kButtonSound = "sound/main/main_sound_btn.wav";

    // None when init fails.
    static MoviePlayerScene* create(const std::vector<int32_t>& albumIds, int startIndex);
    MoviePlayerScene() = default;
    ~MoviePlayerScene() override;
    const char* getClassName() const override { return "MoviePlayerScene"; }

    using PlioScene::init;
    virtual bool init(const std::vector<int32_t>& albumIds, int startIndex);
    virtual void onComeToForeground(engine::Ref* object);
    virtual void onComeToBackground(engine::Ref* object);
    virtual void onClickHomeBtn(engine::Ref* item);
    virtual void onClickPrevBtn(engine::Ref* item);
    virtual void onClickPauseBtn(engine::Ref* item);
    virtual void onClickPlayBtn(engine::Ref* item);
    virtual void onClickNextBtn(engine::Ref* item);
    virtual void onAutoHideControls();
    virtual void onIntroAnimationFinish();

    void onMoviePlayerPrepared(bool flag, int32_t position, int32_t length) override;
    void onMoviePlayerPlayingInfo(bool flag, int32_t position, int32_t length) override;
    void onMoviePlayerComplete() override;
    void onMoviePlayerError() override;
    void onScreenShotReceived(const uint8_t* bytes, size_t length) override;

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void keyBackClicked() override;
    void onTouchEvent(engine::Node* node, engine::Touch* touch, int phase) override;
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;
    engine::MenuHandler onResolveMenuSelector(engine::Ref* target, const std::string& selectorName,
                                              engine::Node* item) override;

    void loadMovie();
    bool playPrev();
    bool playNext();
    void setSeekBar(int32_t position);
    void showControls();
    void hideControls();
    void sendLog(const std::string& lastAction);

    // The song's analytics name for a place in the list: a list index read as a panel index.
    static std::string titleForIndex(int index);
    // The bar's filled share of a position, 0 to 1; a length below 1 counts as 1.
    static float seekRatio(int32_t position, int32_t length);

    const std::vector<PlayListItem>& getPlayList() const { return playList; }
    int getCurrentIndex() const { return currentIndex; }
    int32_t getDuration() const { return duration; }
    bool isDragging() const { return dragging; }
    bool areControlsShown() const { return controlsShown; }
    const std::string& getMovieTitle() const { return movieTitle; }
    int getSeekCount() const { return seekCount; }
    int getControlsShowCount() const { return controlsShowCount; }
    bool isGoHomeOnEnter() const { return goHomeOnEnter; }
    engine::Node* getSeekGauge() const { return seekGauge; }
    engine::Node* getSeekThumb() const { return seekThumb; }
    engine::Node* getTopControls() const { return topControls; }
    engine::Node* getBottomControls() const { return bottomControls; }
    engine::Node* getHomeControl() const { return homeControl; }
    engine::Layer* getStillLayer() const { return stillLayer; }
    float getUiScale() const { return uiScale; }

private:
    void scheduleAutoHide();
    void cancelAutoHide();
    // The touch's position along the bar, in player units (not clamped).
    int32_t positionOfTouch(engine::Touch* touch) const;

    engine::Node* seekGauge = nullptr;
    engine::Node* seekThumb = nullptr;
    int32_t duration = 100;
    bool dragging = false;
    engine::Node* topControls = nullptr;
    engine::Node* bottomControls = nullptr;
    engine::Node* homeControl = nullptr;
    bool controlsShown = false;
    std::vector<PlayListItem> playList;
    int currentIndex = 0;
    float uiScale = 1.f;
    engine::Layer* stillLayer = nullptr;
    double playStartTime = 0.0;
    int seekCount = 0;
    int controlsShowCount = 0;
    bool logSent = false;
    std::string movieTitle;
    bool goHomeOnEnter = false;
    bool observing = false;
};
