// Frame interpolation: the recording side the interpreter feeds.
//
// STAND-IN (interpolation issue): no frame is recorded yet. The interpreter
// already calls these at the points where recording happens: frame start and
// end, the end of a matrix slot at every G_MTX / G_POPMTX, and each vertex.
#include "port/fast3d/gfx_state.h"

void interp_frame_start(void) {}
void interp_frame_end(void) {}
void interp_slot_end(bool projection_load) {}
s16 interp_vertex_slot(const u8* vtx) { return -1; }
