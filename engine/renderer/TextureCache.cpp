// Synchronous and asynchronous texture loading, purging and reloading.
#include "engine/renderer/TextureCache.h"

#include "engine/base/Log.h"
#include "engine/base/TaskQueue.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace engine {

namespace {
// The decoding worker's nice value (Linux and Android give each thread its own).
constexpr int kWorkerNice = 10;
}  // namespace

TextureCache* TextureCache::getInstance() {
    // Never destroyed: the worker may still wait on its condition at exit.
    static TextureCache* instance = new TextureCache();
    return instance;
}

// Turns a name into the key its texture is stored under. A key already in the cache is returned as
// it stands, which covers pictures added under a key that is no file; otherwise an existing file
// gives its full path.
std::string TextureCache::keyFor(const std::string& nameOrKey) const {
    if (nameOrKey.empty() || textures_.count(nameOrKey)) return nameOrKey;
    // A key that is no file is simply not cached: asking is not a failure worth a log line.
    FileUtils* files = FileUtils::getInstance();
    if (!files->isFileExist(nameOrKey)) return nameOrKey;
    const std::string full = files->fullPathForFilename(nameOrKey);
    return full.empty() ? nameOrKey : full;
}

Texture2D* TextureCache::textureFromImage(const std::string& key, const Image& image) {
    const float scale = FileUtils::getInstance()->scaleFactorForPath(key);
    RefPtr<Texture2D> texture = Texture2D::createWithImage(image, scale);
    if (!texture) return nullptr;
    // The key is the full path of the file here, so reload() can decode it again without keeping
    // the pixels in memory.
    texture->setSourcePath(key);
    textures_[key] = texture;
    return texture.get();
}

Texture2D* TextureCache::addImage(const std::string& name) {
    if (name.empty()) {
        ENGINE_LOGE("texture", "addImage with an empty name");
        return nullptr;
    }
    // The name is tried as a key before any file lookup. The second search, by full path, makes
    // different names for one file share a single texture.
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second.get();
    const std::string full = FileUtils::getInstance()->fullPathForFilename(name);
    if (full.empty()) {
        ENGINE_LOGE("texture", "no file for %s", name.c_str());
        return nullptr;
    }
    it = textures_.find(full);
    if (it != textures_.end()) return it->second.get();
    Image image;
    if (!image.loadFile(full)) {
        ENGINE_LOGE("texture", "cannot decode %s", full.c_str());
        return nullptr;
    }
    return textureFromImage(full, image);
}

Texture2D* TextureCache::addImage(const Image& image, const std::string& key, float contentScale) {
    // A key in use wins: its texture is returned and the new image and scale are ignored.
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second.get();
    if (key.empty()) {
        ENGINE_LOGE("texture", "addImage with an empty key");
        return nullptr;
    }
    RefPtr<Texture2D> texture = Texture2D::createWithImage(image, contentScale);
    if (!texture) return nullptr;
    // There is no file to go back to, so the pixels are kept for reload() and count in byteSize().
    texture->keepSourceImage(image);
    textures_[key] = texture;
    return texture.get();
}

Texture2D* TextureCache::getTextureForKey(const std::string& nameOrKey) const {
    auto it = textures_.find(keyFor(nameOrKey));
    return it == textures_.end() ? nullptr : it->second.get();
}

// ---- Asynchronous loading --------------------------------------------------------------------

TaskQueue& TextureCache::completionQueue() {
    return completionQueue_ ? *completionQueue_ : Director::getInstance()->getTaskQueue();
}

// Queues a request and returns its ticket at once. requests_ is read and changed without the
// mutex, so this belongs on the thread that runs the completion queue; only jobs_ and busy_ are
// shared with the worker under the lock.
uint64_t TextureCache::addImageAsync(const std::string& name, Ref* target, AsyncCallback callback) {
    Request request;
    request.ticket = nextTicket_++;
    request.target = target;
    request.callback = std::move(callback);
    const std::string full =
        name.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(name);
    request.key = full.empty() ? name : full;
    const bool cached = textures_.count(request.key) > 0;
    const bool missing = full.empty() && !cached;
    if (missing) ENGINE_LOGE("texture", "no file for %s", name.c_str());
    const uint64_t ticket = request.ticket;
    if (cached || missing) {
        // Nothing to decode; still answered from the queue so every callback comes later and
        // in order.
        request.done = true;
        // The failure was logged above, and this flag stops deliver() from logging it again.
        request.reported = missing;
        // Holds a reference, so the texture survives a purge of the cache before the answer is
        // delivered.
        if (cached) request.cached = textures_[request.key];
        requests_.push_back(std::move(request));
        completionQueue().post([this] { deliver(); });
        return ticket;
    }
    requests_.push_back(std::move(request));
    startWorker();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The queue is chosen here and travels with the job, so the worker never has to look it up
        // itself.
        jobs_.push_back({ticket, full, &completionQueue()});
    }
    wake_.notify_one();
    return ticket;
}

void TextureCache::cancelAsync(uint64_t ticket) {
    // Cancelling only silences the callback. The picture is still decoded and cached, and the
    // request keeps its place in the order.
    for (Request& r : requests_)
        if (r.ticket == ticket) r.cancelled = true;
}

void TextureCache::cancelAsyncForTarget(Ref* target) {
    if (!target) return;
    for (Request& r : requests_)
        if (r.target.get() == target) r.cancelled = true;
}

void TextureCache::startWorker() {
    if (workerStarted_) return;
    workerStarted_ = true;
    // Detached: the cache lives for the process, so the worker never outlives what it uses.
    std::thread([this] { workerLoop(); }).detach();
}

void TextureCache::workerLoop() {
    // Below the engine's threads: a decode yields to the frames being drawn.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kWorkerNice);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // busy_ is cleared under the lock and only after the previous job's result was posted,
            // so a waiter that sees the worker idle knows every result is already in its queue.
            busy_ = false;
            idle_.notify_all();
            // The predicate covers jobs queued before the wait began as well as spurious wake-ups.
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
            // Set under the same lock as the pop; otherwise waitForWorkerIdle() could see an empty
            // queue while a job was still being decoded.
            busy_ = true;
        }
        auto image = std::make_shared<Image>();
        // A failed decode is posted as a null image, so the request is still marked done and does
        // not block those behind it.
        if (!image->loadFile(job.path)) image.reset();
        const uint64_t ticket = job.ticket;
        job.queue->post([this, ticket, image] { decoded(ticket, image); });
    }
}

// Waits for decoding only. The results have been posted by then, but the callbacks come when the
// completion queue runs.
void TextureCache::waitForWorkerIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

// Marks the request done and lets deliver() work from the front. If ticket 2 is decoded before
// ticket 1, it stays queued until 1 has been answered.
void TextureCache::decoded(uint64_t ticket, std::shared_ptr<Image> image) {
    for (Request& r : requests_) {
        if (r.ticket == ticket) {
            r.done = true;
            r.image = std::move(image);
            break;
        }
    }
    deliver();
}

// Returns true when no further band is needed, which includes the cases where nothing was sent in
// bands: deliver() then picks the source of the texture. False means that rows remain.
bool TextureCache::uploadNextBand(Request& r) {
    if (r.cached || !r.image || r.image->empty() || textures_.count(r.key)) return true;
    const Image& image = *r.image;
    // A band of 1,000,000 bytes and a stride of 4,000 would give 250 rows, so 600 rows would go up
    // as 250, 250 and 100. At least one row is sent even when a row is larger than a band, so the
    // upload always advances.
    const int bandRows = std::max(1, int(kUploadBandBytes / std::max<size_t>(image.stride(), 1)));
    if (image.height() <= bandRows) return true;
    if (!r.uploading || r.uploadGeneration != GLCaps::contextGeneration()) {
        // First band, or the context was re-created under the rows sent so far.
        r.uploading = Texture2D::createEmpty(image.width(), image.height(),
                                             FileUtils::getInstance()->scaleFactorForPath(r.key));
        r.rowsUploaded = 0;
        r.uploadGeneration = GLCaps::contextGeneration();
        // With no texture to fill, deliver() falls back to a single upload of the whole image.
        if (!r.uploading) return true;
    }
    const int count = std::min(bandRows, image.height() - r.rowsUploaded);
    if (!r.uploading->uploadRows(r.rowsUploaded, count,
                                 image.data().data() + size_t(r.rowsUploaded) * image.stride())) {
        // Answered the usual way: one upload of the whole picture.
        r.uploading = nullptr;
        return true;
    }
    r.rowsUploaded += count;
    return r.rowsUploaded >= image.height();
}

// Answers finished requests from the front and stops at the first one not done, which keeps
// callbacks in request order. nextBand is true only in the task posted for the following band.
void TextureCache::deliver(bool nextBand) {
    while (!requests_.empty() && requests_.front().done) {
        // A picture going up in bands sends one band per frame, from its own task.
        if (requests_.front().uploading && !nextBand) return;
        nextBand = false;
        if (!uploadNextBand(requests_.front())) {
            // The next band goes in the next frame; the answers after this one wait for it.
            completionQueue().post([this] { deliver(true); });
            return;
        }
        // Taken off the queue before the callback runs, so a callback may add or cancel requests
        // without disturbing this one.
        Request r = std::move(requests_.front());
        requests_.pop_front();
        Texture2D* texture = nullptr;
        auto it = textures_.find(r.key);
        // A texture cached under this key in the meantime wins over the new pixels, so one key
        // does not end up with two textures in use.
        if (it != textures_.end()) {
            texture = it->second.get();
        } else if (r.cached) {
            // Purged meanwhile: cached again, as a load of the file would have done.
            textures_[r.key] = r.cached;
            texture = r.cached.get();
        } else if (r.uploading) {
            // A picture sent in bands enters the cache only now, when all its rows are in, so no
            // lookup finds it half filled.
            r.uploading->setSourcePath(r.key);
            textures_[r.key] = r.uploading;
            texture = r.uploading.get();
        } else if (r.image && !r.image->empty()) {
            texture = textureFromImage(r.key, *r.image);
        } else if (!r.reported) {
            ENGINE_LOGE("texture", "cannot load %s", r.key.c_str());
        }
        // Only this request still holding the target means its owner let it go.
        const bool targetGone = r.target && r.target->referenceCount() <= 1;
        if (r.cancelled || targetGone || !r.callback) continue;
        // Keeps the texture alive through the callback even if that removes it from the cache.
        // After a failed load the callback receives null.
        RefPtr<Texture2D> keep(texture);
        r.callback(texture);
    }
}

// ---- Removal and reload ----------------------------------------------------------------------

bool TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return false;
    // The map is ordered by key, so finding a texture takes a walk over its entries. Erasing drops
    // only the cache's reference; other holders keep the texture.
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second.get() == texture) {
            textures_.erase(it);
            return true;
        }
    }
    return false;
}

bool TextureCache::removeTextureForKey(const std::string& nameOrKey) {
    return textures_.erase(keyFor(nameOrKey)) > 0;
}

void TextureCache::removeAllTextures() {
    textures_.clear();
}

size_t TextureCache::removeUnusedTextures() {
    size_t removed = 0;
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 is the cache's own reference. A texture that a pending request holds counts
        // at least 2 and stays.
        if (it->second->referenceCount() == 1) {
            it = textures_.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    if (removed) ENGINE_LOGD("texture", "removed %zu unused texture(s)", removed);
    return removed;
}

size_t TextureCache::totalBytes() const {
    size_t bytes = 0;
    // A 1024 x 1024 texture adds 4,194,304 bytes, plus its kept image if it has one. Pictures
    // still going up in bands are not in the map and do not count.
    for (const auto& entry : textures_)
        bytes += entry.second->byteSize();
    return bytes;
}

void TextureCache::reloadAllTextures() {
    for (auto& entry : textures_) {
        // A failure is logged and the entry stays cached, so the remaining textures are still
        // reloaded.
        if (!entry.second->reload()) {
            ENGINE_LOGW("texture", "cannot reload %s", entry.first.c_str());
        }
    }
}

}  // namespace engine
