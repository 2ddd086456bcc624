// The raphnet adapter over HID: raw N64 controllers through USB.
#pragma once

// Stops the adapter poller; acts only once, whoever calls it first.
void Port_RaphnetStop(void);
