// The cross-promotion gate: the shared puzzle with this screen's files and sound. Its effects
// keep playing when it closes, since the screen under it goes on with its own.
#include "Classes/moreapps/MoreAppsKidsLock.h"

namespace MoreApps {

MoreAppsKidsLock::MoreAppsKidsLock()
    : KidsLockBase(
          Files{kPopupFile, kWordPicture, kCommaPicture, kDigitPicture, kSound, kSound, true}) {}

MoreAppsKidsLock* MoreAppsKidsLock::create(const std::string& key,
                                           MoreAppsKidsLockResultListener* listener) {
    auto* popup = new MoreAppsKidsLock();
    popup->autorelease();
    return popup->initWithListener(key, listener) ? popup : nullptr;
}

bool MoreAppsKidsLock::initWithListener(const std::string& key,
                                        MoreAppsKidsLockResultListener* newListener) {
    listener = newListener;
    return initWithKey(key);
}

void MoreAppsKidsLock::report(bool success, bool cancelled) {
    if (listener) listener->onMoreAppsKidsLockResult(getKey(), success, cancelled);
}

}  // namespace MoreApps
