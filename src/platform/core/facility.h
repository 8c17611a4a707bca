#pragma once
// Facility: an engine service that takes part in the frame (physics, input, drawing,
// networking, animation, sound). The World calls each facility at its fixed places in
// the frame; a facility never runs behaviour hooks itself except through World::guard.
namespace engine {

class World;
class Component;
class SceneObject;

class Facility {
 public:
  virtual ~Facility() = default;
  // Lower runs first where several facilities share a place in the frame.
  virtual int order() const { return 0; }

  virtual void beginFrame(World&) {}                 // before step 1: sample input
  virtual void dispatchNetwork(World&) {}            // step 1
  virtual void stepPhysics(World&, float /*step*/) {}  // step 3, after the behaviours' physicsStep()
  virtual void pointerEvents(World&) {}              // step 4
  virtual void afterLateFrame(World&) {}             // after step 7: animation, sound
  virtual void draw(World&) {}                       // step 8
  virtual void endFrame(World&) {}                   // after step 9

  // A component became live (its object was adopted by the world) or is about to go.
  virtual void componentAdded(Component&) {}
  virtual void componentRemoved(Component&) {}
  // An object's active-in-hierarchy state changed.
  virtual void activeChanged(SceneObject&) {}
  // A live object moved under another parent (or to the scene's top).
  virtual void parentChanged(SceneObject&) {}
  virtual void sceneLoadStarted(World&) {}
  virtual void sceneLoaded(World&) {}
};

}  // namespace engine
