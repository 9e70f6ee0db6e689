// The home screen: one tall scrolling page with the top band and sixteen panels, two per times
// table, each covered by a download layer with a gauge while its album is missing; the
// settings popup, the language change, downloads, the review request and the back key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/bridge/HostClientProxy.h"
#include "Classes/bridge/MoxGameMsgBox.h"
#include "Classes/content/DataManager.h"
#include "Classes/menu/PopupKidsLock.h"
#include "Classes/menu/ScrollSceneBase.h"
#include "engine/base/RefPtr.h"

namespace engine {
class Sprite;
}  // namespace engine

class MainScene : public ScrollSceneBase,
                  public MoxGameMsgBoxHandler,
                  public OnAlbumDownloadStateListener,
                  public PopupKidsLockResultListener,
                  public HostClientProxyHandler {
public:
    struct ItemPanel {
        engine::Node* panel = nullptr;
        engine::Node* downloadLayer = nullptr;
        engine::Node* slider = nullptr;
        engine::Node* downloadIndicator = nullptr;
    };

    // Message boxes this scene shows, by user id.
    enum MsgBoxId {
        kBoxNotConnected = 0,
        kBoxMobileData = 4353,
        kBoxReview = 4357,
        kBoxLocaleChanged = 4368,
    };

    static constexpr float kPageWidth = 1024.f;
    static constexpr float kPageHeight = 2629.f;
    static constexpr int kPanelCount = 16;
    // Two back presses closer than this end the app.
    static constexpr double kExitPressSeconds = 2.0;
    static constexpr int kGateZOrder = 500;
    // The review request comes when the movie-return count is a multiple of this.
    static constexpr int kReviewEvery = 6;
    static constexpr const char* kButtonSound = "sound/main/main_sound_btn.wav";
    static constexpr const char* kShutterSound = "sound/main/main_sound_shutter2.wav";
    static constexpr const char* kMusic = "sound/main/main_bgm.mp3";

    // The page's vertical offset remembered across main scenes; above 0 means none.
    static float s_lastScrollPos;
    static bool firstForegroundCheck;
    static bool exitRequested;

    static MainScene* create();
    MainScene();
    ~MainScene() override;
    const char* getClassName() const override { return "MainScene"; }

    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void keyBackClicked() override;
    void onTouchEvent(engine::Node* node, engine::Touch* touch, int phase) override;
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;
    engine::MenuHandler onResolveMenuSelector(engine::Ref* target, const std::string& selectorName,
                                              engine::Node* item) override;

    virtual void onComeToForeground(engine::Ref* object);
    virtual void onComeToBackground(engine::Ref* object);
    virtual void onClickCameraBtn(engine::Ref* item);
    virtual void onClickSettingsBtn(engine::Ref* item);
    virtual void onClickCloseBtn(engine::Ref* item);
    virtual void onClickFacebookBtn(engine::Ref* item);
    virtual void onClickLocaleBtn(engine::Ref* item);
    virtual void onClickFreeDownload(engine::Ref* item);
    virtual void onClickMoreapps(engine::Ref* item);
    virtual void onClickHome(engine::Ref* item);
    virtual void onClickOpenSource(engine::Ref* item);
    void onAlbumDownloadState(int32_t albumItemId, uint64_t bytesSoFar, uint64_t totalBytes,
                              MoxGameContentProxyHandler::DownloadState state) override;
    void onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) override;
    void onPopupKidsLockResult(std::string key, bool success, bool cancelled) override;
    void onHostClientProxy_OnMessageFromHost(const std::string& name,
                                             const std::string& data) override;
    virtual ItemPanel makeItemPanel(int index);

    void refreshItemPanel(int index, MoxGameContentProxyHandler::DownloadState state);
    void refreshItemPanels();
    void refreshTitle();
    static void adjustColorTextureToSize(engine::Sprite* sprite, const engine::Size& size);

    void startDownload(bool userRequest, bool wifiOnly, bool askOnMobile);
    void showReviewDlg();
    void goToRate();
    void jumpToReview();
    void jumpToFacebook();
    void showPatcherEvent();
    // A patch run has completed while this scene runs.
    void onMoxPatcherPatchComplete();

    // ---- Rules shared with tests --------------------------------------------------------------
    // "custom_locale", defaulting to the current language code.
    static std::string getDisplayLanguage();
    // The two panel-title sheets of a display language.
    static std::vector<std::string> titleSheetsFor(const std::string& language, bool chineseStore);
    // The title picture of a display language.
    static std::string titlePictureFor(const std::string& language, bool chineseStore);
    // The downloaded albums in panel order and the place of the clicked one; empty when the
    // clicked album is missing or not downloaded.
    static std::vector<int32_t> buildPlayList(int panelIndex, int* startIndex);
    // The remembered offset limited to the view's range (the value is stored back); the top
    // when nothing is remembered.
    static float restoredScrollOffset(float minOffset, float maxOffset, float topOffset);

    PlioScrollView* getPageScrollView() const { return pageScrollView; }
    const std::vector<ItemPanel>& getItemPanels() const { return itemPanels; }
    engine::Node* getSettingsPopup() const { return settingsPopup.get(); }
    engine::Node* getShownTouchEffect() const { return shownTouchEffect; }
    engine::Sprite* getTitleSprite() const { return titleSprite; }
    engine::Node* getCameraButton() const { return cameraButton; }
    engine::Node* getTopBand() const { return topBand; }

private:
    void loadSheets();
    void addBackgroundDrift(engine::Node* background);
    void placeNoticeIcon();
    bool isVantel() const;
    // A sound for a button and the page offset kept for the next main scene.
    void rememberScrollPos();

    PlioScrollView* pageScrollView = nullptr;
    int rowCount = 0;
    double lastBackKeyTime;
    std::vector<ItemPanel> itemPanels;
    bool touchEffectShown = false;
    engine::Sprite* titleSprite = nullptr;
    engine::Node* cameraButton = nullptr;
    engine::Node* shownTouchEffect = nullptr;
    // Kept: a language button may still name it after the popup has closed.
    engine::RefPtr<engine::Node> settingsPopup;
    engine::Node* topBand = nullptr;
    bool observing = false;
};
