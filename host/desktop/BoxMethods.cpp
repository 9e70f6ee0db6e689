// MoxGameMsgBox and HostClientProxy on the desktop: boxes held open until a person or a script
// answers, toasts, and every host message of the app with what the Android host would do.
#include "Classes/bridge/HostEntryPoints.h"
#include "engine/base/Log.h"
#include "host/desktop/HostState.h"

#include <cctype>
#include <cstdlib>

namespace desktop_host {

using bridge::HostValue;

namespace {

constexpr const char* kProxy = "HostClientProxy";
// The hosted edition packs a box into one text with this separator.
constexpr const char* kOrbeoSeparator = "_!@#$_";

// Host messages are matched in lower case, so "Toast" and "TOAST" reach the same branch.
std::string lower(std::string text) {
    // The cast to unsigned char is needed because tolower has undefined behaviour for negative
    // values, which a plain char can hold for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Answers one part more than there are separators, so the list is never empty and parts[0] exists
// even for an empty text. For "7_!@#$_Hi" the first find gives 1, the part is "7", the search goes
// on at 1 + 6 = 7, and the rest "Hi" becomes the last part. Two separators in a row give an empty
// part, which keeps the later ones in their places.
std::vector<std::string> splitPacked(const std::string& data) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = data.find(kOrbeoSeparator, from);
        parts.push_back(data.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + std::char_traits<char>::length(kOrbeoSeparator);
    }
    return parts;
}

// Builds the box from the arguments title, message, sequence id and user id, plus the buttons
// gathered by earlier addBtn calls. Type 1 is the input box, whose answer also carries the typed
// text; any other type answers with the button alone.
void showAppBox(DesktopHost::State& s, const bridge::HostArgs& a, int type) {
    ShownBox box;
    box.owner = ShownBox::Owner::App;
    box.type = type;
    box.title = a[0].text();
    box.message = a[1].text();
    box.sequenceId = a[2].asInt();
    box.userId = a[3].asInt();
    // The swap takes the gathered buttons and empties the pending list in one step, so the next
    // box does not inherit them even if the app skips reset.
    box.buttons.swap(s.pendingButtons);
    // A box without buttons could never be closed: the host gives it one.
    if (box.buttons.empty()) box.buttons.push_back("OK");
    // Copied out because the box is moved into showBox; the answer has to carry this id so the app
    // can tell which box it belongs to.
    const int32_t seq = box.sequenceId;
    DesktopHost::State* state = &s;
    s.showBox(std::move(box), [state, seq, type](int button, const std::string& typed) {
        // The value list describes the call and the closure makes it, so both must hold the same
        // values in the same order.
        if (type == 1) {
            state->queueCallback(
                "MoxGameMsgBox", "onMoxGameMsgInputBoxResult",
                {HostValue::ofInt(seq), HostValue::ofInt(button), HostValue::ofText(typed)},
                [seq, button, typed] {
                    bridge::entry::MoxGameMsgBox_onMoxGameMsgInputBoxResult(seq, button, typed);
                });
        } else {
            state->queueCallback(
                "MoxGameMsgBox", "onMoxGameMsgBoxResult",
                {HostValue::ofInt(seq), HostValue::ofInt(button)},
                [seq, button] { bridge::entry::MoxGameMsgBox_onMoxGameMsgBoxResult(seq, button); });
        }
    });
}

// "userId_!@#$_title_!@#$_message_!@#$_button[_!@#$_button]", answered with
// "userId_!@#$_buttonIndex".
void showOrbeoBox(DesktopHost::State& s, const std::string& data) {
    // "7_!@#$_Quit_!@#$_Sure?_!@#$_Yes_!@#$_No" becomes user 7, title "Quit", message "Sure?" and
    // the buttons "Yes" and "No". Choosing "No" is button 1 and sends back "7_!@#$_1".
    const std::vector<std::string> parts = splitPacked(data);
    ShownBox box;
    box.owner = ShownBox::Owner::Orbeo;
    box.userId = std::atoi(parts[0].c_str());
    if (parts.size() > 1) box.title = parts[1];
    if (parts.size() > 2) box.message = parts[2];
    for (size_t i = 3; i < parts.size(); ++i)
        box.buttons.push_back(parts[i]);
    // Fewer than four parts means no button was packed. The box is still shown with whatever parts
    // there are, so the app gets its answer.
    if (parts.size() < 4) {
        ENGINE_LOGW(kProxy, "msgboxfororbeo: \"%s\" is not a packed box; shown with one button",
                    data.c_str());
    }
    if (box.buttons.empty()) box.buttons.push_back("OK");
    // The answer repeats the id as the text that came in, not the number made by atoi, so an id
    // such as "007" goes back unchanged.
    const std::string userId = parts[0];
    DesktopHost::State* state = &s;
    s.showBox(std::move(box), [state, userId](int button, const std::string&) {
        state->sendMessage("msgboxfororbeoresult",
                           userId + kOrbeoSeparator + std::to_string(button));
    });
}

void showLicenses(DesktopHost::State& s) {
    ShownBox box;
    box.owner = ShownBox::Owner::Host;
    box.title = "Open-source licences";
    box.message =
        "This program uses: SDL2 and SDL2_mixer (zlib licence), JsonCpp (MIT), Expat (MIT), "
        "libpng (libpng licence), libjpeg-turbo (IJG / BSD), FreeType (FreeType licence), "
        "Mesa EGL and OpenGL ES (MIT), zlib (zlib licence), DejaVu fonts (free licence).";
    box.buttons = {"Close"};
    // No handler is given, since nothing in the app waits for this box to close.
    s.showBox(std::move(box), nullptr);
}

void onMessageFromClient(DesktopHost::State& s, const std::string& name, const std::string& data) {
    // Recorded before the name is looked at, in its original spelling, so unknown messages are
    // kept too.
    s.messages.push_back({s.now(), name, data});
    const std::string key = lower(name);
    if (key == "toast") {
        s.showText(data, true);
    } else if (key == "check_permission") {
        // Only the kind is filled in, as there is no engine request behind this question;
        // answerQuestion sees the kind and replies with a host message instead of a request id.
        PendingQuestion q;
        q.what.what = "check_permission";
        askQuestion(s, q);
    } else if (key == "initstats") {
        s.showText("Statistics started", false);
    } else if (key == "copydeviceid") {
        s.clipboard = s.deviceId;
        if (s.clipboardHandler) s.clipboardHandler(s.deviceId);
        s.showText("Device id copied: " + s.deviceId, false);
    } else if (key == "opensource_license") {
        showLicenses(s);
    } else if (key == "noti_exit") {
        s.showText("The app says it is leaving", false);
    } else if (key == "msgboxfororbeo") {
        showOrbeoBox(s, data);
    } else if (key == "sendlogtoxiaomi" || key == "vantel_movie_play_error") {
        ENGINE_LOGI(kProxy, "%s recorded: %s", name.c_str(), data.c_str());
    } else {
        ENGINE_LOGW(kProxy, "unknown host message \"%s\" (data \"%s\") recorded", name.c_str(),
                    data.c_str());
    }
}

}  // namespace

void askQuestion(DesktopHost::State& s, PendingQuestion q) {
    // A kind of its own ("camera", "storage") is answered by its own mode.
    const auto kind = s.config.permissionKinds.find(q.what.what);
    // An entry for the kind decides alone, even when it says Ask: with a general mode that grants
    // and "camera" set to Ask, the camera question still opens a box. The general mode counts only
    // for kinds without an entry.
    if (kind != s.config.permissionKinds.end()) {
        if (kind->second != PermissionMode::Ask) {
            answerQuestion(s, q, kind->second == PermissionMode::Grant);
            return;
        }
    } else if (s.config.permissionMode != PermissionMode::Ask) {
        answerQuestion(s, q, s.config.grantPermissions);
        return;
    }
    // The serial ties the waiting question to its box, so that either can be found from the other.
    // Questions answered by the configuration return above and never get one here.
    q.serial = ++s.lastQuestion;
    s.questions.push_back(q);
    ShownBox box;
    box.owner = ShownBox::Owner::Host;
    box.title = "Permission";
    box.message = q.what.what == "check_permission"
                      ? "Allow Numbaroo to use the camera and to save photos?"
                  : q.what.what == "storage" ? "Allow Numbaroo to save photos?"
                                             : "Allow Numbaroo to use the " + q.what.what + "?";
    box.buttons = {"Allow", "Deny"};
    DesktopHost::State* state = &s;
    const int serial = q.serial;
    s.showBox(std::move(box), [state, serial](int button, const std::string&) {
        // Looked up by serial rather than by a kept position, because other questions may have
        // come or gone while the box was open. If the question is no longer in the list, the click
        // does nothing.
        for (auto it = state->questions.begin(); it != state->questions.end(); ++it) {
            if (it->serial != serial) continue;
            // Copied before the erase, which destroys the element the iterator points at.
            const PendingQuestion asked = *it;
            state->questions.erase(it);
            answerQuestion(*state, asked, button == 0);
            return;
        }
    });
    // Relies on showBox having put the new box at the end of the list; answerQuestion finds the
    // box through this number.
    s.boxes.back().question = serial;
}

// Delivers an answer, whether it comes from the configuration or from a box. It leaves the list of
// questions alone, so a caller answering a listed question removes it there, as the box handler
// does.
void answerQuestion(DesktopHost::State& s, const PendingQuestion& q, bool granted) {
    // A serial of 0 means no box was opened for the question. Otherwise a box that is still open
    // is erased without running its handler, so the question is not answered a second time.
    if (q.serial != 0) {
        for (size_t i = 0; i < s.boxes.size(); ++i) {
            if (s.boxes[i].question == q.serial) {
                s.boxes.erase(s.boxes.begin() + static_cast<std::ptrdiff_t>(i));
                s.syncBoxes();
                break;
            }
        }
    }
    // This kind came in as a host message and is answered by one, with the configured text for yes
    // or no. The other kinds answer the engine's request by its id.
    if (q.what.what == "check_permission") {
        s.sendMessage("check_permission",
                      granted ? s.config.permissionAnswer : s.config.permissionDeniedAnswer);
        return;
    }
    const int32_t id = q.request.requestId;
    s.queueCallback("Permissions", "answer", {HostValue::ofInt(id), HostValue::ofBool(granted)},
                    [id, granted] { engine::Permissions::getInstance()->answer(id, granted); });
}

// The app builds a box over several calls: reset, one addBtn for each button in display order,
// then one of the two show calls, which uses the buttons up.
void addMsgBoxMethods(MethodTable& t) {
    t["MoxGameMsgBox.reset"] = [](DesktopHost::State& s, const bridge::HostArgs&) {
        s.pendingButtons.clear();
        return HostValue::none();
    };
    t["MoxGameMsgBox.addBtn"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        s.pendingButtons.push_back(a[0].text());
        return HostValue::none();
    };
    t["MoxGameMsgBox.showMsgBox"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        showAppBox(s, a, 0);
        return HostValue::none();
    };
    t["MoxGameMsgBox.showMsgInputBox"] = [](DesktopHost::State& s, const bridge::HostArgs& a) {
        showAppBox(s, a, 1);
        return HostValue::none();
    };
}

void addClientProxyMethods(MethodTable& t) {
    t["HostClientProxy.onMessageFromClient"] = [](DesktopHost::State& s,
                                                  const bridge::HostArgs& a) {
        onMessageFromClient(s, a[0].text(), a[1].text());
        return HostValue::none();
    };
}

namespace {

// Turns the engine's permission requests into the same questions that host messages raise. It
// keeps a reference to the state, which must outlive it.
class HostPermissionBackend : public engine::PermissionBackend {
public:
    explicit HostPermissionBackend(DesktopHost::State& state) : state_(state) {}
    void requestPermission(const engine::PermissionRequest& request) override {
        PendingQuestion q;
        q.request = request;
        q.what.requestId = request.requestId;
        q.what.what = request.kind == engine::PermissionKind::Camera ? "camera" : "storage";
        // Recorded before asking, because askQuestion may queue the answer at once and the record
        // should show the call first.
        state_.record("call", "Permissions", "requestPermission",
                      {HostValue::ofInt(request.requestId), HostValue::ofText(q.what.what),
                       HostValue::ofBool(request.option)},
                      HostValue::none());
        askQuestion(state_, q);
    }

private:
    DesktopHost::State& state_;
};

}  // namespace

std::unique_ptr<engine::PermissionBackend> makePermissionBackend(DesktopHost::State& state) {
    return std::make_unique<HostPermissionBackend>(state);
}

}  // namespace desktop_host
