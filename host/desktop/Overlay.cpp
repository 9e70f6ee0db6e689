// The host's own layer over the app: open boxes (modal), toasts and notices, drawn after the
// app's frame into the same framebuffer, so that screenshots show them; and the keys and
// touches that answer a box. The look is plain "system" UI: a dimmed screen, a white rounded
// panel, numbered buttons.
#include "engine/base/Log.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/SpriteFrame.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "host/desktop/HostState.h"

#include <algorithm>
#include <cmath>

namespace desktop_host {

using engine::Color3B;
using engine::Color4B;
using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

constexpr int kCorner = 48;
constexpr float kRadius = 20.f;

// A white rounded square, premultiplied, the source of every panel and button.
engine::Image roundedPicture() {
    std::vector<uint8_t> pixels(kCorner * kCorner * 4);
    const float c = kCorner / 2.f;
    for (int y = 0; y < kCorner; ++y) {
        for (int x = 0; x < kCorner; ++x) {
            // Distance outside the rounded square's edge, for a one-pixel soft border.
            const float dx = std::max(std::fabs(x + 0.5f - c) - (c - kRadius), 0.f);
            const float dy = std::max(std::fabs(y + 0.5f - c) - (c - kRadius), 0.f);
            // With c = 24 and a radius of 20, the corner arcs are centred 4 pixels from the middle
            // on each axis. Pixel (0, 24) has dx 19.5 and dy 0, so outside is 0 and alpha 1. Pixel
            // (0, 0) has 19.5 on both axes, about 27.6 from the arc's centre, so outside is about
            // 8.1 and alpha 0.
            const float outside = std::sqrt(dx * dx + dy * dy) - kRadius + 0.5f;
            const float alpha = std::clamp(1.f - outside, 0.f, 1.f);
            const auto a = static_cast<uint8_t>(std::lround(alpha * 255.f));
            uint8_t* p = &pixels[(y * kCorner + x) * 4];
            // White multiplied by its alpha equals the alpha, so all four channels take the same
            // value.
            p[0] = p[1] = p[2] = p[3] = a;
        }
    }
    return engine::Image::fromPixels(kCorner, kCorner, std::move(pixels));
}

struct ButtonArea {
    // Top-left origin, screen pixels (as touches arrive).
    Rect rect;
    int index = 0;
};

}  // namespace

// Kept between frames. The signature describes the content that root was built from, and
// drawOverlay reuses the tree while it stays the same. The picture outlives rebuilds because every
// panel and button shares it. pressed is the index of the button held down, or -1.
struct OverlayCache {
    engine::RefPtr<engine::Texture2D> picture;
    engine::RefPtr<engine::Node> root;
    std::string signature;
    std::vector<ButtonArea> buttons;
    int pressed = -1;
};

namespace {

// Created on first use by either drawing or touching, so a touch that comes before the first frame
// finds an empty button list.
OverlayCache& cacheOf(DesktopHost::State& s) {
    if (!s.overlay) s.overlay = std::make_shared<OverlayCache>();
    return *s.overlay;
}

engine::Node* roundedBox(OverlayCache& cache, const Rect& rect, const Color3B& color,
                         uint8_t opacity) {
    if (!cache.picture) {
        cache.picture = engine::Texture2D::createWithImage(roundedPicture());
        if (!cache.picture) return nullptr;
        cache.picture->keepSourceImage(roundedPicture());
    }
    engine::SpriteFrame* frame =
        engine::SpriteFrame::create(cache.picture.get(), Rect(0, 0, kCorner, kCorner));
    // The stretchable middle starts at 21 and is 48 - 42 = 6 pixels wide. The 21-pixel borders
    // contain the whole 20-pixel radius, so corners stay round at any panel size.
    auto* box = engine::Scale9Sprite::createWithSpriteFrame(
        frame,
        Rect(kRadius + 1, kRadius + 1, kCorner - 2 * (kRadius + 1), kCorner - 2 * (kRadius + 1)));
    if (!box) return nullptr;
    // Anchored at its lower left corner, so rect.origin can be used directly as the position.
    box->setAnchorPoint(Vec2(0, 0));
    box->setPosition(rect.origin);
    box->setPreferredSize(rect.size);
    box->setColor(color);
    box->setOpacity(opacity);
    return box;
}

engine::Label* text(const std::string& s, float size, const Color3B& color, float width,
                    engine::TextHAlignment align = engine::TextHAlignment::Center) {
    auto* label = engine::Label::create(s, "system", size, Size(width, 0), align);
    if (!label) return nullptr;
    label->setColor(color);
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    return label;
}

// Accepts null, so a box that could not be created is left out and the rest of the overlay is
// still built.
void addTo(engine::Node* parent, engine::Node* child) {
    if (child) parent->addChild(child);
}

// One scale for every size: the design of a 1366 × 768 screen, bounded so texts stay readable
// on small windows and do not fill large ones.
float uiScale(int w, int h) {
    // The tighter side decides: 2732 × 1536 gives 2, while 683 × 768 gives 0.5 and is raised to
    // 0.6.
    return std::clamp(std::min(w / 1366.f, h / 768.f), 0.6f, 2.5f);
}

// Lays the box out from the top down in coordinates whose y grows upwards, and adds children from
// back to front: dimming, panel, texts, field, buttons. The button areas for touch are recorded
// along the way.
void buildBox(OverlayCache& cache, engine::Node* root, const OpenBox& open, int w, int h) {
    const float ui = uiScale(w, h);
    const ShownBox& box = open.box;
    // The dimmed app below: the box is modal.
    addTo(root, roundedBox(cache, Rect(-kCorner, -kCorner, w + 2.f * kCorner, h + 2.f * kCorner),
                           Color3B(0, 0, 0), 150));
    // The 70 percent limit takes over only in narrow windows where ui is held at 0.6: at a width
    // of 600 it gives 420 instead of 456.
    const float panelW = std::min(w * 0.7f, 760.f * ui);
    const float pad = 28.f * ui;
    const float textW = panelW - 2 * pad;
    engine::Label* title = text(box.title, 34.f * ui, Color3B(20, 40, 90), textW);
    engine::Label* message = text(box.message, 26.f * ui, Color3B(40, 40, 40), textW);
    // An empty title or message counts as height 0, which also drops its gap and keeps its label
    // out of the tree below.
    const float titleH = title && !box.title.empty() ? title->getContentSize().height : 0.f;
    const float messageH = message && !box.message.empty() ? message->getContentSize().height : 0.f;
    const float fieldH = box.type == 1 ? 56.f * ui : 0.f;
    const float buttonH = 64.f * ui;
    const float gap = 18.f * ui;
    // At 1366 × 768, where ui is 1, a title 40 high and a message 30 high without a field give 28
    // + 40 + 18 + 30 + 18 + 64 + 28 = 226.
    const float panelH = pad + titleH + (titleH > 0 ? gap : 0) + messageH +
                         (messageH > 0 ? gap : 0) + (fieldH > 0 ? fieldH + gap : 0) + buttonH + pad;
    const float x0 = (w - panelW) / 2.f;
    // The panel is centred, but one taller than h - 8 keeps its bottom edge 4 pixels above the
    // screen's. It then grows past the top, and the buttons at its foot stay reachable.
    const float y0 = (h - std::min(panelH, h - 8.f)) / 2.f;
    // The blue top edge marks it as the device's box, not a screen of the app.
    addTo(root, roundedBox(cache, Rect(x0, y0, panelW, panelH), Color3B(60, 110, 200), 255));
    addTo(root,
          roundedBox(cache, Rect(x0, y0, panelW, panelH - 8.f * ui), Color3B(255, 255, 255), 255));
    // y is the top edge of the next piece; each piece moves it down by its own height and a gap.
    // The sums must match those in panelH, or the last piece would run into the buttons.
    float y = y0 + panelH - pad;
    if (titleH > 0) {
        title->setPosition(Vec2(x0 + panelW / 2, y - titleH / 2));
        root->addChild(title);
        y -= titleH + gap;
    }
    if (messageH > 0) {
        message->setPosition(Vec2(x0 + panelW / 2, y - messageH / 2));
        root->addChild(message);
        y -= messageH + gap;
    }
    if (fieldH > 0) {
        addTo(root, roundedBox(cache, Rect(x0 + pad, y - fieldH, textW, fieldH),
                               Color3B(235, 238, 245), 255));
        // The bar is a drawn cursor only; it is not part of open.typed and so never reaches the
        // answer.
        if (auto* typed = text(open.typed + "|", 26.f * ui, Color3B(20, 20, 20), textW - 20 * ui,
                               engine::TextHAlignment::Left)) {
            typed->setAnchorPoint(Vec2(0, 0.5f));
            typed->setPosition(Vec2(x0 + pad + 10 * ui, y - fieldH / 2));
            root->addChild(typed);
        }
        y -= fieldH + gap;
    }
    const size_t n = box.buttons.size();
    // The buttons share the text width equally after the gaps: 704 pixels with two buttons and one
    // gap of 18 gives 343 each.
    const float bw = (textW - gap * float(n - 1)) / float(n);
    for (size_t i = 0; i < n; ++i) {
        const Rect r(x0 + pad + float(i) * (bw + gap), y0 + pad, bw, buttonH);
        const bool pressed = cache.pressed == int(i);
        addTo(root,
              roundedBox(cache, r, pressed ? Color3B(40, 80, 160) : Color3B(60, 110, 200), 255));
        // The digit that answers it from the keyboard.
        const std::string label = std::to_string(i + 1) + "  " + box.buttons[i];
        if (auto* l = text(label, 26.f * ui, Color3B(255, 255, 255), 0)) {
            l->setPosition(Vec2(r.origin.x + bw / 2, r.origin.y + buttonH / 2));
            root->addChild(l);
        }
        // Touches count y from the top, nodes from the bottom. On a 768-pixel screen, a button at
        // y 299 and 64 high has its top at 768 - 299 - 64 = 405.
        cache.buttons.push_back(
            {Rect(r.origin.x, float(h) - r.origin.y - buttonH, bw, buttonH), int(i)});
    }
}

// Toasts stack upwards from the bottom edge and notices downwards from the top edge, each in list
// order, so the two groups move independently.
void buildTexts(OverlayCache& cache, engine::Node* root, const std::vector<TimedText>& texts, int w,
                int h) {
    const float ui = uiScale(w, h);
    float toastY = 60.f * ui;
    float noticeY = h - 24.f * ui;
    for (const auto& t : texts) {
        engine::Label* l = text(t.text, 24.f * ui, Color3B(255, 255, 255), 0);
        if (!l) continue;
        Size size = l->getContentSize();
        // Measured on one line first, so short texts get a narrow box. A text wider than 80
        // percent of the screen is wrapped and measured again, because its height has changed.
        if (size.width > w * 0.8f) {
            l->setDimensions(Size(w * 0.8f, 0));
            size = l->getContentSize();
        }
        const float bw = size.width + 48.f * ui, bh = size.height + 24.f * ui;
        const float by = t.toast ? toastY : noticeY - bh;
        addTo(root, roundedBox(cache, Rect((w - bw) / 2, by, bw, bh),
                               t.toast ? Color3B(40, 40, 40) : Color3B(30, 70, 140), 225));
        l->setPosition(Vec2(w / 2.f, by + bh / 2));
        root->addChild(l);
        if (t.toast) {
            toastY += bh + 10.f * ui;
        } else {
            noticeY -= bh + 10.f * ui;
        }
    }
}

// A new value drawn by buildBox or buildTexts must be added here too, or the old picture stays
// until something else changes. The \x1f separators keep title "ab" with message "c" apart from
// "a" with "bc".
std::string signatureOf(const DesktopHost::State& s, int w, int h, int pressed) {
    std::string sig = std::to_string(w) + "x" + std::to_string(h) + "|" + std::to_string(pressed);
    for (const auto& b : s.boxes) {
        sig += "|B" + b.box.title + "\x1f" + b.box.message + "\x1f" + b.typed;
        for (const auto& label : b.box.buttons)
            sig += "\x1f" + label;
    }
    for (const auto& t : s.timedTexts)
        sig += std::string("|") + (t.toast ? "T" : "N") + t.text;
    return sig;
}

}  // namespace

// Call it after the app's frame is drawn, since it paints over what is there. An invalid size
// draws nothing and leaves the cache alone.
void DesktopHost::drawOverlay(engine::Renderer& renderer, int pixelWidth, int pixelHeight) {
    State& s = *state_;
    if (pixelWidth <= 0 || pixelHeight <= 0) return;
    OverlayCache& cache = cacheOf(s);
    if (s.boxes.empty() && s.timedTexts.empty()) {
        cache.buttons.clear();
        return;
    }
    // pressed is part of the signature, so holding or releasing a button causes a rebuild with its
    // other colour.
    const std::string sig = signatureOf(s, pixelWidth, pixelHeight, cache.pressed);
    if (sig != cache.signature || !cache.root) {
        engine::PoolScope pool;
        cache.signature = sig;
        cache.buttons.clear();
        cache.root = engine::Node::create();
        if (!cache.root) return;
        cache.root->setContentSize(Size(float(pixelWidth), float(pixelHeight)));
        buildTexts(cache, cache.root.get(), s.timedTexts, pixelWidth, pixelHeight);
        // Only the top box is drawn: the ones under it wait their turn.
        if (!s.boxes.empty())
            buildBox(cache, cache.root.get(), s.boxes.back(), pixelWidth, pixelHeight);
    }
    // Over what the frame drew, without clearing it.
    const Size pixels{float(pixelWidth), float(pixelHeight)};
    // The flush has to come before the pop, so that queued drawing lands in the default
    // framebuffer and not in the target that was active before.
    renderer.pushRenderTarget(renderer.defaultFramebuffer(), pixels, pixels);
    cache.root->visit(renderer, engine::RenderState());
    renderer.flush();
    renderer.popRenderTarget();
}

// Phase 0 is a press, 1 a move and 2 a release; any other value cancels the press. While a box is
// open the result is true even for a touch beside the buttons, which marks the touch as used up.
bool DesktopHost::touch(int phase, float x, float y) {
    State& s = *state_;
    if (s.boxes.empty()) return false;
    OverlayCache& cache = cacheOf(s);
    int hit = -1;
    for (const auto& b : cache.buttons) {
        if (b.rect.containsPoint(Vec2(x, y))) hit = b.index;
    }
    switch (phase) {
        case 0:
            cache.pressed = hit;
            break;
        case 1:
            break;
        case 2: {
            // The held button is copied and cleared before answerBox runs, so the answer starts
            // with no button held. It counts only if press and release hit the same button.
            // Sliding off and back still counts, because moves change nothing.
            const int pressed = cache.pressed;
            cache.pressed = -1;
            if (pressed >= 0 && pressed == hit) answerBox(pressed, s.boxes.back().typed);
            break;
        }
        default:
            cache.pressed = -1;
            break;
    }
    return true;
}

bool DesktopHost::key(HostKey key) {
    State& s = *state_;
    if (s.boxes.empty()) return false;
    const int buttons = static_cast<int>(s.boxes.back().box.buttons.size());
    // A copy, so the text passed to answerBox does not depend on the box staying in the list while
    // it is answered.
    const std::string typed = s.boxes.back().typed;
    switch (key) {
        case HostKey::Enter:
            answerBox(0, typed);
            return true;
        case HostKey::Escape:
            // Escape picks the last button, so with a single button it does the same as Enter.
            answerBox(buttons > 0 ? buttons - 1 : 0, typed);
            return true;
        case HostKey::Backspace: {
            std::string& t = s.boxes.back().typed;
            // Drop one whole UTF-8 character.
            while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80)
                t.pop_back();
            // The loop has removed the trailing bytes of the form 10xxxxxx; this removes the lead
            // byte or a plain ASCII character. For the bytes C3 A9 the loop takes A9 and this line
            // C3.
            if (!t.empty()) t.pop_back();
            return true;
        }
        default: {
            // Relies on the digit keys being consecutive in HostKey: the key two after Digit1
            // gives index 2, the third button.
            const int index = static_cast<int>(key) - static_cast<int>(HostKey::Digit1);
            // A digit without a button of that number is still the box's: it is modal.
            if (index < buttons) answerBox(index, typed);
            return true;
        }
    }
}

// Translates character codes for the other overload. A digit may come as a character or as a plain
// number: '3' and 3 both end as the third button.
bool DesktopHost::key(int digitOrKey) {
    if (digitOrKey == '\r' || digitOrKey == '\n') return key(HostKey::Enter);
    if (digitOrKey == 27) return key(HostKey::Escape);
    if (digitOrKey == '\b' || digitOrKey == 127) return key(HostKey::Backspace);
    int digit = -1;
    if (digitOrKey >= '1' && digitOrKey <= '9') digit = digitOrKey - '1';
    if (digitOrKey >= 1 && digitOrKey <= 9) digit = digitOrKey - 1;
    // Other keys do nothing, but are still reported as used while a box is open.
    if (digit < 0) return !state_->boxes.empty();
    return key(static_cast<HostKey>(static_cast<int>(HostKey::Digit1) + digit));
}

// Only a box of type 1 takes the text; the others swallow it. The change shows in the next frame,
// because typed is part of the signature.
bool DesktopHost::typeText(const std::string& utf8) {
    State& s = *state_;
    if (s.boxes.empty()) return false;
    if (s.boxes.back().box.type == 1) s.boxes.back().typed += utf8;
    return true;
}

}  // namespace desktop_host
