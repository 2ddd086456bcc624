#include "tests/game/audio/world_fixture.h"
