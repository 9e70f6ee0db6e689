// The cross-promotion screen's layout and rules: the page from the manager's lists, the banner
// fade and the pinned strip, the clicks behind the gate, the strip's wrap-around and the
// pictures that hold a texture only while they are on screen.
#include "Classes/moreapps/MoreAppsScene.h"

#include <algorithm>
#include <cmath>

#include "Classes/bridge/MoxGameWebLog.h"
#include "Classes/framework/PlioClipNode.h"
#include "Classes/framework/PlioOnlyInScreenDrawNode.h"
#include "Classes/framework/PlioSoundManager.h"
#include "Classes/framework/strutil.h"
#include "engine/actions/ActionInstant.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Sprite.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace MoreApps {

namespace {

// Lays out the page once from copies of the manager's lists, then adjusts it as it scrolls. A
// picture view asks the manager for its file on entering; when the file is ready, the next visit
// that finds the view on screen starts the texture load, and leaving the screen normally drops the
// picture again. Scrolling moves the icon strip and fades the banner, while the strip keeps
// rearranging a small set of icons over a very wide container. Clicks arrive as command texts,
// pass the configured gate, and end in runOrInstall for the link remembered at the click.
const char* const kTag = "moreapps";

MoreAppsMgr* mgr() {
    return MoreAppsMgr::sharedInstance();
}

// A sprite of a resource, or none with a log line: the screen goes on without the picture.
engine::Sprite* uiSprite(const char* file) {
    engine::Sprite* sprite = engine::Sprite::create(file);
    if (!sprite) ENGINE_LOGE(kTag, "screen picture %s is missing", file);
    return sprite;
}

// Draws nothing; the tag is what makes this empty area take part in touch handling. The anchor
// decides to which side of the position it extends.
engine::Node* touchBlocker(const engine::Vec2& anchor, const engine::Vec2& position) {
    engine::Node* node = engine::Node::create();
    node->setContentSize(engine::Size(512.f, ThumbIconScrollView::kHeight));
    node->setAnchorPoint(anchor);
    node->setPosition(position);
    node->addStringTag(PlioScene::kTouchableTag);
    return node;
}

// An app panel: a plain node that, while its rectangle is off the window, draws nothing and
// tells its pictures so (they drop their textures as if visited off screen), so a long page
// costs only its visible rows.
class AppPanel : public engine::Node {
public:
    static AppPanel* create() { return engine::createObject<AppPanel>(); }
    // The pointer is not retained: the view has to stay in this panel's tree for as long as the
    // panel is visited.
    void addPicture(UrlImageView* view) { pictures.push_back(view); }

    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override {
        if (!isVisible()) return;
        // Uses the transform handed down by this visit, so the test matches where the panel would
        // be drawn in this very frame.
        const engine::Rect world = parentState.transform.after(nodeToParentTransform())
                                       .apply(engine::Rect(engine::Vec2(), getContentSize()));
        if (PlioOnlyInScreenDrawNode::isOnScreen(world)) {
            engine::Node::visit(renderer, parentState);
            return;
        }
        // Skipping the panel means its pictures' own visit does not run, and without this loop
        // they would never learn that they left the screen.
        for (UrlImageView* view : pictures)
            view->setVisibleInScreen(false);
    }

private:
    std::vector<UrlImageView*> pictures;  // descendants
};

}  // namespace

// ---- UrlImageView ------------------------------------------------------------------------------

int UrlImageView::s_loadCount = 0;

UrlImageView* UrlImageView::create(const engine::Size& size, const URLImageData* data) {
    // Lets callers pass a missing picture straight through and test the result once.
    if (!data) return nullptr;
    auto* view = new UrlImageView();
    // Done before init, so a view whose init fails is still released by the pool.
    view->autorelease();
    return view->init(size, *data) ? view : nullptr;
}

UrlImageView::~UrlImageView() {
    // The load's callback captures this view, so a load outliving it would call into freed memory.
    // The base class removes the manager's registration.
    cancelLoad();
}

bool UrlImageView::init(const engine::Size& size, const URLImageData& data) {
    if (!engine::Node::init()) return false;
    // The view's opacity (the top banner's fade) reaches its picture and placeholder.
    setCascadeOpacityEnabled(true);
    setContentSize(size);
    url = data.url;
    placeholderColor = data.getColor(engine::Color4B(255, 255, 255, 0));
    // Zero alpha is also the fallback passed above, so a picture without a colour gets no
    // placeholder layer.
    if (placeholderColor.a != 0) {
        placeholder = engine::LayerColor::create(placeholderColor, size.width, size.height);
        // The layer then sits with its lower left corner at the view's origin and covers it
        // exactly.
        placeholder->setIgnoreAnchorPointForPosition(true);
        addChild(placeholder);
    }
    return true;
}

// For a picture that needs no fetch: url stays empty, so onEnter requests nothing and readiness is
// decided here. If the file is refused, the path is empty and the view shows at most its colour.
bool UrlImageView::init(const engine::Size& size, const std::string& localFile,
                        const engine::Color4B& color) {
    URLImageData data;
    data.color[0] = color.r;
    data.color[1] = color.g;
    data.color[2] = color.b;
    data.hasColor = color.a != 0;
    if (!init(size, data)) return false;
    // Only a file the manager would hand out itself: a resource path or a cache file.
    localPath = isSafeResourcePath(localFile) ? localFile : mgr()->getLocalPathFromUrl(localFile);
    fileReady = !localPath.empty();
    return true;
}

void UrlImageView::onEnter() {
    engine::Node::onEnter();
    if (url.empty()) return;
    // Must precede the request: a cached picture is answered inside requestDownload and would
    // otherwise be missed.
    mgr()->registerDownloadCompleteCallback(url, this, 0);
    mgr()->requestDownload(url, false);
}

void UrlImageView::onExit() {
    if (!url.empty()) mgr()->unregisterDownloadCompleteCallback(url, this);
    // A load still running would land on a view that is no longer shown; the next visit after
    // a return asks again.
    if (loadTicket != 0) {
        cancelLoad();
        // Reset together with the ticket. If it stayed true, setVisibleInScreen would see no
        // change after the return and start no load.
        visibleInScreen = false;
    }
    engine::Node::onExit();
}

void UrlImageView::onRequestDownloadComplete(const std::string& answered, bool success,
                                             int32_t /*type*/) {
    if (!success || answered != url) return;
    // The manager answers only addresses it accepts; anything else maps to no file.
    const std::string path = mgr()->getLocalPathFromUrl(url);
    if (path.empty()) {
        ENGINE_LOGW(kTag, "no local file for picture %s", url.c_str());
        return;
    }
    localPath = path;
    // Starts no load itself. The next visit on screen does, because setVisibleInScreen does not
    // store the state while the file is not ready.
    fileReady = true;
}

// Keeps both sides at 1 or more, so a view created with an empty size, such as a panel's title,
// still has a rectangle that can meet the window.
engine::Rect UrlImageView::rectFor(const engine::AffineTransform& toWorld,
                                   const engine::Size& size) {
    engine::Rect rect = toWorld.apply(engine::Rect(engine::Vec2(), size));
    rect.size.width = std::max(rect.size.width, 1.f);
    rect.size.height = std::max(rect.size.height, 1.f);
    return rect;
}

// Works from the node's own place in the tree and can be asked at any time, whereas visit uses the
// transform passed down to it.
engine::Rect UrlImageView::getViewRect() const {
    return rectFor(nodeToWorldTransform(), getContentSize());
}

void UrlImageView::visit(engine::Renderer& renderer, const engine::RenderState& parentState) {
    if (!isVisible()) {
        // A hidden view shows nothing either (the top banner once scrolled away).
        setVisibleInScreen(false);
        return;
    }
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    const engine::Rect rect =
        rectFor(parentState.transform.after(nodeToParentTransform()), getContentSize());
    const bool onScreen = rect.intersectsRect(engine::Rect(0.f, 0.f, win.width, win.height));
    // Told before drawing and also when off screen, since this call both starts the load and drops
    // the picture.
    setVisibleInScreen(onScreen);
    if (onScreen) engine::Node::visit(renderer, parentState);
}

void UrlImageView::setVisibleInScreen(bool visible) {
    // Acts on changes alone, so calling it in every frame costs little. Before the file is ready
    // it returns without storing anything, which lets the first call afterwards count as a change.
    if (!fileReady || visible == visibleInScreen) return;
    visibleInScreen = visible;
    if (visible) {
        // A view that keeps its texture still has its sprite, or a load still running, when it
        // comes back; a second load would be wasted.
        if (imageSprite || loadTicket != 0) return;
        loadTicket = engine::TextureCache::getInstance()->addImageAsync(
            localPath, this, [this](engine::Texture2D* texture) {
                // Cleared first, so the finished load is no longer taken for a running one that
                // could be cancelled.
                loadTicket = 0;
                onLoadAsyncComplete(texture);
            });
        return;
    }
    // Views with this switched off, the strip's icons, keep their sprite and also let a running
    // load finish.
    if (!removeTextureWhenNotVisible) return;
    cancelLoad();
    if (imageSprite) {
        imageSprite->removeFromParent();
        imageSprite = nullptr;
    }
    if (placeholder) {
        // A delayed Hide may still be pending from the fade-in; it would make the placeholder
        // vanish after it has been shown again.
        placeholder->stopAllActions();
        placeholder->setVisible(true);
    }
}

// Ticket 0 means no load is running, so callers need not check first and a second call does
// nothing.
void UrlImageView::cancelLoad() {
    if (loadTicket == 0) return;
    engine::TextureCache::getInstance()->cancelAsync(loadTicket);
    loadTicket = 0;
}

void UrlImageView::onLoadAsyncComplete(engine::Texture2D* texture) {
    // Not tried again while the view stays on screen, because visibleInScreen is already true.
    // Leaving the screen and coming back starts another attempt.
    if (!texture) {
        // A broken or missing file: the placeholder stays.
        ENGINE_LOGW(kTag, "picture %s could not be loaded", localPath.c_str());
        return;
    }
    if (imageSprite) {
        imageSprite->removeFromParent();
        imageSprite = nullptr;
    }
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    if (!sprite) return;
    const engine::Size size = getContentSize();
    // Hung from the top left corner, so a picture in a view without a size extends downwards from
    // that point.
    sprite->setAnchorPoint(engine::Vec2(0.f, 1.f));
    sprite->setPosition(engine::Vec2(0.f, size.height));
    const engine::Size own = sprite->getContentSize();
    // Stretches each axis on its own: a 180 by 120 picture in a 90 by 90 view gets scales 0.5 and
    // 0.75. A view with an empty size skips this and shows the picture in its own size; the zero
    // tests also prevent a division by zero.
    if (size.width > 0.f && size.height > 0.f && own.width > 0.f && own.height > 0.f) {
        sprite->setScale(size.width / own.width, size.height / own.height);
    }
    sprite->setOpacity(0);
    sprite->runAction(engine::FadeTo::create(kFadeSeconds, 255));
    if (placeholder) {
        placeholder->stopAllActions();
        // Hidden only after the fade, so the colour stays behind the picture while that is still
        // partly transparent.
        placeholder->runAction(engine::Sequence::create(
            {engine::DelayTime::create(kFadeSeconds), engine::Hide::create()}));
    }
    addChild(sprite);
    imageSprite = sprite;
    // The counter is shared by all views. Dropping a sprite does not itself empty the texture
    // cache, so this regular purge clears what scrolled-away pictures left behind. It comes after
    // addChild, when the new sprite already holds its texture.
    if (++s_loadCount % kPurgeEveryLoads == 0) {
        engine::TextureCache::getInstance()->removeUnusedTextures();
    }
}

// ---- ThumbIconScrollView -----------------------------------------------------------------------

ThumbIconScrollView* ThumbIconScrollView::create() {
    return engine::createObject<ThumbIconScrollView>();
}

bool ThumbIconScrollView::init() {
    if (!engine::Node::init()) return false;
    setContentSize(engine::Size(kWidth, kHeight));

    if (engine::Sprite* background = uiSprite(MoreAppsScene::kStripBackground)) {
        const engine::Size own = background->getContentSize();
        background->setAnchorPoint(engine::Vec2(0.5f, 0.f));
        if (own.width > 0.f && own.height > 0.f) {
            // Twice the strip's width and centred, so the background reaches half a width past
            // either end.
            background->setScale(2.f * kWidth / own.width, kHeight / own.height);
        }
        background->setPosition(engine::Vec2(kWidth * 0.5f, 0.f));
        addChild(background);
    }

    stripContainer = engine::Node::create();
    stripContainer->setContentSize(engine::Size(kContainerWidth, kHeight));
    stripContainer->setAnchorPoint(engine::Vec2());
    stripScrollView = PlioScrollView::create(engine::Size(kWidth, kHeight), stripContainer);
    stripScrollView->setIgnoreAnchorPointForPosition(true);
    stripScrollView->setDelegate(this);
    stripScrollView->setClippingToBounds(true);
    stripScrollView->setDirection(PlioScrollView::kDirectionHorizontal);
    // Starts in the middle of the container, which leaves equally long ways to scroll left and
    // right.
    stripScrollView->setContentOffset(engine::Vec2(-kContainerWidth * 0.5f, 0.f));
    addChild(stripScrollView);

    // The end caps overlap the strip's edges from 2 units outside. They are tagged as touchable,
    // so touches on them are handled there and not by an icon underneath.
    const struct {
        const char* file;
        engine::Vec2 anchor;
        float x;
    } caps[] = {{MoreAppsScene::kStripLeftCap, engine::Vec2(0.f, 0.f), -2.f},
                {MoreAppsScene::kStripRightCap, engine::Vec2(1.f, 0.f), kWidth + 2.f}};
    for (const auto& cap : caps) {
        engine::Sprite* sprite = uiSprite(cap.file);
        if (!sprite) continue;
        const float height = sprite->getContentSize().height;
        if (height > 0.f) sprite->setScale(kHeight / height);
        sprite->setAnchorPoint(cap.anchor);
        sprite->setPosition(engine::Vec2(cap.x, 0.f));
        sprite->addStringTag(PlioScene::kTouchableTag);
        addChild(sprite);
    }
    // Beside the strip, touches would reach icons scrolled out of its window.
    addChild(touchBlocker(engine::Vec2(1.f, 0.f), engine::Vec2(0.f, 0.f)));
    addChild(touchBlocker(engine::Vec2(0.f, 0.f), engine::Vec2(kWidth, 0.f)));
    return true;
}

// Adds the nodes to the container, which then holds them; items keeps plain pointers. Nodes from
// an earlier call are not removed.
void ThumbIconScrollView::setItems(const std::vector<engine::Node*>& list) {
    items = list;
    for (engine::Node* item : items)
        stripContainer->addChild(item);
    // Nothing has scrolled yet, so without this call the items would all lie at their initial
    // position.
    scrollViewDidScroll(stripScrollView);
}

// Adding 62, half of 124, rounds to the nearest slot. An offset of -511996 gives 512058 / 124 =
// 4129, so slot 0; 124 further left, at -512120, it gives 4130, so slot 1.
int ThumbIconScrollView::firstSlot(float offsetX) {
    // Slot 0 is the container's middle; the first slot is the one nearest the left edge.
    const double span = std::trunc(62.0 - static_cast<double>(offsetX));
    return static_cast<int>(static_cast<long long>(span) / 124) - 4129;
}

// Gives n consecutive slots to the n items, so each is placed exactly once and none is copied.
// With fewer items than fit the window, the rest of the strip stays empty.
void ThumbIconScrollView::scrollViewDidScroll(PlioScrollView* view) {
    const int n = static_cast<int>(items.size());
    // Also covers scroll calls that arrive before setItems, when the remainder by n below would
    // divide by zero.
    if (n == 0 || !view) return;
    const float offsetX = view->getContentOffset().x;
    const int first = firstSlot(offsetX);
    for (int k = 0; k < n; ++k) {
        const int slot = first + k;
        // The remainder of a negative number is negative in C++. For slot -1 and 5 items, -1 % 5
        // is -1, adding 5 gives 4, and so the last item stands left of the first.
        const int index = ((slot % n) + n) % n;
        const float x = kContainerWidth * 0.5f + kStep * static_cast<float>(slot);
        items[index]->setPosition(engine::Vec2(x, kItemY));
        // An item wholly outside the strip's window would only be clipped away: not drawn.
        const float inView = x + offsetX;
        // The margin of one step on either side keeps icons that are partly inside the window
        // visible.
        items[index]->setVisible(inView > -kStep && inView < kWidth + kStep);
    }
}

// ---- MoreAppsScene -----------------------------------------------------------------------------

MoreAppsScene* MoreAppsScene::create(Delegate* delegate) {
    // Released by the pool if init fails, as autorelease comes first.
    auto* scene = new MoreAppsScene();
    scene->autorelease();
    return scene->init(delegate) ? scene : nullptr;
}

bool MoreAppsScene::init(Delegate* newDelegate) {
    if (!PlioScene::init()) return false;
    delegate = newDelegate;
    initLandscape();
    return true;
}

void MoreAppsScene::initLandscape() {
    const engine::Size win = engine::Director::getInstance()->getWinSize();
    // Scales by height alone, and the design width follows the window's shape. A window twice the
    // design height gives k = 2 and a design width of half the window's. Everything under root is
    // placed in design units.
    const float k = win.height / kDesignHeight;
    designWidth = k > 0.f ? win.width / k : win.width;
    const float w = designWidth;
    myId = mgr()->getEnvVarCopy().appId;

    engine::Node* root = engine::Node::create();
    root->setScale(k);
    addChild(root);
    root->addChild(engine::LayerColor::create(engine::Color4B(255, 255, 255, 255), w * 1.2f,
                                              kDesignHeight * 1.2f));

    // Copies, so a newer data document arriving while the page is open changes neither the layout
    // nor the links behind it.
    const std::vector<std::string> topIds = mgr()->getTopBannerIds();
    const std::vector<std::string> iconIds = mgr()->getThumbIconIds();
    const std::vector<std::string> appIds = mgr()->getAppIds();
    linkInfos = mgr()->getLinkInfoDataMapCopy();
    const int apps = static_cast<int>(appIds.size());
    // Counts all app ids, also those left out below, so the height matches the grid positions
    // computed from j.
    const float h = pageHeightFor(apps);
    contentHeight = h;

    engine::Layer* content = engine::Layer::create();
    content->setContentSize(engine::Size(w, h));

    // Ids become command texts: only plain ones (the manager keeps no others).
    auto clickable = [](const std::string& id) {
        if (isSafeId(id)) return true;
        ENGINE_LOGW(kTag, "id \"%s\" is not a plain id: left out", id.c_str());
        return false;
    };

    topBanner = nullptr;
    // Just the first top banner id is used; if it is unusable the page goes without a banner.
    if (!topIds.empty() && clickable(topIds.front())) {
        const std::string& id = topIds.front();
        if (auto picture = mgr()->getImageData_TopBanner(id)) {
            if (UrlImageView* view = UrlImageView::create(engine::Size(1664.f, 250.f), picture)) {
                view->setAnchorPoint(engine::Vec2(0.5f, 1.f));
                view->setPosition(engine::Vec2(w * 0.5f, h));
                // onClickEvent reads this text as arguments: "link", the id, and the place that is
                // logged. A comma inside an id would shift them, hence the id check before.
                registerClickEvent(view, "link," + id + ",topbanner");
                content->addChild(view);
                topBanner = view;
            }
        }
    }

    iconStrip = ThumbIconScrollView::create();
    iconStrip->setAnchorPoint(engine::Vec2(0.5f, 1.f));
    iconStrip->setPosition(engine::Vec2(w * 0.5f, h - kTopBannerHeight));
    std::vector<engine::Node*> icons;
    for (const std::string& id : iconIds) {
        if (!clickable(id)) continue;
        auto picture = mgr()->getImageData_Icon(id);
        UrlImageView* view = UrlImageView::create(engine::Size(90.f, 90.f), picture);
        // An icon without picture data is left out altogether, so the strip closes up and shows no
        // gap.
        if (!view) continue;
        PlioClipNode* clip = PlioClipNode::create();
        clip->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        clip->setAlphaThreshold(0.5f);
        if (engine::Sprite* mask = uiSprite(kMaskIcon)) {
            const float maskWidth = mask->getContentSize().width;
            if (maskWidth > 0.f) mask->setScale(90.f / maskWidth);
            mask->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
            clip->addChild(mask);
        }
        // The strip hides and shows its icons all the time while wrapping around; dropping
        // textures would make them reload and fade in at each turn.
        view->setRemoveTextureWhenNotVisible(false);
        view->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        registerClickEvent(view, "link," + id + ",iconscroll");
        clip->addChild(view);
        icons.push_back(clip);
    }
    iconStrip->setItems(icons);

    // One place per app id, null for those left out, so an index means the same app in both lists.
    appPanels.assign(appIds.size(), nullptr);
    for (int j = 0; j < apps; ++j) {
        const std::string& id = appIds[static_cast<size_t>(j)];
        if (!clickable(id)) continue;
        auto entry = mgr()->getImagesData(id);
        if (!entry) continue;
        engine::Node* panel =
            createAppPanel(j, entry->banner.get(), entry->icon.get(), entry->text.get());
        registerClickEvent(panel, "link," + entry->id + ",apppanel");
        // Two panels to a row: j = 5 gives row 2, right column. An id that is left out keeps its
        // place empty, because j still advances.
        const float y = h - (static_cast<float>(j / 2) * kRowStep + kFirstRowTop);
        // Left panels hang by their right edge and right panels by their left edge, both
        // kColumnGap from the middle, so the columns are twice that apart.
        if (j % 2 == 0) {
            panel->setAnchorPoint(engine::Vec2(1.f, 1.f));
            panel->setPosition(engine::Vec2(w * 0.5f - kColumnGap, y));
        } else {
            panel->setAnchorPoint(engine::Vec2(0.f, 1.f));
            panel->setPosition(engine::Vec2(w * 0.5f + kColumnGap, y));
        }
        content->addChild(panel);
        appPanels[static_cast<size_t>(j)] = panel;
    }

    // Added after the panels so that it is drawn over them when they scroll beneath the pinned
    // strip.
    content->addChild(iconStrip);

    listScrollView = PlioScrollView::create(engine::Size(w, kDesignHeight), content);
    root->addChild(listScrollView);
    listScrollView->setDirection(PlioScrollView::kDirectionVertical);
    // This offset shows the top of the page and is the zero point from which scrollViewDidScroll
    // measures.
    listScrollView->setContentOffset(listScrollView->minContainerOffset());
    listScrollView->setDelegate(this);
    listScrollView->setHeadBounceHeight(0.f);
    listScrollView->setTailBounceHeight(kTailBounce);

    if (engine::Sprite* close = uiSprite(kHomeButton)) {
        close->setScale(0.5f);
        close->setAnchorPoint(engine::Vec2(0.f, 1.f));
        close->setPosition(engine::Vec2(w * 0.5f - 476.f, 748.f));
        registerClickEvent(close, "close");
        // A child of root, not of the page, so it stays in place while the page scrolls.
        root->addChild(close);
    }

    topBannerGo = uiSprite(kTopGo);
    if (topBannerGo) {
        topBannerGo->setAnchorPoint(engine::Vec2(1.f, 0.f));
        topBannerGo->setScale(0.5f);
        topBannerGo->setPosition(engine::Vec2(w * 0.5f + 476.f, h - 230.f));
        content->addChild(topBannerGo);
    }

    if (engine::Sprite* bottom = uiSprite(kBottom)) {
        bottom->setAnchorPoint(engine::Vec2(0.5f, 0.f));
        const float bottomWidth = bottom->getContentSize().width;
        if (bottomWidth > 0.f) bottom->setScale(1366.f / bottomWidth);
        bottom->setPosition(engine::Vec2(w * 0.5f, 0.f));
        content->addChild(bottom);
    }
}

// Any of the three pictures may be null; the panel then simply lacks that part and keeps its size,
// so the grid is not disturbed.
engine::Node* MoreAppsScene::createAppPanel(int /*index*/, const URLImageData* banner,
                                            const URLImageData* icon, const URLImageData* title) {
    UrlImageView* bannerView = UrlImageView::create(engine::Size(458.f, 223.f), banner);
    UrlImageView* iconView = UrlImageView::create(engine::Size(107.f, 107.f), icon);
    // Created without a size because the title's picture brings its own; onLoadAsyncComplete
    // leaves it unscaled and the 0.5 below halves it.
    UrlImageView* titleView = UrlImageView::create(engine::Size(), title);

    AppPanel* panel = AppPanel::create();
    panel->setContentSize(engine::Size(458.f, 345.f));
    for (UrlImageView* view : {bannerView, iconView, titleView})
        if (view) panel->addPicture(view);

    if (bannerView) {
        PlioClipNode* clip = PlioClipNode::create();
        // The clip's origin is the panel's top left corner. The banner hangs from it, covering
        // heights 345 down to 122 and leaving the lower part to icon and title.
        clip->setPosition(engine::Vec2(0.f, 345.f));
        clip->setAlphaThreshold(0.5f);
        if (engine::Sprite* mask = uiSprite(kMaskBanner)) {
            mask->setAnchorPoint(engine::Vec2(0.f, 1.f));
            mask->setScale(0.5f);
            clip->addChild(mask);
        }
        bannerView->setAnchorPoint(engine::Vec2(0.f, 1.f));
        clip->addChild(bannerView);
        panel->addChild(clip);
    }
    if (iconView) {
        PlioClipNode* clip = PlioClipNode::create();
        clip->setAnchorPoint(engine::Vec2());
        clip->setPosition(engine::Vec2());
        clip->setAlphaThreshold(0.5f);
        if (engine::Sprite* mask = uiSprite(kMaskIcon)) {
            mask->setScale(0.5f);
            mask->setAnchorPoint(engine::Vec2());
            clip->addChild(mask);
        }
        iconView->setAnchorPoint(engine::Vec2());
        iconView->setPosition(engine::Vec2());
        clip->addChild(iconView);
        panel->addChild(clip);
    }
    if (titleView) {
        titleView->setScale(0.5f);
        titleView->setAnchorPoint(engine::Vec2(0.f, 1.f));
        // Puts the title's left edge at 122, 15 units right of the 107 wide icon, with its top
        // level with the icon's.
        titleView->setPosition(engine::Vec2(458.f - 336.f, 107.f));
        panel->addChild(titleView);
    }
    // Has no click event of its own: the whole panel carries the click.
    if (engine::Sprite* go = uiSprite(kPanelGo)) {
        go->setAnchorPoint(engine::Vec2(1.f, 0.f));
        go->setPosition(engine::Vec2(458.f, 0.f));
        go->setScale(0.5f);
        panel->addChild(go);
    }
    return panel;
}

void MoreAppsScene::scrollViewDidScroll(PlioScrollView* view) {
    if (!view || view != listScrollView) return;
    // How far the page has moved from its top: 0 at the start, growing as the user scrolls down.
    const float d = view->getContentOffset().y - view->minContainerOffset().y;
    const float h = contentHeight;
    if (d > kTopBannerHeight) {
        if (topBanner) topBanner->setVisible(false);
        if (topBannerGo) topBannerGo->setVisible(false);
        // The height works out as h - d: the strip sinks within the page as fast as the page
        // rises, so it stands still at the top of the window. It meets the resting height exactly
        // at d = kTopBannerHeight, so nothing jumps.
        if (iconStrip)
            iconStrip->setPosition(engine::Vec2(iconStrip->getPositionX(),
                                                h - kTopBannerHeight - (d - kTopBannerHeight)));
        return;
    }
    // Runs from 1 at the top to 0 when the banner has scrolled away. Pulling past the top makes it
    // greater than 1, which the clamps below catch.
    const float left = 1.f - d / kTopBannerHeight;
    if (topBannerGo) {
        // Cubed so the button fades sooner than the banner: halfway, the button's opacity is 31
        // and the banner's 127.
        const float go = left > 0.f ? 255.f * left * left * left : 0.f;
        topBannerGo->setVisible(true);
        topBannerGo->setOpacity(static_cast<uint8_t>(std::clamp(go, 0.f, 255.f)));
    }
    if (topBanner) {
        // Undoes the hiding above when the user scrolls back up.
        topBanner->setVisible(true);
        topBanner->setOpacity(static_cast<uint8_t>(std::clamp(left * 255.f, 0.f, 255.f)));
    }
    if (iconStrip)
        iconStrip->setPosition(engine::Vec2(iconStrip->getPositionX(), h - kTopBannerHeight));
}

void MoreAppsScene::logLink(const char* event, const LinkInfoData& link, const std::string& by,
                            const char* result) {
    std::vector<std::pair<std::string, std::string>> params;
    // The result goes in first and is left out entirely for events that have none.
    if (result) params.emplace_back("result", result);
    params.insert(params.end(), {{"my_id", myId},
                                 {"to_id", link.id},
                                 {"url", link.urlscheme},
                                 {"storeid", link.storeId},
                                 {"by", by}});
    MoxGameWebLog::sharedInstance()->logEvent(event, params);
}

void MoreAppsScene::onClickEvent(engine::Node* node, PlioCommand* command, engine::Touch* touch) {
    PlioScene::onClickEvent(node, command, touch);
    PlioSoundManager::playEffect(kButtonSound);
    if (!command || command->getArgCount() == 0) return;
    const std::string& first = command->getArg(0);
    if (first == "close") {
        closeMoreAppsScene("close_btn");
        return;
    }
    if (first != "link" || command->getArgCount() < 2) return;
    const std::string id = command->getArg(1);
    const std::string by = command->getArgCount() >= 3 ? command->getArg(2) : "unknown";
    auto found = linkInfos.find(id);
    // An id without link data has nothing to open; the click has made its sound but is not logged.
    if (found == linkInfos.end()) return;
    const LinkInfoData& link = found->second;
    logLink("ccma_click_link", link, by);
    // Copied into members because the gate answers later, when this call and its local values are
    // gone.
    pendingLink = link;
    pendingBy = by;

    // Read at the click and not when the page was built, so a newer document's setting applies at
    // once. An unknown value matches no branch and opens without a gate.
    const std::string type = mgr()->getConfigData("kidslock_type", "none");
    std::string lock = "none";
    bool gate = false;
    if (strutil::equalsIgnoreCase(type, "once_per_scene")) {
        // One pass is enough for this scene object; a newly created scene asks again.
        if (lockPassed) {
            lock = "pass";
        } else {
            gate = true;
        }
    } else if (strutil::equalsIgnoreCase(type, "everytime")) {
        gate = true;
    } else if (strutil::equalsIgnoreCase(type, "install_only")) {
        // An app that can be run now opens directly, and the gate stands only before the way to
        // the store.
        gate = !link.isRunnableNow();
    }
    if (!gate) {
        pendingLink.runOrInstall(by, lock);
        return;
    }
    logLink("ccma_show_lock", pendingLink, by);
    if (MoreAppsKidsLock* popup = MoreAppsKidsLock::create("", this)) {
        // Put on the running scene, so the gate also appears on top if this scene is not the one
        // running.
        engine::Scene* running = engine::Director::getInstance()->getRunningScene();
        popup->showPopup(running ? running : this, kGateZOrder);
    }
}

// Answers for the link remembered at the last click. Success outranks cancelled; without success
// nothing is opened, and a further click starts over.
void MoreAppsScene::onMoreAppsKidsLockResult(std::string /*key*/, bool success, bool cancelled) {
    const char* result = success ? "succ" : cancelled ? "cancel" : "fail";
    logLink("ccma_lock_result", pendingLink, pendingBy, result);
    if (!success) return;
    // Set whatever the gate type, but consulted for once_per_scene alone.
    lockPassed = true;
    pendingLink.runOrInstall(pendingBy, "from_lock");
}

void MoreAppsScene::closeMoreAppsScene(const std::string& reason) {
    MoxGameWebLog::sharedInstance()->logEvent("ccma_scene_leave",
                                              {{"my_id", myId}, {"by", reason}});
    // Told once: the app's delegate deletes itself when it has gone home.
    Delegate* told = delegate;
    // Cleared before the call, because the delegate may close the scene again from inside it. A
    // later close is still logged but tells nobody.
    delegate = nullptr;
    if (told) told->onMoreAppsSceneClose("");
}

void MoreAppsScene::onEnter() {
    PlioScene::onEnter();
    MoxGameWebLog::sharedInstance()->logEvent("ccma_scene_enter", {{"my_id", myId}});
}

void MoreAppsScene::onEnterTransitionDidFinish() {
    PlioScene::onEnterTransitionDidFinish();
    // Waits for the end of the transition, as until then the scene being left may still hold its
    // textures.
    engine::TextureCache::getInstance()->removeUnusedTextures();
}

// Takes the same way out as the close button; the sound is played here because no click event is
// involved.
void MoreAppsScene::keyBackClicked() {
    PlioSoundManager::playEffect(kButtonSound);
    closeMoreAppsScene("back_key");
}

}  // namespace MoreApps
