#include "tests/game/frontend/frontend_kit.h"
