// The cross-promotion screen's parental gate: the main gate's puzzle with the screen's own
// files and one button sound, and its number words spaced with the commas set low.
#pragma once

#include <string>

#include "Classes/menu/PopupKidsLock.h"

namespace MoreApps {

class MoreAppsKidsLockResultListener {
public:
    virtual ~MoreAppsKidsLockResultListener() = default;
    virtual void onMoreAppsKidsLockResult(std::string key, bool success, bool cancelled) = 0;
};

class MoreAppsKidsLock : public KidsLockBase {
public:
    static constexpr const char* kPopupFile = "reszorbimoreapps/kidslock/kidslock_popup.ccbi";
    static constexpr const char* kWordPicture = "reszorbimoreapps/kidslock/kidslock_wordnum_%d.png";
    static constexpr const char* kCommaPicture =
        "reszorbimoreapps/kidslock/kidslock_wordnum_comma.png";
    static constexpr const char* kDigitPicture = "reszorbimoreapps/kidslock/kidslock_num_%d.png";
    static constexpr const char* kSound = "reszorbimoreapps/button.mp3";

    static MoreAppsKidsLock* create(const std::string& key,
                                    MoreAppsKidsLockResultListener* listener);
    MoreAppsKidsLock();
    const char* getClassName() const override { return "MoreAppsKidsLock"; }
    virtual bool initWithListener(const std::string& key, MoreAppsKidsLockResultListener* listener);

protected:
    void report(bool success, bool cancelled) override;

private:
    MoreAppsKidsLockResultListener* listener = nullptr;
};

}  // namespace MoreApps
