// The cross-promotion screen: a tall page with the top banner, an endless strip of app icons
// that pins to the top once the banner has scrolled away, and two columns of app panels whose
// pictures load only while they are on screen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/framework/PlioScene.h"
#include "Classes/framework/PlioScrollView.h"
#include "Classes/moreapps/MoreAppsData.h"
#include "Classes/moreapps/MoreAppsKidsLock.h"
#include "Classes/moreapps/MoreAppsMgr.h"

namespace engine {
class LayerColor;
class Sprite;
class Texture2D;
}  // namespace engine

namespace MoreApps {

// One picture of the more-apps data: a flat placeholder colour until the file is in the cache
// and the view is on screen, then the picture fading in. Leaving the screen drops the picture
// again unless told to keep it.
class UrlImageView : public engine::Node, public RequestDownloadCompleteCallback {
public:
    static constexpr float kFadeSeconds = 0.4f;
    // Every this many loads (of all views together) the unused textures are purged.
    static constexpr int kPurgeEveryLoads = 50;

    // None when there is no data or init fails.
    static UrlImageView* create(const engine::Size& size, const URLImageData* data);
    static UrlImageView* create(const engine::Size& size,
                                const std::shared_ptr<const URLImageData>& data) {
        return create(size, data.get());
    }
    UrlImageView() = default;
    ~UrlImageView() override;
    const char* getClassName() const override { return "UrlImageView"; }

    using engine::Node::init;
    virtual bool init(const engine::Size& size, const URLImageData& data);
    // A file that is already local: ready at once.
    virtual bool init(const engine::Size& size, const std::string& localFile,
                      const engine::Color4B& color);
    virtual void onLoadAsyncComplete(engine::Texture2D* texture);
    void onRequestDownloadComplete(const std::string& url, bool success, int32_t type) override;

    void onEnter() override;
    void onExit() override;
    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override;

    void setRemoveTextureWhenNotVisible(bool remove) { removeTextureWhenNotVisible = remove; }
    bool isRemoveTextureWhenNotVisible() const { return removeTextureWhenNotVisible; }
    // The view's rectangle in window coordinates (every ancestor's scale applied, at least one
    // point each way).
    engine::Rect getViewRect() const;
    void setVisibleInScreen(bool visible);

    bool isVisibleInScreen() const { return visibleInScreen; }
    bool isFileReady() const { return fileReady; }
    bool isLoading() const { return loadTicket != 0; }
    const std::string& getUrl() const { return url; }
    const std::string& getLocalPath() const { return localPath; }
    engine::Sprite* getImageSprite() const { return imageSprite; }
    engine::LayerColor* getPlaceholder() const { return placeholder; }
    // The loads of every view so far, which the purge counts.
    static int getLoadCount() { return s_loadCount; }
    static void resetLoadCount() { s_loadCount = 0; }

private:
    void cancelLoad();
    static engine::Rect rectFor(const engine::AffineTransform& toWorld, const engine::Size& size);

    static int s_loadCount;

    engine::Sprite* imageSprite = nullptr;      // a child
    engine::LayerColor* placeholder = nullptr;  // a child
    std::string url;
    std::string localPath;
    engine::Color4B placeholderColor{255, 255, 255, 0};
    bool visibleInScreen = false;
    bool removeTextureWhenNotVisible = true;
    bool fileReady = false;
    uint64_t loadTicket = 0;  // the texture cache's ticket while a load runs
};

// The strip of app icons: one horizontal scroll view over a container half a million points
// wide each way, whose n items are placed again on every scroll so that they repeat without end.
class ThumbIconScrollView : public engine::Node, public PlioScrollViewDelegate {
public:
    static constexpr float kWidth = 1024.f;
    static constexpr float kHeight = 136.f;
    static constexpr float kStep = 124.f;
    static constexpr float kContainerWidth = 1024000.f;
    static constexpr float kItemY = 68.f;

    static ThumbIconScrollView* create();
    const char* getClassName() const override { return "ThumbIconScrollView"; }
    bool init() override;

    // The nodes go into the strip and are laid out at once.
    void setItems(const std::vector<engine::Node*>& list);
    void scrollViewDidScroll(PlioScrollView* view) override;

    // Where item positions start for a content offset x: the step index of the first slot.
    static int firstSlot(float offsetX);

    PlioScrollView* getStripScrollView() const { return stripScrollView; }
    engine::Node* getStripContainer() const { return stripContainer; }
    const std::vector<engine::Node*>& getItems() const { return items; }

private:
    PlioScrollView* stripScrollView = nullptr;  // a child
    std::vector<engine::Node*> items;           // children of the container
    engine::Node* stripContainer = nullptr;     // the scroll view's container
};

class MoreAppsScene : public PlioScene,
                      public PlioScrollViewDelegate,
                      public MoreAppsKidsLockResultListener {
public:
    // Told once, when the screen closes; the app's delegate goes home.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void onMoreAppsSceneClose(const std::string& reason) = 0;
    };

    static constexpr float kDesignHeight = 768.f;
    static constexpr float kRowStep = 375.f;
    static constexpr float kFirstRowTop = 406.f;
    static constexpr float kPageExtra = 643.f;
    static constexpr float kTopBannerHeight = 250.f;
    static constexpr float kColumnGap = 18.f;
    static constexpr float kTailBounce = 400.f;
    static constexpr int kGateZOrder = 500;
    static constexpr const char* kButtonSound = "reszorbimoreapps/button.mp3";
    static constexpr const char* kMaskIcon = "reszorbimoreapps/ui/mask_icon.png";
    static constexpr const char* kMaskBanner = "reszorbimoreapps/ui/mask_banner.png";
    static constexpr const char* kHomeButton = "reszorbimoreapps/ui/btn_home.png";
    static constexpr const char* kTopGo = "reszorbimoreapps/ui/btn_top_go.png";
    static constexpr const char* kPanelGo = "reszorbimoreapps/ui/btn_go.png";
    static constexpr const char* kBottom = "reszorbimoreapps/ui/bottom.png";
    static constexpr const char* kStripBackground = "reszorbimoreapps/ui/all_icon_bg.png";
    static constexpr const char* kStripLeftCap = "reszorbimoreapps/ui/all_icon_bg_2.png";
    static constexpr const char* kStripRightCap = "reszorbimoreapps/ui/all_icon_bg_3.png";

    // The delegate may be none (closing then only logs); it is not owned.
    static MoreAppsScene* create(Delegate* delegate);
    MoreAppsScene() = default;
    const char* getClassName() const override { return "MoreAppsScene"; }

    using PlioScene::init;
    virtual bool init(Delegate* delegate);
    void scrollViewDidScroll(PlioScrollView* view) override;
    void onMoreAppsKidsLockResult(std::string key, bool success, bool cancelled) override;

    void initLandscape();
    engine::Node* createAppPanel(int index, const URLImageData* banner, const URLImageData* icon,
                                 const URLImageData* title);
    void closeMoreAppsScene(const std::string& reason);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void keyBackClicked() override;
    void onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) override;

    // Rows of two panels for a number of apps, and the page height they need.
    static int rowsFor(int appCount) { return (appCount + 1) / 2; }
    static float pageHeightFor(int appCount) {
        return static_cast<float>(rowsFor(appCount)) * kRowStep + kPageExtra;
    }

    PlioScrollView* getListScrollView() const { return listScrollView; }
    ThumbIconScrollView* getIconStrip() const { return iconStrip; }
    float getContentHeight() const { return contentHeight; }
    UrlImageView* getTopBanner() const { return topBanner; }
    engine::Sprite* getTopBannerGo() const { return topBannerGo; }
    const std::vector<engine::Node*>& getAppPanels() const { return appPanels; }
    bool isLockPassed() const { return lockPassed; }
    const std::string& getPendingBy() const { return pendingBy; }
    float getDesignWidth() const { return designWidth; }

private:
    void logLink(const char* event, const LinkInfoData& link, const std::string& by,
                 const char* result = nullptr);

    PlioScrollView* listScrollView = nullptr;  // a child of the root
    ThumbIconScrollView* iconStrip = nullptr;  // on the content layer
    float contentHeight = 0.f;
    UrlImageView* topBanner = nullptr;
    engine::Sprite* topBannerGo = nullptr;
    std::map<std::string, LinkInfoData> linkInfos;
    Delegate* delegate = nullptr;
    bool lockPassed = false;
    LinkInfoData pendingLink;
    std::string pendingBy;

    std::string myId;
    float designWidth = 0.f;
    std::vector<engine::Node*> appPanels;  // on the content layer, by index (none for a gap)
};

}  // namespace MoreApps
