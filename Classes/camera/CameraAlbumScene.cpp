// The frame album: the page of twelve panels, each drawn once at device resolution from the
// last photo and the frame thumbnail, the camera question before capture, and the way home.
#include "Classes/camera/CameraAlbumScene.h"

#include "Classes/app/LocalUtil.h"
#include "Classes/app/MoxGameMsgBoxCustom.h"
#include "Classes/app/R.h"
#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/camera/CameraCaptureScene.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/PlioUtil.h"
#include "Classes/framework/strutil.h"
#include "Classes/games/GameBase.h"
#include "Classes/menu/MainScene.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"

namespace {

// Builds a scrolling page whose panels each carry a picture composed once from a photo and a
// frame, then turns a click on a panel into a move to the capture scene. A click stores the chosen
// number in a static, asks for the camera permission, and the permission answer reads that static
// to create the next scene. Touch events run beside this and just show or hide a press effect,
// which is linked to its panel by matching string tags. Leaving the album empties the sprite frame
// and texture caches.
const char* const kTag = "camera";
const char* const kPanelEffect = "main/img_ui/main_touch_effect_white.png";

// Turning the ignore flag off makes the anchor count for the position: anchor (0, 1) puts the
// node's top left corner at (x, y), and (0, 0) its bottom left corner.
void placeAt(engine::Node* node, float x, float y, float ax, float ay) {
    node->setIgnoreAnchorPointForPosition(false);
    node->setAnchorPoint(engine::Vec2(ax, ay));
    node->setPosition(engine::Vec2(x, y));
}

// Each axis is scaled on its own, so the proportions may change: 200 wide shown as 50 gives a
// factor of 0.25. An axis of size 0 keeps its scale, which avoids a division by zero.
void scaleTo(engine::Node* node, float width, float height) {
    const engine::Size size = node->getContentSize();
    if (size.width > 0.f) node->setScaleX(width / size.width);
    if (size.height > 0.f) node->setScaleY(height / size.height);
}

// A picture drawn once into a panel: its texture leaves the cache, so a newer file of the same
// name is read the next time.
void drawAndForget(engine::RenderTexture* target, engine::Sprite* sprite) {
    target->renderNode(sprite);
    if (sprite->getTexture())
        engine::TextureCache::getInstance()->removeTexture(sprite->getTexture());
}

}  // namespace

// -1 means no frame chosen; a choice is the panel's number counted from 1. Being static, it
// outlives the scene.
int CameraAlbumScene::g_iCurrentSelectIndex = -1;

CameraAlbumScene* CameraAlbumScene::create() {
    return engine::createObject<CameraAlbumScene>();
}

CameraAlbumScene::~CameraAlbumScene() = default;

// ---- Per-frame files and properties ----------------------------------------------------------

std::string CameraAlbumScene::getThumbPhotoPath(int n) {
    return engine::FileUtils::getInstance()->getWritablePath() + strutil::format("thumb_%d.jpg", n);
}

std::string CameraAlbumScene::getOriginalPhotoPath(int n) {
    // The path is kept in the property store under a key with the frame number, for example
    // key_ori_photo_path_3, so it must be read and written with the same numbering.
    return MoxGameProperty::sharedInstance()->getString(strutil::format("key_ori_photo_path_%d", n),
                                                        "");
}

void CameraAlbumScene::setOriginalPhotoPath(int n, const std::string& path) {
    MoxGameProperty::sharedInstance()->setString(strutil::format("key_ori_photo_path_%d", n), path);
}

std::string CameraAlbumScene::localizedPath(const std::string& dir, const std::string& file) {
    // The games' sound-locale rule: the frames with words follow the display language as the
    // games' voices do.
    return GameBase::soundLocalePath(dir, file);
}

// ---- Layout ------------------------------------------------------------------------------------

bool CameraAlbumScene::init() {
    if (!ScrollSceneBase::init()) return false;
    const engine::Size window = engine::Director::getInstance()->getWinSize();

    engine::Node* top = loadSceneFile("camera/camera_top.ccbi");
    if (!top) {
        ENGINE_LOGE(kTag, "the album's top file cannot be loaded");
        // An empty node stands in for the missing file, so the rest of the page is still built and
        // usable.
        top = engine::Node::create();
    }

    engine::Layer* page = engine::Layer::create();
    page->setContentSize(engine::Size(kPageWidth, kPageHeight));
    // One factor for both axes fits the page to the window's width; its height follows and may
    // differ from the window's, which the scroll view deals with.
    page->setScale(window.width / kPageWidth);

    if (engine::Sprite* background =
            engine::Sprite::create("camera/img_ui/camera_album_bg_color.png")) {
        placeAt(background, 0.f, 0.f, 0.f, 0.f);
        scaleTo(background, kPageWidth, kPageHeight);
        page->addChild(background);
    }
    placeAt(top, 0.f, kPageHeight, 0.f, 1.f);
    page->addChild(top);

    engine::Node* frame = engine::Scale9Sprite::create("camera/img_ui/camera_album_panel_9.png");
    // The panels need a parent even when the picture is missing, so a plain node takes its place.
    if (!frame) frame = engine::Node::create();
    // Set before placing, since the anchor works on the size: with the top at 740 and a height of
    // 725, the lower edge lies at 15.
    frame->setContentSize(engine::Size(951.f, 725.f));
    placeAt(frame, 40.f, 740.f, 0.f, 1.f);
    page->addChild(frame);

    itemPanels.clear();
    for (int i = 0; i < kFrameCount; ++i) {
        engine::Node* panel = makeItemPanel(i);
        itemPanels.push_back(panel);
        // Four panels to a row, 231 apart, with the row taken by integer division. Panel 5 lands
        // at x = 1 * 231 + 17 = 248 and y = 708 - 231 = 477. The top row's 708 leaves 17 below the
        // frame's height of 725, the same as the left margin.
        placeAt(panel, static_cast<float>((i % 4) * 231 + 17),
                708.f - static_cast<float>(i / 4) * 231.f, 0.f, 1.f);
        if (engine::Sprite* effect = engine::Sprite::create(kPanelEffect)) {
            placeAt(effect, 0.f, 0.f, 0.f, 0.f);
            scaleTo(effect, panel->getContentSize().width, panel->getContentSize().height);
            // The index in this tag must equal the one in the panel's own tag, because
            // onTouchEvent gets from one to the other by that number.
            effect->addStringTag(strutil::format("frameeffect%d", i));
            effect->setVisible(false);
            panel->addChild(effect);
        }
        panel->addStringTag(strutil::format("frame%d", i));
        frame->addChild(panel);
    }

    PlioScrollView* view = PlioScrollView::create(window, page);
    addChild(view);
    setScrollView(view,
                  {"main/img_ui/main_bounce_1.png", "main/img_ui/main_bounce_2.png",
                   "main/img_ui/main_bounce_3.png"},
                  {"main/img_ui/main_bounce_bottom.png"});
    return true;
}

engine::Node* CameraAlbumScene::makeItemPanel(int index) {
    // Files, properties and click commands count from 1, while the panel tags count from 0.
    const int n = index + 1;
    engine::Node* panel = loadSceneFile("camera/camera_panel_base.ccbi");
    if (!panel) {
        ENGINE_LOGE(kTag, "the panel base cannot be loaded");
        panel = engine::Node::create();
    }
    engine::Node* placeholder = PlioUtil::findFirstChildByTag(panel, "placeholder");
    if (!placeholder) placeholder = panel;
    const engine::Size size = placeholder->getContentSize();

    // Drawn at the screen's own resolution, then shown scaled back into the placeholder, so the
    // photo stays sharp however the page is scaled.
    engine::Director* director = engine::Director::getInstance();
    // Pixels per page unit: the page's own scale times the average of the screen's two scales.
    const float k =
        getContentSize().width / kPageWidth * (director->getScaleX() + director->getScaleY()) / 2.f;
    const float c = director->getContentScaleFactor();
    // With k = 2 and c = 1, a placeholder 200 wide gets a picture 400 wide; with c = 2 it gets
    // 200. The cast drops the fraction.
    const int width = static_cast<int>(k * size.width / c);
    const int height = static_cast<int>(k * size.height / c);
    // If the picture cannot be created, the panel stays without one but still takes clicks.
    if (engine::RenderTexture* picture = engine::RenderTexture::create(width, height)) {
        picture->beginWithClear(1.f, 1.f, 1.f, 1.f);
        // A missing thumbnail leaves the picture white under the frame.
        const std::string thumb = getThumbPhotoPath(n);
        if (engine::FileUtils::getInstance()->isFileExist(thumb)) {
            if (engine::Sprite* photo = engine::Sprite::create(thumb)) {
                placeAt(photo, 0.f, 0.f, 0.f, 0.f);
                // The photo is stretched to the full picture, whatever its own proportions.
                scaleTo(photo, static_cast<float>(width), static_cast<float>(height));
                drawAndForget(picture, photo);
            }
        }
        // The number is padded to two digits, so frame 3 reads 03.png. Drawn after the photo, the
        // frame lies over it.
        const std::string framePath =
            localizedPath("camera/img_frame/thumb", strutil::format("%02d.png", n));
        if (engine::Sprite* frame = engine::Sprite::create(framePath)) {
            placeAt(frame, 0.f, 0.f, 0.f, 0.f);
            const float frameWidth = frame->getContentSize().width;
            // Unlike the photo, the frame keeps its proportions and is fitted by width.
            if (frameWidth > 0.f) frame->setScale(static_cast<float>(width) / frameWidth);
            drawAndForget(picture, frame);
        }
        // Closes the drawing opened by beginWithClear; both sprites must be drawn between the two
        // calls.
        picture->end();
        picture->setPosition(engine::Vec2(size.width / 2.f, size.height / 2.f));
        // Undoes the enlargement: 400 wide at k = 2 and c = 1 is shown at 0.5, which is the
        // placeholder's 200 again.
        picture->setScale(c / k);
        placeholder->addChild(picture);
    }
    // Produces a command such as "item,3", which onClickEvent reads back as the arguments "item"
    // and "3".
    registerClickEvent(panel, strutil::format("%s,%d", "item", n));
    return panel;
}

// ---- Lifecycle ---------------------------------------------------------------------------------

void CameraAlbumScene::onEnterTransitionDidFinish() {
    ScrollSceneBase::onEnterTransitionDidFinish();
    // Waits for the end of the transition, when textures of the previous scene may no longer be in
    // use.
    engine::TextureCache::getInstance()->removeUnusedTextures();
}

void CameraAlbumScene::onExit() {
    ScrollSceneBase::onExit();
    // The sprite frames go before the textures they refer to.
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
}

// ---- Touches and commands ----------------------------------------------------------------------

void CameraAlbumScene::onTouchEvent(engine::Node* node, engine::Touch* touch, int phase) {
    ScrollSceneBase::onTouchEvent(node, touch, phase);
    if (phase == kTouchBegan) {
        // While one effect is showing, a second finger's press is ignored, so there is one
        // pressedEffect to hide later.
        if (pressShown || !node) return;
        for (int i = 0; i < kFrameCount; ++i) {
            if (!node->hasStringTag(strutil::format("frame%d", i))) continue;
            // Searched from the scene by tag rather than taken from the touched node.
            pressedEffect =
                PlioUtil::findFirstChildByTag(this, strutil::format("frameeffect%d", i));
            if (pressedEffect) {
                pressedEffect->setVisible(true);
                pressShown = true;
            }
            return;
        }
    } else if (phase == kTouchEnded || phase == kTouchCancelled) {
        // The end or cancel of whichever touch comes first hides the effect, without checking
        // which panel it belongs to.
        if (pressShown && pressedEffect) pressedEffect->setVisible(false);
        pressShown = false;
        // Dropped so that a later event does not use a node from an earlier press.
        pressedEffect = nullptr;
    }
}

void CameraAlbumScene::onClickEvent(engine::Node* node, PlioCommand* command,
                                    engine::Touch* touch) {
    ScrollSceneBase::onClickEvent(node, command, touch);
    // The argument count is tested before the arguments are read. Commands with another name have
    // already been offered to the base class above.
    if (!command || command->getArgCount() < 2 || command->getArg(0) != "item") return;
    // A panel beneath an open popup must not react.
    if (LocalUtil::isShowingPopup()) return;
    PlioSoundManager::playEffect(kButtonSound);
    // Stored before the request, because the answer arrives in onRequestPermissionResult and
    // carries no frame number.
    g_iCurrentSelectIndex = strutil::parseString<int>(command->getArg(1));
    engine::Permissions::getInstance()->request(kCameraPermissionRequest,
                                                engine::PermissionKind::Camera, false, this);
}

void CameraAlbumScene::onRequestPermissionResult(const engine::PermissionRequest& request,
                                                 bool granted, bool /*secondFlag*/) {
    if (request.requestId != kCameraPermissionRequest) {
        ENGINE_LOGE(kTag, "permission answer for request %d, expected %d", request.requestId,
                    kCameraPermissionRequest);
    }
    if (granted) {
        LocalUtil::hidePopup();
        // If the scene cannot be created, the album simply stays on screen.
        if (CameraCaptureScene* capture = CameraCaptureScene::create(g_iCurrentSelectIndex)) {
            LocalUtil::replaceSceneByDefaultTransition(kTransitionSeconds, capture);
        }
        return;
    }
    // No handler is passed, so the album does nothing with the answer; it stays open and the frame
    // can be tapped again.
    MoxGameMsgBoxCustom::sharedInstance()->show(nullptr, kBoxCameraDenied,
                                                R::text("alert_title_info"),
                                                R::text("camera_access_denied_aos"), R::btn_ok());
}

engine::MenuHandler CameraAlbumScene::onResolveMenuSelector(engine::Ref* target,
                                                            const std::string& selectorName,
                                                            engine::Node* item) {
    using Operation = void (CameraAlbumScene::*)(engine::Ref*);
    // Maps the selector names used by the layout files to methods. Renaming a method means keeping
    // its text here in step with those files.
    static const std::pair<const char*, Operation> kOperations[] = {
        {"onClickCloseBtn", &CameraAlbumScene::onClickCloseBtn},
        {"onClickHomeBtn", &CameraAlbumScene::onClickHomeBtn},
        {"onClickCaptureStartBtn", &CameraAlbumScene::onClickCaptureStartBtn},
    };
    if (engine::MenuHandler handler =
            menuHandlerFromTable(this, target, selectorName, kOperations)) {
        return handler;
    }
    // Names not in the table are left to the base class.
    return ScrollSceneBase::onResolveMenuSelector(target, selectorName, item);
}

// ---- Buttons -----------------------------------------------------------------------------------

void CameraAlbumScene::onClickHomeBtn(engine::Ref* sender) {
    // A null sender marks a call from code, such as the one in onClickCloseBtn, which has handled
    // the sound already.
    if (sender) PlioSoundManager::playEffect(kButtonSound);
    g_iCurrentSelectIndex = -1;
    if (MainScene* home = MainScene::create()) {
        LocalUtil::replaceSceneByDefaultTransition(kTransitionSeconds, home);
    }
}

void CameraAlbumScene::onClickCloseBtn(engine::Ref* sender) {
    if (sender) PlioSoundManager::playEffect(kButtonSound);
    // Closing works in two steps: an open popup is hidden first and the album stays; with none
    // open, the close goes on to the home scene.
    if (LocalUtil::hidePopup()) {
        engine::TextureCache::getInstance()->removeUnusedTextures();
        return;
    }
    // Passes null so the button sound is not played a second time.
    onClickHomeBtn(nullptr);
}

void CameraAlbumScene::onClickCaptureStartBtn(engine::Ref* /*sender*/) {
    PlioSoundManager::playEffect(kButtonSound);
    LocalUtil::hidePopup();
    // Uses the frame chosen by the last panel click, or -1 if none was chosen.
    if (CameraCaptureScene* capture = CameraCaptureScene::create(g_iCurrentSelectIndex)) {
        LocalUtil::replaceSceneByDefaultTransition(kTransitionSeconds, capture);
    }
}

void CameraAlbumScene::keyBackClicked() {
    // The back key follows the same two steps as the close button, but silently, because the
    // sender is null.
    onClickCloseBtn(nullptr);
}
