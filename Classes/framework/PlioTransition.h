// The two cross-fades between screens: both scenes are drawn once into pictures and the
// outgoing picture fades out over the incoming one. PlioTransition_CrossFade also empties the
// unused sprite frames and textures before it draws the incoming scene, so the outgoing
// screen's images are gone before the new ones are made.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/director/Transition.h"

namespace engine {
class RenderTexture;
class Sprite;
}  // namespace engine

class PlioTransitionCrossFade : public engine::TransitionScene {
public:
    // The integer tag of the layer that holds the two pictures.
    static constexpr int kPictureLayerTag = static_cast<int>(0xFADEFADEu);

    static PlioTransitionCrossFade* create(float duration, engine::Scene* incoming);
    PlioTransitionCrossFade() = default;
    ~PlioTransitionCrossFade() override;
    const char* getClassName() const override { return "PlioTransitionCrossFade"; }

    void onEnter() override;
    void onExit() override;
    // Only the pictures are seen: the scenes themselves are not drawn.
    void visit(engine::Renderer& renderer, const engine::RenderState& parentState) override;
    void draw(engine::Renderer& renderer, const engine::RenderState& state) override;

    // The pictures while the transition runs (none when no target could be made).
    engine::Sprite* getOutPicture() const { return outPicture_.get(); }
    engine::Sprite* getInPicture() const { return inPicture_.get(); }

protected:
    // Whether unused sprite frames and textures are dropped before the incoming picture.
    virtual bool purgesCaches() const { return false; }
    // Whether the pictures are filtered linearly.
    virtual bool smoothsPictures() const { return false; }

private:
    engine::RefPtr<engine::RenderTexture> outTarget_;
    engine::RefPtr<engine::RenderTexture> inTarget_;
    engine::RefPtr<engine::Sprite> outPicture_;
    engine::RefPtr<engine::Sprite> inPicture_;
};

class PlioTransition_CrossFade : public PlioTransitionCrossFade {
public:
    static PlioTransition_CrossFade* create(float duration, engine::Scene* incoming);
    PlioTransition_CrossFade() = default;
    const char* getClassName() const override { return "PlioTransition_CrossFade"; }

protected:
    bool purgesCaches() const override { return true; }
    bool smoothsPictures() const override { return true; }
};
