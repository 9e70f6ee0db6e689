// The desktop host's MoviePlayerProxy service: its host methods, its per-frame update and the
// video layer drawn under the app's scene.
#pragma once

#include "host/desktop/HostState.h"

namespace desktop_host {

void addVideoPlayerMethods(MethodTable& table);
// Once per frame before the queued callbacks go out: the reports of this frame go with them.
void updateVideoPlayer(DesktopHost::State& state);
// The director's underlay: the current frame of the movie, if one plays.
void drawVideoLayer(DesktopHost::State& state, engine::Renderer& renderer);

}  // namespace desktop_host
