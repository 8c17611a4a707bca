#pragma once
// NetworkView: an object's identity on every phone of a room.
//
// A view placed in a scene file has its viewID there (1..999), the same on every
// phone, and belongs to the room master. A spawned view gets its id from the spawning
// phone, which owns it. Remote calls go to the same object on every phone, to methods
// registered with t.rpc(...); the observed components carry the object's state stream:
// written on the owning phone at the serialization rate, read on the others.
//
//   view->call("RPC_Hit", net::Target::All, damage);
//
//   class PlayerController : public Behaviour, public net::StreamObserver {
//     void writeState(net::StateStream& s) override { s.write(transform().position()); }
//     void readState(net::StateStream& s) override { s.read(targetPosition); }
//   };
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/component.h"
#include "core/ref.h"
#include "net/network.h"
#include "reflect/codec.h"

namespace engine::net {

// One update of an object's state: a list of values. The owner writes, the others read
// the same values in the same order.
class StateStream {
 public:
  StateStream() : values_(Value::array()) {}
  explicit StateStream(Value values) : values_(std::move(values)), writing_(false) {}

  bool isWriting() const { return writing_; }
  bool isReading() const { return !writing_; }

  // Any type with a field codec: numbers, bools, strings, Vec2, Vec3 ([x, y, z] of
  // 32-bit floats), Color, lists, records.
  template <class T>
  void write(const T& v) {
    if (writing_) values_.push_back(reflect::codecFor<T>().write(&v));
  }
  // Takes the next value; false, with out untouched, when there is none or it does not
  // fit T (a protocol error that ends this read).
  template <class T>
  bool read(T& out) {
    if (writing_ || next_ >= values_.size()) return false;
    const Value& v = values_[next_++];
    T tmp = out;
    try {
      reflect::codecFor<T>().read(&tmp, v, nullptr);
    } catch (const std::exception&) {
      next_ = values_.size();
      return false;
    }
    out = std::move(tmp);
    return true;
  }
  std::size_t remaining() const { return writing_ ? 0 : values_.size() - next_; }
  const Value& values() const { return values_; }

 private:
  Value values_;
  std::size_t next_ = 0;
  bool writing_ = true;
};

// A component that carries state in its object's stream.
class StreamObserver {
 public:
  virtual ~StreamObserver() = default;
  virtual void writeState(StateStream& stream) = 0;
  virtual void readState(StateStream& stream) = 0;
};

class NetworkView : public Component {
 public:
  // Scene files: { "type": "NetworkView", "viewID": 3, "observed": ["@fighter/PlayerController"] }.
  // With no observed list, every StreamObserver on the same object is observed.
  int viewID = 0;
  std::vector<Ref<Component>> observed;

  int viewId() const { return viewID; }
  int ownerActor() const;       // 0 for a scene view outside a room
  bool isMine() const;          // true outside a room: an offline phone owns everything
  bool isSceneView() const { return !spawned_; }
  const Value& spawnData() const { return spawnData_; }  // the data given to spawn()
  int group() const { return group_; }

  // Calls a registered remote method by name on this object on the target phones.
  // Arguments are anything with a field codec (float, int, bool, string, Vec3, ...).
  template <class... A>
  void call(std::string_view method, Target target, const A&... args) {
    Value list = Value::array();
    (list.push_back(reflect::codecFor<std::decay_t<A>>().write(&args)), ...);
    callWith(method, target, list);
  }
  void callWith(std::string_view method, Target target, const Value& args);

  // The components that write and read this view's state, in order.
  std::vector<StreamObserver*> observers() const;

 private:
  friend class Network;
  bool spawned_ = false;
  int owner_ = 0;  // spawned views: the spawning actor
  int group_ = 0;
  Value spawnData_ = Value::array();
  std::string templatePath_;
};

}  // namespace engine::net
