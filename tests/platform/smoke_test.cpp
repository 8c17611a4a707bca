/*
 * Builds a default world and runs one frame without crashing.
 */
#include <gtest/gtest.h>
#include "engine.h"
TEST(Smoke, World) { engine::World w; w.runFrame(0.1f); }
