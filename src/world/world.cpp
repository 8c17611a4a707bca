// The vocabulary is header-only; this file gives the game's library a first source.
#include "world/vocabulary.h"
