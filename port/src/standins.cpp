// Stand-ins for services whose modules have not landed yet. Each function here
// is removed when its real module lands; none is ever kept beside the real one.
#include "port/src/input.h"
#include "port/src/main.h"
#include "port/src/options.h"
#include "port/src/os.h"
#include "port/src/video.h"


