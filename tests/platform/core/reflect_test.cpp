// Methods and remote calls by name, with their arguments checked.
#include <gtest/gtest.h>

#include "engine.h"

using namespace engine;

namespace {
// Calls a behaviour's methods by text name with JSON arguments, through the table that REFLECT
// fills. Each method leaves a trace in got or returns a value, so a test can tell that the right
// one ran with converted arguments.
struct RfTarget : Behaviour {
  std::string got;
  void Plain() { got = "plain"; }
  void WithText(std::string s) { got = "text:" + s; }
  void RPC_Hit(float damage, int from) { got = "hit:" + std::to_string(static_cast<int>(damage)) + "/" + std::to_string(from); }
  int Sum(int a, int b) { return a + b; }
};
REFLECT(RfTarget) {
  t.method("Plain", &RfTarget::Plain).method("WithText", &RfTarget::WithText).method("Sum", &RfTarget::Sum);
  t.rpc("RPC_Hit", &RfTarget::RPC_Hit);
}
}  // namespace

TEST(Reflection, MethodsByNameWithCheckedArguments) {
  World w;
  auto& t = w.createObject("T").add<RfTarget>();
  reflect::invoke(t, "Plain", json::array());
  EXPECT_EQ(t.got, "plain");
  reflect::invoke(t, "WithText", json::array({"go"}));
  EXPECT_EQ(t.got, "text:go");
  EXPECT_EQ(reflect::invoke(t, "Sum", json::array({2, 3})), json(5));
  // A wrong type, a missing argument and an unknown name all end in the same exception type, so a
  // caller needs one handler.
  EXPECT_THROW(reflect::invoke(t, "WithText", json::array({5})), reflect::ArgumentError);
  EXPECT_THROW(reflect::invoke(t, "WithText", json::array()), reflect::ArgumentError);
  EXPECT_THROW(reflect::invoke(t, "Nope", json::array()), reflect::ArgumentError);
}

TEST(Reflection, OnlyRegisteredRemoteCallsAreRemotelyCallable) {
  World w;
  auto& t = w.createObject("T").add<RfTarget>();
  // The final true marks the call as remote, which limits it to names registered with rpc(); Plain
  // is refused that way although it works locally.
  reflect::invoke(t, "RPC_Hit", json::array({12.5, 1}), true);
  EXPECT_EQ(t.got, "hit:12/1");
  EXPECT_THROW(reflect::invoke(t, "Plain", json::array(), true), reflect::ArgumentError);
  EXPECT_THROW(reflect::invoke(t, "RPC_Hit", json::array({"x", 1}), true), reflect::ArgumentError);
}
