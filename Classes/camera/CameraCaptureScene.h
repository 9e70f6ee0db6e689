// The capture screen: the live camera in the middle square under the chosen frame, the shutter,
// the frozen photo and its thumbnail, the framed photo saved on a worker thread and registered
// in the photo album, and the share menu with its targets behind the parental gate.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Classes/bridge/CameraProxy.h"
#include "Classes/bridge/ShareHelper.h"
#include "Classes/framework/PlioScene.h"
#include "Classes/menu/PopupKidsLock.h"
#include "engine/base/RefPtr.h"
#include "engine/image/Image.h"
#include "engine/platform/Permissions.h"

namespace engine {
class LayerColor;
class RenderTexture;
class Sprite;
class Texture2D;
}  // namespace engine

class CameraCaptureScene;

// One image file written off the engine thread. The worker touches only path, image and saved,
// then publishes the task through the scene's slot; the task keeps the image and the scene
// alive until the scene's callback has run and released it.
class CameraCaptureSaveTaskInfo : public engine::Ref {
public:
    using Callback = void (CameraCaptureScene::*)(CameraCaptureSaveTaskInfo*);

    CameraCaptureSaveTaskInfo(std::string path, engine::Image image, CameraCaptureScene* scene,
                              Callback callback,
                              std::atomic<CameraCaptureSaveTaskInfo*>* resultSlot);
    ~CameraCaptureSaveTaskInfo() override;

    std::string path;
    engine::Image image;
    // When set, the worker first decodes the picture from this file (the thumbnail is the
    // photo itself, so the engine thread does not have to draw and read it back).
    std::string sourcePath;
    // When set, the image is these bands of rows stacked from the top: the worker puts them
    // together, so the engine thread never copies the whole picture.
    std::vector<engine::Image> bands;
    bool saved = false;
    std::thread::id worker;
    engine::RefPtr<CameraCaptureScene> targetScene;
    Callback callback;
    std::atomic<CameraCaptureSaveTaskInfo*>* resultSlot;
};

class CameraCaptureScene : public PlioScene,
                           public CameraProxyHandler,
                           public ShareHelperHandler,
                           public PopupKidsLockResultListener,
                           public engine::PermissionResultHandler {
public:
    // Share targets; the number goes to the host unchanged.
    enum ShareTarget {
        kShareFacebook = 0,
        kShareTwitter = 1,
        kShareInstagram = 2,
        kShareKakaoStory = 3,
        kShareGooglePlus = 4,
        kShareWeibo = 5,
        kShareOther = 6,
    };
    // Album registration results, also used for every failure on the way.
    enum SaveResult { kRegistered = 0, kAccessDenied = 1, kSaveFailed = 2 };

    static constexpr int32_t kStoragePermissionRequest = 22136;
    static constexpr int32_t kCameraStateShutter = 5;
    static constexpr float kLoadingDelay = 0.7f;
    static constexpr float kTransitionSeconds = 0.3f;
    static constexpr float kToastSeconds = 2.f;
    static constexpr int kGateZOrder = 500;
    // The merge gives up at this size or below.
    static constexpr int kSmallestMerge = 31;
    static constexpr const char* kButtonSound = "sound/main/main_sound_btn.wav";
    static constexpr const char* kMergedFileName = "merged_photo_file.jpg";

    // For the process's lifetime.
    static int storagePermissionRequests;
    static int accessDeniedNotices;

    static CameraCaptureScene* create(int frameNumber);
    CameraCaptureScene() = default;
    ~CameraCaptureScene() override;
    const char* getClassName() const override { return "CameraCaptureScene"; }

    virtual bool initWithIndex(int frameNumber);
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void keyBackClicked() override;
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;
    engine::MenuHandler onResolveMenuSelector(engine::Ref* target, const std::string& selectorName,
                                              engine::Node* item) override;

    virtual void onClickCloseBtn(engine::Ref* sender);
    virtual void onClickCaptureBtn(engine::Ref* sender);
    virtual void onClickChangeFaceBtn(engine::Ref* sender);
    virtual void onClickShareCloseBtn(engine::Ref* sender);
    virtual void onClickShareMore1Btn(engine::Ref* sender);
    virtual void onClickShareMore2Btn(engine::Ref* sender);
    virtual void onClickShareMore3Btn(engine::Ref* sender);
    virtual void onClickShareMore4Btn(engine::Ref* sender);
    void onCameraProxyState(int32_t state) override;
    virtual void onShowWaitLoading(float dt);
    virtual void onCheckSaveAsync(float dt);
    // One step of the merge per frame: the band read back that the last step drew, then the
    // photo and the frame drawn into the next band.
    virtual void onMergeStep(float dt);
    void onCameraProxyCaptureComplete(const std::string& path, bool success,
                                      const std::string& file) override;
    virtual void onLoadOriginalImageComplete(engine::Texture2D* texture);
    virtual void onSaveThumbnailPicComplete(CameraCaptureSaveTaskInfo* task);
    virtual void onSaveMergedPicComplete(CameraCaptureSaveTaskInfo* task);
    void onCameraProxyRegisterPhotoAlbumComplete(const std::string& path, int32_t result) override;
    void onRequestPermissionResult(const engine::PermissionRequest& request, bool granted,
                                   bool secondFlag) override;
    void onPopupKidsLockResult(std::string key, bool success, bool cancelled) override;
    void onShareImageResult(int32_t result) override;

    // Shares savedPhotoPath to shareTarget.
    void processShare();

    // ---- Rules shared with tests -----------------------------------------------------------
    // The target of share button 1..4 by store type, language code and the Google+ setting.
    static int shareTargetFor(int button, int storeType, const std::string& language,
                              bool googlePlus);
    // The text shared to a target, built from the catalogue's settings and their defaults;
    // empty for a target outside 0..6.
    static std::string shareTextFor(int target);
    // The built-in link of a target (0..6).
    static const char* defaultShareLink(int target);
    // The folder the framed photo goes to: the writable folder and the localized app title.
    static std::string savedPhotoDirectory();
    // Makes a folder for everyone's use (mode 0777 under a zero file-creation mask, the
    // previous mask restored); an existing folder is no error.
    static bool makeSharedDirectory(const std::string& path);

    int getFrameNumber() const { return frameNumber; }
    bool isBusy() const { return busy; }
    int getShareTarget() const { return shareTarget; }
    const std::string& getSavedPhotoPath() const { return savedPhotoPath; }
    const std::string& getCapturedPhotoPath() const { return capturedPhotoPath; }
    const std::string& getFramePicturePath() const { return framePicturePath; }
    engine::Node* getPhotoContainer() const { return photoContainer; }
    engine::Sprite* getFrameSprite() const { return frameSprite; }
    engine::Node* getCaptureMenu() const { return captureMenu; }
    engine::Node* getShareMenu() const { return shareMenu; }
    engine::LayerColor* getFlashLayer() const { return flashLayer; }

protected:
    // The off-screen target of a merge or thumbnail; none when it cannot be made.
    virtual engine::RenderTexture* newRenderTarget(int width, int height);

private:
    void chooseShareTarget(int button);
    // Hands the image (or the file to decode it from, or its bands) to a detached worker and polls
    // for it once per frame.
    void startSave(const std::string& path, engine::Image image, std::string sourcePath,
                   CameraCaptureSaveTaskInfo::Callback callback,
                   std::vector<engine::Image> bands = {});
    // The photo and the frame drawn into squares from the photo's width down, a quarter
    // smaller each time a target or its image cannot be made. The square is drawn and read
    // back in bands of rows, one band drawn and the one before it read in each frame, so no
    // frame carries more than a band's share of the work.
    void mergeAndSave();
    bool makeMergeTarget();
    void drawMergeBand(int band);
    // False when the band cannot be read (the merge then shrinks or fails).
    bool readMergeBand(int band);
    void finishMerge();
    // False (and the photo drawn again from the first band next) when the context was
    // re-created since the last band was drawn.
    bool mergeSurvivedContext();
    // Rows of the target in band `band`: [top, top + count), in pixels from the top.
    void mergeBandRows(int band, int* top, int* count) const;
    int mergeBandCount() const;
    // The frame's see-through rectangle where `frame` puts it, in its world space (the screen,
    // or the target it is drawn into alone), widened by a point on every side for the
    // filtering; empty when it is not known.
    engine::Rect frameWindowInWorld(engine::Sprite* frame) const;
    // Shows only the part of the frozen photo that the frame lets through (what lies under the
    // frame's opaque border is never seen), at its full size and place.
    void trimToFrameWindow(engine::Sprite* photo) const;
    // Whether the frame's picture spans all of the photo where both are drawn: only then is
    // what lies under its opaque border hidden.
    static bool frameCovers(engine::Sprite* frame, engine::Sprite* photo);
    void showShareMenu();

    int frameNumber = 1;
    std::string framePicturePath;
    engine::Sprite* frameSprite = nullptr;
    engine::Node* photoContainer = nullptr;
    engine::Node* captureMenu = nullptr;
    engine::Node* shareMenu = nullptr;
    engine::LayerColor* flashLayer = nullptr;
    bool busy = false;
    std::string capturedPhotoPath;
    engine::RefPtr<engine::Sprite> photoSprite;
    std::string savedPhotoPath;
    std::atomic<CameraCaptureSaveTaskInfo*> finishedSaveTask{nullptr};
    // The frame's see-through rectangle in its texture's points from the top left (empty
    // when unknown or when it has none), found by a worker from the frame's file so the scene's
    // first frame does not decode the picture twice.
    std::future<engine::Rect> frameWindowSearch;
    engine::Rect frameWindow;
    // The merge in progress: its target, its size, the frame's sprite, the next band to draw,
    // the bands read back so far, where it goes and the frame its last step ran in.
    bool merging = false;
    int mergeBand = 0;
    std::vector<engine::Image> mergeBands;
    engine::RefPtr<engine::RenderTexture> mergeTarget;
    engine::RefPtr<engine::Sprite> mergeFrame;
    int mergeSize = 0;
    std::string mergedPath;
    unsigned mergeStepFrame = 0;
    unsigned mergeGeneration = 0;
    int shareTarget = kShareOther;
};
