// Reads scene files (JSON node trees with timelines, named ".ccbi") into node trees. One reader
// per file: it makes the nodes through the loader registry, asks the owner to take member
// variables and resolve selectors and callbacks, and leaves the file's timeline manager as the
// root's user object. Format: docs/scene-format.md.
#pragma once

#include <string>

#include "engine/image/FileIO.h"
#include "engine/math/Geometry.h"

namespace engine {

class Node;
class Ref;
class SceneLoaderRegistry;

// Limits that keep hostile or broken files from exhausting the stack.
constexpr int kSceneJsonStackLimit = 200;  // JSON nesting (a node level takes two)
constexpr int kSceneMaxEmbedDepth = 8;     // files inside files
constexpr size_t kSceneMaxFileBytes = kMaxSceneFileBytes;

class SceneReader {
public:
    // Reads with the shared registry (or the one given, which must outlive the reader).
    explicit SceneReader(SceneLoaderRegistry* registry = nullptr);

    // The file's root (autoreleased), or none with a log line naming the file when the file is
    // missing, not JSON, of the wrong shape or its root cannot be made. Relative lengths of the
    // root refer to `ownerSize`. `owner` may be none.
    Node* read(const std::string& path, Ref* owner, const Size& ownerSize);
    // The same from text already in memory; `fileName` names it in log lines and resolves
    // nothing (embedded files are still looked up through the file utilities).
    Node* readFromText(const std::string& text, const std::string& fileName, Ref* owner,
                       const Size& ownerSize);

    // One call: a reader on the shared registry, made and dropped for this file.
    static Node* readFile(const std::string& path, Ref* owner, const Size& ownerSize);
    // Against the director's window size.
    static Node* readFile(const std::string& path, Ref* owner = nullptr);

private:
    SceneLoaderRegistry* registry_;
};

}  // namespace engine
