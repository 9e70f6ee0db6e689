// The host's own layer over the app: open boxes (modal), toasts and notices, drawn after the
// app's frame, and the keys and touches that answer a box.
#include "engine/base/Log.h"
#include "host/desktop/HostState.h"

namespace desktop_host {

bool DesktopHost::key(HostKey key) {
    State& s = *state_;
    if (s.boxes.empty()) return false;
    const int buttons = static_cast<int>(s.boxes.back().box.buttons.size());
    const std::string typed = s.boxes.back().typed;
    switch (key) {
        case HostKey::Enter:
            answerBox(0, typed);
            return true;
        case HostKey::Escape:
            answerBox(buttons > 0 ? buttons - 1 : 0, typed);
            return true;
        default: {
            const int index = static_cast<int>(key) - static_cast<int>(HostKey::Digit1);
            // A digit without a button of that number is still the box's: it is modal.
            if (index < buttons) answerBox(index, typed);
            return true;
        }
    }
}

bool DesktopHost::key(int digitOrKey) {
    if (digitOrKey == '\r' || digitOrKey == '\n') return key(HostKey::Enter);
    if (digitOrKey == 27) return key(HostKey::Escape);
    int digit = -1;
    if (digitOrKey >= '1' && digitOrKey <= '9') digit = digitOrKey - '1';
    if (digitOrKey >= 1 && digitOrKey <= 9) digit = digitOrKey - 1;
    if (digit < 0) return !state_->boxes.empty();
    return key(static_cast<HostKey>(static_cast<int>(HostKey::Digit1) + digit));
}

bool DesktopHost::touch(int phase, float x, float y) {
    (void)phase;
    (void)x;
    (void)y;
    return !state_->boxes.empty();
}

void DesktopHost::drawOverlay(engine::Renderer& renderer, int pixelWidth, int pixelHeight) {
    (void)renderer;
    (void)pixelWidth;
    (void)pixelHeight;
}

}  // namespace desktop_host
