// The capture screen from preview to saved photo: layout, the shutter's flash and the loading
// overlay, the frozen photo and its thumbnail, the storage question, the merge with the frame,
// the album registration, and the background save's hand-off through one atomic slot.
#include "Classes/camera/CameraCaptureScene.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "Classes/app/GameApplication.h"
#include "Classes/app/LocalUtil.h"
#include "Classes/app/MoxGameMsgBoxCustom.h"
#include "Classes/app/R.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/camera/CameraAlbumScene.h"
#include "Classes/content/DataManager.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/FileUtils.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/renderer/GLObjects.h"
#include "engine/renderer/TextureCache.h"

namespace {

const char* const kTag = "camera";
const char* const kCheckSaveKey = "checkSaveAsync";
const char* const kShowLoadingKey = "showWaitLoading";
const char* const kMergeStepKey = "mergeStep";
// The save worker's nice value (Linux and Android give each thread its own).
constexpr int kWorkerNice = 10;
// The merge is drawn and read back in this many bands of rows at most.
constexpr int kMergeBands = 8;

void log(const char* event) {
    MoxGameWebLog::sharedInstance()->log(event, nullptr);
}

bool isOrbeo() {
    const GameApplication* app = GameApplication::getInstance();
    return app && app->isForOrbeo();
}

bool isPlayden() {
    const GameApplication* app = GameApplication::getInstance();
    return app && app->isForPlayden();
}

bool isLetterBoxed() {
    return MoxGameProperty::sharedInstance()->getBool("isShowLetterBox", false);
}

void placeAt(engine::Node* node, float x, float y, float ax, float ay) {
    node->setIgnoreAnchorPointForPosition(false);
    node->setAnchorPoint(engine::Vec2(ax, ay));
    node->setPosition(engine::Vec2(x, y));
}

// A named button of a menu file keeps its x and moves to y.
engine::Node* moveButton(engine::Node* menu, const char* tag, float y) {
    engine::Node* button = menu ? PlioUtil::findFirstChildByTag(menu, tag) : nullptr;
    if (button) button->setPosition(engine::Vec2(button->getPosition().x, y));
    return button;
}

void setShown(engine::Node* root, const char* tag, bool shown) {
    if (engine::Node* node = root ? PlioUtil::findFirstChildByTag(root, tag) : nullptr) {
        node->setVisible(shown);
    }
}

// Bands of rows of one width stacked from the top; empty when they do not fit together.
engine::Image stackBands(const std::vector<engine::Image>& bands) {
    if (bands.empty()) return engine::Image();
    const int width = bands.front().width();
    size_t bytes = 0;
    int height = 0;
    for (const engine::Image& band : bands) {
        if (band.empty() || band.width() != width) return engine::Image();
        bytes += band.data().size();
        height += band.height();
    }
    std::vector<uint8_t> pixels;
    pixels.reserve(bytes);
    for (const engine::Image& band : bands)
        pixels.insert(pixels.end(), band.data().begin(), band.data().end());
    return engine::Image::fromPixels(width, height, std::move(pixels));
}

// The rectangle of a picture's pixels that are not fully opaque, in points from its top left
// (pixels over the content scale); empty when every pixel is opaque or the file is unreadable.
engine::Rect seeThroughRect(const std::string& path, float contentScale) {
    engine::Image image;
    if (path.empty() || !image.loadFile(path) || !image.hasAlpha()) return engine::Rect();
    const int w = image.width();
    const int h = image.height();
    int x0 = w, y0 = h, x1 = -1, y1 = -1;
    const uint8_t* p = image.data().data();
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = p + size_t(y) * image.stride();
        for (int x = 0; x < w; ++x) {
            if (row[size_t(x) * 4 + 3] == 255) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    if (x1 < 0) return engine::Rect();
    const float s = contentScale > 0.f ? contentScale : 1.f;
    return engine::Rect(x0 / s, y0 / s, (x1 + 1 - x0) / s, (y1 + 1 - y0) / s);
}

// A node's content rectangle in world space, by its lower-left and upper-right corners.
struct WorldCorners {
    engine::Vec2 lo, hi;
};
WorldCorners contentInWorld(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return {node->convertToWorldSpace(engine::Vec2(0.f, 0.f)),
            node->convertToWorldSpace(engine::Vec2(size.width, size.height))};
}

// Whether a sprite's texels land one to one on whole pixels at that many pixels per point
// (x, y): nearest sampling then gives the very pixels linear sampling gives, for less work.
bool landsOnWholePixels(const engine::Sprite* sprite, float pixelsPerPointX,
                        float pixelsPerPointY) {
    const engine::Texture2D* texture = sprite ? sprite->getTexture() : nullptr;
    if (!texture) return false;
    const engine::Size content = sprite->getContentSize();
    const WorldCorners world = contentInWorld(sprite);
    const engine::Vec2 a = world.lo;
    const engine::Vec2 b = world.hi;
    auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-3f; };
    const float texelsX = content.width * texture->getContentScale();
    const float texelsY = content.height * texture->getContentScale();
    return std::fabs((b.x - a.x) * pixelsPerPointX - texelsX) < 1e-3f &&
           std::fabs((b.y - a.y) * pixelsPerPointY - texelsY) < 1e-3f &&
           whole(a.x * pixelsPerPointX) && whole(a.y * pixelsPerPointY);
}

// Writes the image (decoded first when the task names its file, or put together from its
// bands) and publishes the task; nothing else of the scene is touched here.
void writeOnWorker(CameraCaptureSaveTaskInfo* task) {
    // Below the engine's threads: the encoding yields to the frames being drawn (which share
    // the cores with the GL rasterizer's threads), and a frame does not wait for a file.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
    if (!task->bands.empty()) {
        task->image = stackBands(task->bands);
        task->bands.clear();
    }
    const bool ready =
        task->sourcePath.empty() ? !task->image.empty() : task->image.loadFile(task->sourcePath);
    task->saved = ready && task->image.saveToFile(task->path);
    task->resultSlot->store(task, std::memory_order_release);
}

}  // namespace

int CameraCaptureScene::storagePermissionRequests = 0;
int CameraCaptureScene::accessDeniedNotices = 0;

// ---- The save task -----------------------------------------------------------------------------

CameraCaptureSaveTaskInfo::CameraCaptureSaveTaskInfo(std::string path_, engine::Image image_,
                                                     CameraCaptureScene* scene, Callback callback_,
                                                     std::atomic<CameraCaptureSaveTaskInfo*>* slot)
    : path(std::move(path_)),
      image(std::move(image_)),
      targetScene(scene),
      callback(callback_),
      resultSlot(slot) {}

CameraCaptureSaveTaskInfo::~CameraCaptureSaveTaskInfo() = default;

void CameraCaptureScene::startSave(const std::string& path, engine::Image image,
                                   std::string sourcePath,
                                   CameraCaptureSaveTaskInfo::Callback callback,
                                   std::vector<engine::Image> bands) {
    // One reference, handed from the worker back to the callback, which releases it.
    auto* task =
        new CameraCaptureSaveTaskInfo(path, std::move(image), this, callback, &finishedSaveTask);
    task->sourcePath = std::move(sourcePath);
    task->bands = std::move(bands);
    std::thread worker(writeOnWorker, task);
    task->worker = worker.get_id();
    worker.detach();
    schedule([this](float dt) { onCheckSaveAsync(dt); }, kCheckSaveKey);
}

void CameraCaptureScene::onCheckSaveAsync(float /*dt*/) {
    CameraCaptureSaveTaskInfo* task = finishedSaveTask.load(std::memory_order_acquire);
    if (!task) return;
    finishedSaveTask.store(nullptr, std::memory_order_relaxed);
    unschedule(kCheckSaveKey);
    // The task holds the scene, so the scene outlives this call even if the callback leaves.
    engine::RefPtr<CameraCaptureScene> scene = task->targetScene;
    const CameraCaptureSaveTaskInfo::Callback callback = task->callback;
    CameraCaptureScene* target = scene.get();
    if (target && callback) {
        (target->*callback)(task);
    } else {
        task->release();
    }
}

// ---- Construction and layout -------------------------------------------------------------------

CameraCaptureScene* CameraCaptureScene::create(int frameNumber) {
    return engine::createWith<CameraCaptureScene>(
        [frameNumber](CameraCaptureScene* scene) { return scene->initWithIndex(frameNumber); });
}

CameraCaptureScene::~CameraCaptureScene() {
    CameraProxy::sharedInstance()->removeHandler(this);
}

bool CameraCaptureScene::initWithIndex(int n) {
    if (n < 1 || n > CameraAlbumScene::kFrameCount) {
        // No frame was chosen (the album's index is -1 after home): there is nothing to show.
        ENGINE_LOGE(kTag, "no frame %d: the capture screen needs one of 1 to %d", n,
                    CameraAlbumScene::kFrameCount);
        return false;
    }
    if (!PlioScene::init()) return false;
    frameNumber = n;
    const engine::Size size = getContentSize();
    const float W = size.width;
    const float H = size.height;
    const float side = (W - H) / 2.f;

    photoContainer = engine::Node::create();
    photoContainer->setContentSize(engine::Size(H, H));
    placeAt(photoContainer, W / 2.f, H / 2.f, 0.5f, 0.5f);
    addChild(photoContainer);

    framePicturePath = CameraAlbumScene::localizedPath("camera/img_frame/original",
                                                       strutil::format("%02d.png", n));
    frameSprite = engine::Sprite::create(framePicturePath);
    if (!frameSprite) {
        ENGINE_LOGE(kTag, "frame %d has no picture", n);
        frameSprite = engine::Sprite::create();
    }
    if (frameSprite->getContentSize().width > 0.f)
        frameSprite->setScale(H / frameSprite->getContentSize().width);
    if (engine::Texture2D* texture = frameSprite->getTexture()) {
        const std::string file =
            engine::FileUtils::getInstance()->fullPathForFilename(framePicturePath);
        const float contentScale = texture->getContentScale();
        frameWindowSearch = std::async(std::launch::async, [file, contentScale] {
            return seeThroughRect(file, contentScale);
        });
    }
    placeAt(frameSprite, W / 2.f, H / 2.f, 0.5f, 0.5f);
    addChild(frameSprite);

    engine::Sprite* left = engine::Sprite::create("camera/img_ui/camera_capture_bg_left.png");
    engine::Sprite* right = engine::Sprite::create("camera/img_ui/camera_capture_bg_right.png");
    const float barScale =
        left && left->getContentSize().width > 0.f ? side / left->getContentSize().width : 1.f;
    if (left) {
        placeAt(left, 0.f, 0.f, 0.f, 0.f);
        left->setScale(barScale);
        addChild(left);
    }
    if (right) {
        placeAt(right, W, 0.f, 1.f, 0.f);
        right->setScale(barScale);
        addChild(right);
    }

    captureMenu = loadSceneFile("camera/camera_capture_menu.ccbi");
    if (!captureMenu) {
        ENGINE_LOGE(kTag, "the capture menu cannot be loaded");
        captureMenu = engine::Node::create();
    }
    captureMenu->setPosition(engine::Vec2(W - side / 2.f, H / 2.f));
    addChild(captureMenu);
    moveButton(captureMenu, "closeBtn", 0.4f * H);
    moveButton(captureMenu, "changeFaceBtn", -0.4f * H);

    shareMenu =
        loadSceneFile(LocalUtil::isChineseStore() ? "camera/camera_share_menu_for_china.ccbi"
                                                  : "camera/camera_share_menu.ccbi");
    if (!shareMenu) {
        ENGINE_LOGE(kTag, "the share menu cannot be loaded");
        shareMenu = engine::Node::create();
    }
    shareMenu->setPosition(engine::Vec2(W - side / 2.f, H / 2.f));
    shareMenu->setVisible(false);
    addChild(shareMenu);
    moveButton(shareMenu, "closeBtn", 0.4f * H);
    moveButton(shareMenu, "more1Btn", 0.2f * H);
    moveButton(shareMenu, "more3Btn", -0.2f * H);
    moveButton(shareMenu, "more4Btn_aos", -0.4f * H);
    moveButton(shareMenu, "more4Btn_ios", -0.4f * H);
    const bool googlePlus = strutil::equalsIgnoreCase(
        DataManager::shareInstance()->getConfigDataAsString("share_googleplus", "true"), "true");
    setShown(shareMenu, "more4Btn_aos", googlePlus);
    setShown(shareMenu, "more4Btn_ios", !googlePlus);

    // 1.0 on a 4:3 screen, larger on wider ones.
    const float scale = H > 0.f ? (W - H) * 0.6736842f / H + 0.7754386f : 1.f;
    for (const char* tag : {"closeBtn", "captureBtn", "changeFaceBtn"}) {
        if (engine::Node* button = PlioUtil::findFirstChildByTag(captureMenu, tag))
            button->setScale(scale);
    }

    flashLayer = engine::LayerColor::create(engine::Color4B(255, 255, 255, 0));
    addChild(flashLayer);

    // The merge's target, made with the screen rather than in a frame of the save: the host's
    // photo is the middle square, so its width is usually the screen's height.
    const int expected = static_cast<int>(H);
    if (expected > kSmallestMerge) {
        mergeTarget = newRenderTarget(expected, expected);
        if (mergeTarget) mergeSize = expected;
    }

    if (isPlayden()) {
        for (const char* tag : {"more1Btn", "more2Btn", "more3Btn", "more4Btn_aos", "more4Btn_ios"})
            setShown(shareMenu, tag, false);
    }
    if (isOrbeo()) setShown(this, "changeFaceBtn", false);
    return true;
}

engine::RenderTexture* CameraCaptureScene::newRenderTarget(int width, int height) {
    return engine::RenderTexture::create(width, height);
}

// ---- Lifecycle ---------------------------------------------------------------------------------

void CameraCaptureScene::onEnterTransitionDidFinish() {
    PlioScene::onEnterTransitionDidFinish();
    CameraProxy* camera = CameraProxy::sharedInstance();
    camera->setHandler(this);
    const engine::Size size = getContentSize();
    CameraProxyInitParam param;
    param.left = size.width > 0.f ? (size.width - size.height) / (2.f * size.width) : 0.f;
    param.top = 0.f;
    param.width = size.width > 0.f ? size.height / size.width : 1.f;
    param.height = 1.f;
    param.flag = true;
    camera->initCamera(param);
    camera->startCamera();
    log("camera_start");
}

void CameraCaptureScene::onExit() {
    PlioScene::onExit();
    CameraProxy* camera = CameraProxy::sharedInstance();
    camera->removeHandler(this);
    camera->endCamera();
}

// ---- Capture -----------------------------------------------------------------------------------

void CameraCaptureScene::onClickCaptureBtn(engine::Ref* /*sender*/) {
    if (busy) return;
    busy = true;
    CameraProxy::sharedInstance()->capture(nullptr);
}

void CameraCaptureScene::onCameraProxyState(int32_t state) {
    if (state != kCameraStateShutter) return;
    flashLayer->stopAllActions();
    flashLayer->runAction(engine::Sequence::create({engine::FadeTo::create(0.25f, 255),
                                                    engine::DelayTime::create(0.15f),
                                                    engine::FadeTo::create(0.3f, 0)}));
    scheduleOnce([this](float dt) { onShowWaitLoading(dt); }, kShowLoadingKey, kLoadingDelay);
}

void CameraCaptureScene::onShowWaitLoading(float /*dt*/) {
    if (busy) LocalUtil::showLoading();
}

void CameraCaptureScene::onCameraProxyCaptureComplete(const std::string& /*path*/, bool success,
                                                      const std::string& file) {
    if (!success) {
        log("camera_btn_capture_fail");
        onCameraProxyRegisterPhotoAlbumComplete("", kSaveFailed);
        return;
    }
    log("camera_btn_capture_succ");
    capturedPhotoPath = file;
    engine::TextureCache* cache = engine::TextureCache::getInstance();
    cache->removeTextureForKey(file);
    CameraAlbumScene::setOriginalPhotoPath(frameNumber, file);
    cache->addImageAsync(
        file, this, [this](engine::Texture2D* texture) { onLoadOriginalImageComplete(texture); });
    captureMenu->setVisible(false);
}

void CameraCaptureScene::onLoadOriginalImageComplete(engine::Texture2D* /*texture*/) {
    photoSprite = engine::Sprite::create(capturedPhotoPath);
    const engine::Size photo = photoSprite ? photoSprite->getContentSize() : engine::Size();
    if (photo.width < 1.f || photo.height < 1.f) {
        ENGINE_LOGE(kTag, "the photo %s cannot be read", capturedPhotoPath.c_str());
        onCameraProxyRegisterPhotoAlbumComplete("", kSaveFailed);
        return;
    }

    // The frozen photo fills the square under the frame.
    if (engine::Sprite* frozen = engine::Sprite::create(capturedPhotoPath)) {
        const engine::Size box = photoContainer->getContentSize();
        placeAt(frozen, box.width / 2.f, box.height / 2.f, 0.5f, 0.5f);
        frozen->setScale(isLetterBoxed() ? box.height / photo.height : box.width / photo.width);
        photoContainer->addChild(frozen);
        if (frameWindowSearch.valid()) frameWindow = frameWindowSearch.get();
        trimToFrameWindow(frozen);
        // Drawn every frame from now on: a photo shown pixel for pixel needs no filtering.
        const engine::Director* director = engine::Director::getInstance();
        frozen->getTexture()->setFilter(
            landsOnWholePixels(frozen, director->getScaleX(), director->getScaleY())
                ? engine::TextureFilter::Nearest
                : engine::TextureFilter::Linear);
    }

    // The album's thumbnail is the photo at its own size over black. The photo is opaque, so
    // drawing it 1:1 into a target and reading it back gives exactly its decoded pixels: the
    // worker decodes the file itself instead, and the engine thread's frame stays short.
    startSave(CameraAlbumScene::getThumbPhotoPath(frameNumber), engine::Image(),
              engine::FileUtils::getInstance()->fullPathForFilename(capturedPhotoPath),
              &CameraCaptureScene::onSaveThumbnailPicComplete);
}

void CameraCaptureScene::onSaveThumbnailPicComplete(CameraCaptureSaveTaskInfo* task) {
    CameraProxy::sharedInstance()->endCamera();
    const bool saved = task->saved;
    task->release();
    if (!saved) {
        onCameraProxyRegisterPhotoAlbumComplete("", kSaveFailed);
        return;
    }
    // From the third question of the run on, the host may offer the way to the settings.
    const bool option = storagePermissionRequests >= 2;
    if (!option) ++storagePermissionRequests;
    engine::Permissions::getInstance()->request(kStoragePermissionRequest,
                                                engine::PermissionKind::StorageWrite, option, this);
}

void CameraCaptureScene::onRequestPermissionResult(const engine::PermissionRequest& request,
                                                   bool granted, bool /*secondFlag*/) {
    if (request.requestId != kStoragePermissionRequest) {
        ENGINE_LOGE(kTag, "permission answer for request %d, expected %d", request.requestId,
                    kStoragePermissionRequest);
    }
    if (!granted) {
        onCameraProxyRegisterPhotoAlbumComplete("", kAccessDenied);
        return;
    }
    mergeAndSave();
}

// ---- Merge and save ----------------------------------------------------------------------------

std::string CameraCaptureScene::savedPhotoDirectory() {
    std::string dir = engine::FileUtils::getInstance()->getWritablePath();
    while (!dir.empty() && dir.back() == '/')
        dir.pop_back();
    return dir + "/" + R::text("app_title");
}

bool CameraCaptureScene::makeSharedDirectory(const std::string& path) {
    const mode_t previous = umask(0);
    const int made = mkdir(path.c_str(), 0777);
    const int error = errno;
    umask(previous);
    if (made == 0 || error == EEXIST) return true;
    ENGINE_LOGE(kTag, "cannot make the folder %s: %s", path.c_str(), std::strerror(error));
    return false;
}

engine::Rect CameraCaptureScene::frameWindowInWorld(engine::Sprite* frame) const {
    if (!frame || frameWindow.size.width <= 0.f || frameWindow.size.height <= 0.f)
        return engine::Rect();
    // The window in the frame's node space (y up), a point wider on every side: a pixel next
    // to it mixes in its texels when the frame is scaled.
    const float h = frame->getContentSize().height;
    const engine::Vec2 a = frame->convertToWorldSpace(
        engine::Vec2(frameWindow.minX() - 1.f, h - frameWindow.maxY() - 1.f));
    const engine::Vec2 b = frame->convertToWorldSpace(
        engine::Vec2(frameWindow.maxX() + 1.f, h - frameWindow.minY() + 1.f));
    return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                        std::fabs(b.y - a.y));
}

bool CameraCaptureScene::frameCovers(engine::Sprite* frame, engine::Sprite* photo) {
    if (!frame || !photo) return false;
    const WorldCorners p = contentInWorld(photo);
    const WorldCorners f = contentInWorld(frame);
    return f.lo.x <= p.lo.x && f.lo.y <= p.lo.y && f.hi.x >= p.hi.x && f.hi.y >= p.hi.y;
}

void CameraCaptureScene::trimToFrameWindow(engine::Sprite* photo) const {
    engine::Texture2D* texture = photo ? photo->getTexture() : nullptr;
    const engine::Rect window = frameWindowInWorld(frameSprite);
    // Only where the frame covers the whole photo is the rest of it hidden.
    if (!texture || window.size.width <= 0.f || !frameCovers(frameSprite, photo)) return;
    const engine::Size content = photo->getContentSize();
    // The window in the photo's points, whole texels and one more on every side for its own
    // filtering, from the top left as texture rectangles go.
    const engine::Vec2 a = photo->convertToNodeSpace(window.origin);
    const engine::Vec2 b = photo->convertToNodeSpace(engine::Vec2(window.maxX(), window.maxY()));
    const float scale = texture->getContentScale();
    auto texel = [scale](float points, bool up) {
        return (up ? std::ceil(points * scale) + 1.f : std::floor(points * scale) - 1.f) / scale;
    };
    const float x0 = std::max(0.f, texel(std::min(a.x, b.x), false));
    const float x1 = std::min(content.width, texel(std::max(a.x, b.x), true));
    const float y0 = std::max(0.f, texel(std::min(a.y, b.y), false));
    const float y1 = std::min(content.height, texel(std::max(a.y, b.y), true));
    if (x1 <= x0 || y1 <= y0) return;
    const engine::Rect rect(x0, content.height - y1, x1 - x0, y1 - y0);
    // The trimmed rectangle's centre from the whole picture's, y up.
    const engine::Vec2 offset((x0 + x1 - content.width) / 2.f, (y0 + y1 - content.height) / 2.f);
    photo->setSpriteFrame(engine::SpriteFrame::create(texture, rect, false, offset, content));
}

void CameraCaptureScene::mergeAndSave() {
    const std::string dir = savedPhotoDirectory();
    // A folder that cannot be made shows up as the failed write below.
    makeSharedDirectory(dir);
    mergedPath = dir + "/" + kMergedFileName;

    const engine::Size photo = photoSprite ? photoSprite->getContentSize() : engine::Size();
    if (!frameSprite || photo.width <= 0.f || photo.height <= 0.f) {
        onCameraProxyRegisterPhotoAlbumComplete("", kSaveFailed);
        return;
    }
    mergeFrame = engine::Sprite::createWithTexture(frameSprite->getTexture());
    if (frameWindowSearch.valid()) frameWindow = frameWindowSearch.get();
    const int width = static_cast<int>(photo.width);
    if (mergeTarget && mergeSize == width) {
        merging = true;
        mergeBand = 0;
        mergeBands.clear();
        mergeStepFrame = engine::Director::getInstance()->getTotalFrames();
    } else {
        mergeSize = width;
        if (!makeMergeTarget()) {
            onCameraProxyRegisterPhotoAlbumComplete("", kSaveFailed);
            return;
        }
    }
    schedule([this](float dt) { onMergeStep(dt); }, kMergeStepKey);
}

bool CameraCaptureScene::makeMergeTarget() {
    mergeTarget = nullptr;
    mergeBand = 0;
    mergeBands.clear();
    while (mergeSize > kSmallestMerge) {
        if (engine::RenderTexture* target = newRenderTarget(mergeSize, mergeSize)) {
            mergeTarget = target;
            merging = true;
            mergeStepFrame = engine::Director::getInstance()->getTotalFrames();
            return true;
        }
        ENGINE_LOGW(kTag, "no %d x %d merge target; trying a quarter smaller", mergeSize,
                    mergeSize);
        mergeSize = static_cast<int>(mergeSize * 0.75);
    }
    merging = false;
    return false;
}

int CameraCaptureScene::mergeBandCount() const {
    const int rows = mergeTarget ? mergeTarget->getPixelsHigh() : 0;
    return std::min(kMergeBands, std::max(rows, 1));
}

void CameraCaptureScene::mergeBandRows(int band, int* top, int* count) const {
    const int rows = mergeTarget ? mergeTarget->getPixelsHigh() : 0;
    const int bands = mergeBandCount();
    *top = rows * band / bands;
    *count = rows * (band + 1) / bands - *top;
}

void CameraCaptureScene::onMergeStep(float /*dt*/) {
    // A step scheduled during this frame's callbacks waits for the next frame.
    const unsigned frame = engine::Director::getInstance()->getTotalFrames();
    if (frame == mergeStepFrame) return;
    mergeStepFrame = frame;
    if (!merging) {
        unschedule(kMergeStepKey);
        return;
    }
    if (!mergeTarget || !photoSprite) {
        onCameraProxyRegisterPhotoAlbumComplete("", kSaveFailed);
        return;
    }
    if (mergeBand > 0) {
        if (!mergeSurvivedContext()) return;
        // What the last step drew, read before this frame queues more for the rasterizer.
        if (!readMergeBand(mergeBand - 1)) return;
        if (mergeBand == mergeBandCount()) {
            finishMerge();
            return;
        }
    }
    drawMergeBand(mergeBand);
    ++mergeBand;
}

void CameraCaptureScene::drawMergeBand(int band) {
    const engine::Size photo = photoSprite->getContentSize();
    const float size = static_cast<float>(mergeSize);
    if (isLetterBoxed()) {
        placeAt(photoSprite.get(), size / 2.f, size / 2.f, 0.5f, 0.5f);
        photoSprite->setScale(size / photo.height);
    } else {
        placeAt(photoSprite.get(), 0.f, 0.f, 0.f, 0.f);
        photoSprite->setScale(size / photo.width);
    }
    if (mergeFrame) {
        placeAt(mergeFrame.get(), 0.f, 0.f, 0.f, 0.f);
        const float frameWidth = mergeFrame->getContentSize().width;
        if (frameWidth > 0.f) mergeFrame->setScale(size / frameWidth);
    }
    const float pixelsPerPoint =
        static_cast<float>(mergeTarget->getPixelsHigh()) / std::max(size, 1.f);
    // The photo shared with the frozen one: pixel for pixel, nearest sampling is exact.
    photoSprite->getTexture()->setFilter(
        landsOnWholePixels(photoSprite.get(), pixelsPerPoint, pixelsPerPoint)
            ? engine::TextureFilter::Nearest
            : engine::TextureFilter::Linear);
    int top = 0;
    int count = 0;
    mergeBandRows(band, &top, &count);
    const int rows = mergeTarget->getPixelsHigh();
    // The band in the target's points, y up.
    const engine::Rect clip(0.f, static_cast<float>(rows - top - count) / pixelsPerPoint, size,
                            static_cast<float>(count) / pixelsPerPoint);
    if (band == 0) {
        mergeTarget->beginWithClear(0.f, 0.f, 0.f, 1.f);
    } else {
        // Over what the earlier bands drew: begin() keeps the target's pixels.
        mergeTarget->begin();
    }
    // Under the frame's opaque border the photo is never seen: only its window is drawn.
    const engine::Rect window = frameCovers(mergeFrame.get(), photoSprite.get())
                                    ? frameWindowInWorld(mergeFrame.get())
                                    : engine::Rect();
    const engine::Rect photoClip = window.size.width > 0.f ? clip.intersection(window) : clip;
    if (photoClip.size.width > 0.f && photoClip.size.height > 0.f)
        mergeTarget->renderNode(photoSprite.get(), photoClip);
    if (mergeFrame) mergeTarget->renderNode(mergeFrame.get(), clip);
    mergeTarget->end();
    mergeGeneration = engine::GLCaps::contextGeneration();
}

bool CameraCaptureScene::mergeSurvivedContext() {
    if (mergeGeneration == engine::GLCaps::contextGeneration()) return true;
    // The drawing surface was re-created between the steps: what the target held is gone.
    ENGINE_LOGW(kTag, "the GL context was re-created during the merge; drawing it again");
    mergeBand = 0;
    mergeBands.clear();
    return false;
}

bool CameraCaptureScene::readMergeBand(int band) {
    int top = 0;
    int count = 0;
    mergeBandRows(band, &top, &count);
    engine::Image rows = mergeTarget->newImageOfRows(top, count);
    if (!rows.empty()) {
        mergeBands.push_back(std::move(rows));
        return true;
    }
    ENGINE_LOGW(kTag, "the %d x %d merge cannot be read; trying a quarter smaller", mergeSize,
                mergeSize);
    mergeSize = static_cast<int>(mergeSize * 0.75);
    if (!makeMergeTarget()) onCameraProxyRegisterPhotoAlbumComplete("", kSaveFailed);
    return false;
}

void CameraCaptureScene::finishMerge() {
    unschedule(kMergeStepKey);
    merging = false;
    mergeTarget = nullptr;
    mergeFrame = nullptr;
    std::vector<engine::Image> bands;
    bands.swap(mergeBands);
    startSave(mergedPath, engine::Image(), std::string(),
              &CameraCaptureScene::onSaveMergedPicComplete, std::move(bands));
}

void CameraCaptureScene::showShareMenu() {
    shareMenu->setVisible(true);
}

void CameraCaptureScene::onSaveMergedPicComplete(CameraCaptureSaveTaskInfo* task) {
    const bool saved = task->saved;
    const std::string path = task->path;
    task->release();
    if (!saved) {
        onCameraProxyRegisterPhotoAlbumComplete("", kSaveFailed);
        return;
    }
    savedPhotoPath = path;
    if (isOrbeo()) {
        // The hosted edition keeps photos inside the app: nothing goes to the album.
        LocalUtil::hideLoading();
        showShareMenu();
        busy = false;
        return;
    }
    CameraProxy::sharedInstance()->registerToPhotoAlbum(path, R::text("app_title"));
    busy = false;
    LocalUtil::hideLoading();
    LocalUtil::showToast(R::text("photo_saved_success_msg"), kToastSeconds);
    showShareMenu();
}

void CameraCaptureScene::onCameraProxyRegisterPhotoAlbumComplete(const std::string& path,
                                                                 int32_t result) {
    // A merge still in progress ends here too.
    unschedule(kMergeStepKey);
    merging = false;
    mergeBands.clear();
    mergeTarget = nullptr;
    mergeFrame = nullptr;
    photoSprite = nullptr;
    if (!capturedPhotoPath.empty())
        engine::TextureCache::getInstance()->removeTextureForKey(capturedPhotoPath);
    busy = false;
    LocalUtil::hideLoading();
    MoxGameMsgBoxCustom* boxes = MoxGameMsgBoxCustom::sharedInstance();
    switch (result) {
        case kRegistered:
            savedPhotoPath = path;
            log("camera_register_succ");
            LocalUtil::showToast(R::text("photo_saved_success_msg"), kToastSeconds);
            break;
        case kAccessDenied:
            log("camera_register_fail_access_denied");
            if (accessDeniedNotices < 2) {
                ++accessDeniedNotices;
                boxes->show(nullptr, 0, R::text("title_confirm"), R::text("photo_saved_failed_msg"),
                            R::btn_ok());
            }
            onClickCloseBtn(nullptr);
            break;
        case kSaveFailed:
            log("camera_register_fail_unknown");
            boxes->show(nullptr, 0, R::text("title_confirm"), R::text("photo_saved_failed_msg"),
                        R::btn_ok());
            onClickCloseBtn(nullptr);
            break;
        default:
            break;
    }
}

// ---- Buttons and the back key ------------------------------------------------------------------

void CameraCaptureScene::onClickCloseBtn(engine::Ref* /*sender*/) {
    if (busy) return;
    PlioSoundManager::playEffect(kButtonSound);
    if (CameraAlbumScene* album = CameraAlbumScene::create()) {
        LocalUtil::replaceSceneByDefaultTransition(kTransitionSeconds, album);
    }
}

void CameraCaptureScene::onClickShareCloseBtn(engine::Ref* sender) {
    onClickCloseBtn(sender);
}

void CameraCaptureScene::onClickChangeFaceBtn(engine::Ref* /*sender*/) {
    PlioSoundManager::playEffect(kButtonSound);
    CameraProxy::sharedInstance()->switchFace();
    log("camera_btn_switch_face");
}

void CameraCaptureScene::keyBackClicked() {
    if (busy) return;
    if (isRunning()) onClickCloseBtn(nullptr);
}

void CameraCaptureScene::onClickEvent(engine::Node* /*node*/, PlioCommand* /*command*/,
                                      engine::Touch* /*touch*/) {}

engine::MenuHandler CameraCaptureScene::onResolveMenuSelector(engine::Ref* target,
                                                              const std::string& selectorName,
                                                              engine::Node* item) {
    using Operation = void (CameraCaptureScene::*)(engine::Ref*);
    static const std::pair<const char*, Operation> kOperations[] = {
        {"onClickCloseBtn", &CameraCaptureScene::onClickCloseBtn},
        {"onClickCaptureBtn", &CameraCaptureScene::onClickCaptureBtn},
        {"onClickChangeFaceBtn", &CameraCaptureScene::onClickChangeFaceBtn},
        {"onClickShareCloseBtn", &CameraCaptureScene::onClickShareCloseBtn},
        {"onClickShareMore1Btn", &CameraCaptureScene::onClickShareMore1Btn},
        {"onClickShareMore2Btn", &CameraCaptureScene::onClickShareMore2Btn},
        {"onClickShareMore3Btn", &CameraCaptureScene::onClickShareMore3Btn},
        {"onClickShareMore4Btn", &CameraCaptureScene::onClickShareMore4Btn},
    };
    if (engine::MenuHandler handler =
            menuHandlerFromTable(this, target, selectorName, kOperations)) {
        return handler;
    }
    return PlioScene::onResolveMenuSelector(target, selectorName, item);
}
