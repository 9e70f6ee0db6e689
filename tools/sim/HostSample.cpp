// The host sample: three coloured buttons in a row (box, ask, toast) on a dark background and
// three small ones under them (camera, capture, share), each answering with host calls the
// simulator's scripts can expect.
#include "tools/sim/HostSample.h"

#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/framework/PlioCommand.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"

namespace {
// Sides are in the same units as the scene's content size and don't scale with it, while the
// button centres do.
constexpr float kButtonSize = 200.f;
constexpr float kSmallButton = 80.f;
}  // namespace

HostSampleScene* HostSampleScene::create() {
    return engine::createObject<HostSampleScene>();
}

// The base class has to initialise first, since the layout reads the content size. With a content
// size of 1000 x 600 the big buttons are centred at x 250, 500 and 750 and y 300, the small ones
// at x 400, 500 and 600 and y 90. Neighbours in both rows stay apart only when the width is above
// 800: a quarter of it must exceed 200, a tenth of it 80.
bool HostSampleScene::init() {
    if (!PlioScene::init()) return false;
    const engine::Size size = getContentSize();
    background_ =
        engine::LayerColor::create(engine::Color4B(24, 32, 48, 255), size.width, size.height);
    addChild(background_);
    const float middle = size.height * 0.5f;
    addButton("box", engine::Color4B(230, 80, 60, 255), size.width * 0.25f, middle, kButtonSize);
    addButton("ask", engine::Color4B(60, 170, 90, 255), size.width * 0.5f, middle, kButtonSize);
    addButton("toast", engine::Color4B(60, 110, 220, 255), size.width * 0.75f, middle, kButtonSize);
    const float low = size.height * 0.15f;
    addButton("camera", engine::Color4B(240, 200, 60, 255), size.width * 0.4f, low, kSmallButton);
    addButton("capture", engine::Color4B(250, 250, 250, 255), size.width * 0.5f, low, kSmallButton);
    addButton("share", engine::Color4B(160, 90, 200, 255), size.width * 0.6f, low, kSmallButton);
    return true;
}

// Here x and y are the button's centre, while setPosition gets the corner half a side lower on
// both axes: centre (250, 300) with side 200 gives (150, 200). The name is both the node's tag and
// the click command's argument, so onClickEvent must test for the same string.
void HostSampleScene::addButton(const char* name, const engine::Color4B& color, float x, float y,
                                float side) {
    engine::LayerColor* button = engine::LayerColor::create(color, side, side);
    button->setPosition(engine::Vec2(x - side * 0.5f, y - side * 0.5f));
    button->addStringTag(name);
    addChild(button);
    registerClickEvent(button, name);
}

// Each entering counts as a visit, not each creation; the first one stores 1, because a missing
// property reads as 0. The handler added here is taken off again in onExit, and the two must stay
// paired.
void HostSampleScene::onEnter() {
    PlioScene::onEnter();
    HostClientProxy::sharedInstance()->addHandler(this);
    MoxGameProperty* properties = MoxGameProperty::sharedInstance();
    properties->setInt(kVisitsKey, properties->getInt(kVisitsKey, 0) + 1);
}

void HostSampleScene::onExit() {
    HostClientProxy::sharedInstance()->removeHandler(this);
    // The camera is ended only while this scene is still its handler, so a screen that has taken
    // the camera over keeps it. Clearing the handler first means the proxy no longer points at
    // this scene while it shuts down.
    if (CameraProxy::sharedInstance()->getHandler() == this) {
        CameraProxy::sharedInstance()->setHandler(nullptr);
        CameraProxy::sharedInstance()->endCamera();
    }
    PlioScene::onExit();
}

void HostSampleScene::onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    (void)node;
    (void)touch;
    // The first argument is the button's name as addButton registered it; a click without one, or
    // with an unknown name, does nothing.
    if (!command || command->getArgCount() == 0) return;
    const std::string& what = command->getArg(0);
    if (what == "box") {
        MoxGameMsgBox::sharedInstance()->show(this, kBoxUserId, "Go on?", "Tap a button", "Yes",
                                              "No", nullptr);
    } else if (what == "ask") {
        engine::Permissions::getInstance()->request(1, engine::PermissionKind::Camera, false, this);
    } else if (what == "toast") {
        HostClientProxy::sharedInstance()->sendMessageToHost(HostClientProxy::MSG_TOAST,
                                                             "Hello from the sample");
    } else if (what == "camera") {
        // The middle square, as the capture screen asks for it; the preview shows through
        // wherever the screen draws nothing.
        const engine::Size size = getContentSize();
        // Both values are fractions of the screen width. At 1600 x 900, left is 700 / 3200 =
        // 0.21875 and width is 0.5625, and twice left plus width gives 1, so the square is
        // centred.
        CameraProxyInitParam param;
        param.left = (size.width - size.height) / (2.f * size.width);
        param.width = size.height / size.width;
        // The background covers the whole screen and would hide the preview.
        background_->setVisible(false);
        // The handler is set before the camera starts up, so that states reported during
        // initCamera already reach onCameraProxyState.
        CameraProxy::sharedInstance()->setHandler(this);
        CameraProxy::sharedInstance()->initCamera(param);
        CameraProxy::sharedInstance()->startCamera();
    } else if (what == "capture") {
        CameraProxy::sharedInstance()->capture(nullptr);
    } else if (what == "share") {
        // photo_ is empty until a capture has been registered in the album, so sharing before that
        // passes an empty path.
        ShareHelper::sharedInstance()->shareImage(6, photo_, kShareText, this);
    }
}

void HostSampleScene::onCameraProxyState(int32_t state) {
    const std::string text = std::to_string(state);
    MoxGameWebLog::sharedInstance()->log("camera_state", "state", text.c_str(), nullptr);
}

// A successful capture goes straight on to the album, and onCameraProxyRegisterPhotoAlbumComplete
// then keeps the path for sharing. A failed one is only logged and leaves photo_ as it was.
void HostSampleScene::onCameraProxyCaptureComplete(const std::string& path, bool success,
                                                   const std::string& file) {
    (void)path;
    MoxGameWebLog::sharedInstance()->log("captured", "ok", success ? "true" : "false", nullptr);
    if (success) CameraProxy::sharedInstance()->registerToPhotoAlbum(file, "Numbaroo Sample");
}

void HostSampleScene::onCameraProxyRegisterPhotoAlbumComplete(const std::string& path,
                                                              int32_t result) {
    photo_ = path;
    const std::string text = std::to_string(result);
    MoxGameWebLog::sharedInstance()->log("registered", "result", text.c_str(), nullptr);
}

void HostSampleScene::onShareImageResult(int32_t result) {
    const std::string text = std::to_string(result);
    MoxGameWebLog::sharedInstance()->log("shared", "result", text.c_str(), nullptr);
}

// The answer goes to the log and to a property, which holds just the latest button.
void HostSampleScene::onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) {
    const std::string user = std::to_string(userId);
    const std::string button = std::to_string(buttonIndex);
    MoxGameWebLog::sharedInstance()->log("box_answered", "user", user.c_str(), "button",
                                         button.c_str(), nullptr);
    MoxGameProperty::sharedInstance()->setInt("host_sample_button", buttonIndex);
}

// Handled as a plain box answer; the typed text is neither logged nor stored.
void HostSampleScene::onMoxGameMsgInputBoxResult(int32_t userId, int32_t buttonIndex,
                                                 const std::string& text) {
    (void)text;
    onMoxGameMsgBoxResult(userId, buttonIndex);
}

void HostSampleScene::onHostClientProxy_OnMessageFromHost(const std::string& name,
                                                          const std::string& data) {
    (void)data;
    // The host's "exit" ends the app, as the app's main screen does.
    if (HostClientProxy::isMessage(name, HostClientProxy::MSG_EXIT)) {
        engine::Director::getInstance()->popScene();
    }
}

void HostSampleScene::onRequestPermissionResult(const engine::PermissionRequest& request,
                                                bool granted, bool secondFlag) {
    (void)request;
    (void)secondFlag;
    MoxGameWebLog::sharedInstance()->log("permission", "granted", granted ? "true" : "false",
                                         nullptr);
}
