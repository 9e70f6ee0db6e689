// Sharing an image through the host, and the handler that hears the share's result.
// The handler stays set after the share; it clears itself when destroyed.
#pragma once

#include <cstdint>
#include <string>

#include "Classes/bridge/HostText.h"

class ShareHelperHandler {
public:
    // Clears the share helper's handler slot if it still points here: the slot stays set after
    // a share, so a result arriving after the scene is gone must not reach it.
    virtual ~ShareHelperHandler();

    virtual void onShareImageResult(int32_t result) = 0;
};

class ShareHelper {
public:
    static ShareHelper* sharedInstance();

    bool checkShareTarget(int32_t target);
    // Stores the handler, then asks the host to share. A null path or text is sent as empty.
    void shareImage(int32_t target, const bridge::TextArg& imagePath, const bridge::TextArg& text,
                    ShareHelperHandler* handler);

    ShareHelperHandler* getHandler() const { return m_handler; }
    // Clears the slot if it holds the handler.
    void removeHandler(ShareHelperHandler* handler);

    // The host's result; without a handler it does nothing.
    void deliverShareImageResult(int32_t result);

private:
    ShareHelper() = default;

    ShareHelperHandler* m_handler = nullptr;
};
