// Loaders of the drawing nodes: sprites, colour layers, nine-slice sprites, labels and menus.
#include "engine/scene/StandardLoaders.h"

namespace engine {

void registerDrawingLoaders(SceneLoaderRegistry& registry) {
    (void)registry;
}

}  // namespace engine
