// The settings file a first start writes, as a player finds it: the header,
// the five sections in order, every key with its help comment and default.
#pragma once

// Holds the whole default settings file as one raw string. Everything between the delimiters is
// file content, so a C++ comment or an indent added there would end up in the file. The text
// starts right after the opening parenthesis, which keeps a blank line off the top, and it ends
// with a newline. The INI delimiter lets the help lines contain quotes and parentheses unescaped,
// since only the full closing sequence ends the string. As an array, its sizeof counts the
// terminating null, one more than the text's length. Being inline, it can be included from several
// sources and still be one object.
inline const char kDefaultIni[] = R"INI(; Grindmoor settings. Delete this file to restore the defaults.

[video]
; Window size in pixels
window_width = 960
window_height = 720
; 1 = start fullscreen (Alt+Enter or F11 toggles)
fullscreen = 0
; 0 = borderless desktop fullscreen, 1 = exclusive mode
fullscreen_exclusive = 0
; 0 = off, 1 = on, -1 = adaptive, 2 = VRR (G-Sync/FreeSync: on, capped just under the display's rate)
vsync = 1
; Frame cap: 0 = none (with vsync, the display's rate), or 30, 40, 60, 120, 144 ... The game runs at 60 Hz either way
max_fps = 0
; Frames shown faster or slower than the game's 60: 1 = drawn in between, smooth (up to a frame behind); 2 = drawn ahead of the newest frame (no added lag); 0 = off (max_fps 30 then runs the game at 30, as the N64 often did)
interpolation = 1
; Multisample anti-aliasing: 1 (off), 2, 4 or 8
msaa = 4
; 1 = resolve anti-aliasing the way the N64 did (softer)
n64_aa = 0
; Anisotropic filtering: 1 (off) to 16
anisotropy = 1
; Lines the game is drawn at: 0 = the window's, 240 = the N64's
internal_height = 0
; 1 = frames per second in the top left corner
show_fps = 1
; 1 = a wide window shows more of the 3D view, unstretched, with the HUD and menus 4:3 in the middle
widescreen = 1
; 0 = keep 4:3 with side bars, 1 = stretch to the window
stretch = 0
; 0 = nearest, 1 = bilinear, 2 = three-point (N64)
texture_filter = 1
; 1 = the sky's pieces are filtered across their joins (no seams in the clouds); 0 = as the N64
seamless_sky = 1
; 1 = see-through texels take their neighbours' colour, so filtered cut-outs (trees) have no dark edge; 0 = as the N64
edge_fill = 0
; 1 = as the N64; 2, 4, 8 or 16 = the scenery drawn that many times further out, and the fog (Swamp, Glacier) with it
draw_distance = 1
; opengl, or sdlgpu: SDL's GPU API (Vulkan). Takes effect the next time the game starts
renderer = opengl

[audio]
; Master volume, 0-100
volume = 100
; Output delay in milliseconds (N64: about 20); raise it if the sound stutters
latency = 80

[input]
; 1 = Rumble Pak on every controller that can rumble
rumble = 1
; 0-100
rumble_strength = 100
; Stick dead zone, percent of full tilt
deadzone = 12
; Stick value at full tilt: an N64 controller reads about 80, the maximum is 127
stick_range = 80
; 1 = the right stick turns the camera around the car (and no longer presses the C buttons)
free_camera = 1
; Right stick dead zone (the free camera), percent of full tilt
camera_deadzone = 20
; 1 = the right trigger is the gas and the left the brake, by how far they are pressed (the triggers no longer press Z and R)
analog_pedals = 1
; Controller the keyboard drives: 1-4, 0 = none
keyboard_player = 1
; 1 = read raphnet N64 adapters raw: real stick values, no dead zone, the Rumble Pak driven directly
raphnet = 1
; Controller the raphnet adapter's first port is, 1-4 (a second port is the next one)
raphnet_player = 1

[game]
; 1 = twice the cars in every race (up to 24); the announcer counts the cars left once there are 11
double_field = 0
; 1 = computer cars may drive the unlockable cars too
cpu_unlockables = 0
; 1 = the logos at start pass at once, straight to the title screen
skip_intros = 0

[saves]
; 1 = every controller has a Controller Pak; 0 = only controller 1
pak_on_all_ports = 0
; 0 = load and save without the Controller Pak screens; 1 = the N64's screens
pak_screens = 0
)INI";
