// The texture cache: textures by the full path of their file (or a key for pictures without
// one), loaded synchronously or decoded on a worker thread and uploaded on the engine thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "engine/base/RefPtr.h"
#include "engine/image/Image.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

class TaskQueue;

class TextureCache {
public:
    // One cache for the process, created on first use and never destroyed.
    static TextureCache* getInstance();

    // The texture of a resource (a name found through FileUtils, or a path); cached by full
    // path, with the content scale of the resolution folder it came from. None (and a
    // "texture:" log line) when the file is missing or is not a picture.
    Texture2D* addImage(const std::string& name);
    // A texture of a picture that has no file, cached under `key`; it keeps a copy of the image
    // so it can be rebuilt after a context re-creation. An existing key answers its texture.
    Texture2D* addImage(const Image& image, const std::string& key, float contentScale = 1.f);
    // The cached texture of a name, path or key; none when it is not cached.
    Texture2D* getTextureForKey(const std::string& nameOrKey) const;

    // Called on the engine thread with the texture, or none when the file could not be read.
    using AsyncCallback = std::function<void(Texture2D* texture)>;
    // Decodes on the worker thread and uploads on the engine thread (through the director's
    // task queue, drained once per frame); a picture larger than kUploadBandBytes goes up a
    // band of rows per frame, so no frame copies all of it. Callbacks come in request order. The
    // target (may be none) is retained until then; when nothing but this load still holds it, the
    // target went away and the callback is dropped. Answers a ticket for cancelAsync.
    uint64_t addImageAsync(const std::string& name, Ref* target, AsyncCallback callback);
    void cancelAsync(uint64_t ticket);
    static constexpr size_t kUploadBandBytes = size_t(512) * 1024;
    void cancelAsyncForTarget(Ref* target);
    size_t pendingAsyncCount() const { return requests_.size(); }

    bool removeTexture(Texture2D* texture);
    bool removeTextureForKey(const std::string& nameOrKey);
    void removeAllTextures();
    // Drops the textures nothing but the cache holds; answers how many went.
    size_t removeUnusedTextures();
    // Rebuilds every cached texture from its file or kept image (after a context re-creation).
    void reloadAllTextures();
    size_t count() const { return textures_.size(); }
    // Bytes of every cached texture (its GL pixels and any image kept for reload): what the
    // cache keeps alive, which after a purge is what the screen on show uses.
    size_t totalBytes() const;

    // Where upload tasks go; none means the director's queue. For tests and tools.
    void setCompletionQueue(TaskQueue* queue) { completionQueue_ = queue; }
    // Blocks until the worker has decoded everything asked of it so far (tests and tools then
    // drain the completion queue).
    void waitForWorkerIdle();

private:
    TextureCache() = default;
    struct Request {
        uint64_t ticket = 0;
        std::string key;  // full path
        RefPtr<Ref> target;
        AsyncCallback callback;
        bool done = false;
        bool cancelled = false;
        bool reported = false;         // the failure was logged when it was asked for
        std::shared_ptr<Image> image;  // decoded picture; empty when decoding failed
        // A texture that was cached when asked for: held, so a purge before the answer cannot
        // turn it into a failure.
        RefPtr<Texture2D> cached;
        // A large picture going up a band per frame: the texture, the rows sent so far and the
        // context they were sent to.
        RefPtr<Texture2D> uploading;
        int rowsUploaded = 0;
        unsigned uploadGeneration = 0;
    };
    struct Job {
        uint64_t ticket = 0;
        std::string path;
        TaskQueue* queue =
            nullptr;  // chosen on the engine thread, so the worker reads no shared setting
    };

    std::string keyFor(const std::string& nameOrKey) const;
    Texture2D* textureFromImage(const std::string& key, const Image& image);
    void startWorker();
    void workerLoop();
    void decoded(uint64_t ticket, std::shared_ptr<Image> image);
    // Runs the finished requests at the front of the queue, in order; nextBand: called by the
    // task that sends the next band of the picture at the front.
    void deliver(bool nextBand = false);
    // Sends the next band of a large decoded picture; true when the request is ready to be
    // answered (everything sent, or nothing to send this way).
    bool uploadNextBand(Request& request);
    TaskQueue& completionQueue();

    std::map<std::string, RefPtr<Texture2D>> textures_;
    std::deque<Request> requests_;  // engine thread only
    uint64_t nextTicket_ = 1;
    TaskQueue* completionQueue_ = nullptr;

    // Worker side.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool workerStarted_ = false;  // engine thread only
};

}  // namespace engine
