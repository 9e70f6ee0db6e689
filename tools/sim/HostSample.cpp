// The host sample: three coloured buttons in a row (box, ask, toast) on a dark background,
// each answering with host calls the simulator's scripts can expect.
#include "tools/sim/HostSample.h"

#include "Classes/bridge/MoxGameProperty.h"
#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/framework/PlioCommand.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"

namespace {
constexpr float kButtonSize = 200.f;
}

HostSampleScene* HostSampleScene::create() {
    return engine::createObject<HostSampleScene>();
}

bool HostSampleScene::init() {
    if (!PlioScene::init()) return false;
    const engine::Size size = getContentSize();
    addChild(engine::LayerColor::create(engine::Color4B(24, 32, 48, 255), size.width, size.height));
    addButton("box", engine::Color4B(230, 80, 60, 255), size.width * 0.25f);
    addButton("ask", engine::Color4B(60, 170, 90, 255), size.width * 0.5f);
    addButton("toast", engine::Color4B(60, 110, 220, 255), size.width * 0.75f);
    return true;
}

void HostSampleScene::addButton(const char* name, const engine::Color4B& color, float x) {
    engine::LayerColor* button = engine::LayerColor::create(color, kButtonSize, kButtonSize);
    button->setPosition(
        engine::Vec2(x - kButtonSize * 0.5f, getContentSize().height * 0.5f - kButtonSize * 0.5f));
    button->addStringTag(name);
    addChild(button);
    registerClickEvent(button, name);
}

void HostSampleScene::onEnter() {
    PlioScene::onEnter();
    HostClientProxy::sharedInstance()->addHandler(this);
    MoxGameProperty* properties = MoxGameProperty::sharedInstance();
    properties->setInt(kVisitsKey, properties->getInt(kVisitsKey, 0) + 1);
}

void HostSampleScene::onExit() {
    HostClientProxy::sharedInstance()->removeHandler(this);
    PlioScene::onExit();
}

void HostSampleScene::onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    (void)node;
    (void)touch;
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
    }
}

void HostSampleScene::onMoxGameMsgBoxResult(int32_t userId, int32_t buttonIndex) {
    const std::string user = std::to_string(userId);
    const std::string button = std::to_string(buttonIndex);
    MoxGameWebLog::sharedInstance()->log("box_answered", "user", user.c_str(), "button",
                                         button.c_str(), nullptr);
    MoxGameProperty::sharedInstance()->setInt("host_sample_button", buttonIndex);
}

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
