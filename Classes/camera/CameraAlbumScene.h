// The camera's entry: a scrolling page of twelve photo frames, each panel showing the frame's
// thumbnail over the last photo taken with it; a panel asks for the camera and opens capture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Classes/menu/ScrollSceneBase.h"
#include "engine/platform/Permissions.h"

class CameraAlbumScene : public ScrollSceneBase, public engine::PermissionResultHandler {
public:
    static constexpr int kFrameCount = 12;
    static constexpr float kPageWidth = 1024.f;
    static constexpr float kPageHeight = 898.f;
    static constexpr int32_t kCameraPermissionRequest = 4660;
    static constexpr int32_t kBoxCameraDenied = 4359;
    static constexpr float kTransitionSeconds = 0.3f;
    static constexpr const char* kButtonSound = "sound/main/main_sound_btn.wav";

    // The frame (1..12) chosen last; -1 after home.
    static int g_iCurrentSelectIndex;

    static CameraAlbumScene* create();
    ~CameraAlbumScene() override;
    const char* getClassName() const override { return "CameraAlbumScene"; }

    bool init() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void keyBackClicked() override;
    void onTouchEvent(engine::Node* node, engine::Touch* touch, int phase) override;
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;
    engine::MenuHandler onResolveMenuSelector(engine::Ref* target, const std::string& selectorName,
                                              engine::Node* item) override;

    virtual void onClickCloseBtn(engine::Ref* sender);
    virtual void onClickHomeBtn(engine::Ref* sender);
    virtual void onClickCaptureStartBtn(engine::Ref* sender);
    void onRequestPermissionResult(const engine::PermissionRequest& request, bool granted,
                                   bool secondFlag) override;

    // Panel i (0..11) of frame i + 1, before it is placed on the page.
    engine::Node* makeItemPanel(int index);

    // ---- The files and properties the capture scene writes, frame n = 1..12 ----------------
    static std::string getThumbPhotoPath(int n);
    static std::string getOriginalPhotoPath(int n);
    static void setOriginalPhotoPath(int n, const std::string& path);
    // dir + "/" [+ the display language's folder + "/"] + file: the frames (and the games'
    // voices) follow the display language where it has its own art.
    static std::string localizedPath(const std::string& dir, const std::string& file);

    const std::vector<engine::Node*>& getItemPanels() const { return itemPanels; }
    engine::Node* getPressedEffect() const { return pressedEffect; }

private:
    std::vector<engine::Node*> itemPanels;
    engine::Node* pressedEffect = nullptr;
    bool pressShown = false;
};
