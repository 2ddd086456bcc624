// The race's two standings lists: the score list (the standing shown to the
// players) and the position list (progress along a circuit, built at the
// start and never re-sorted). After the build only the car whose key
// changed is moved (Standings_Resort); a list holds at most 24 cars.
#pragma once
#include "game/race/race.h"

// The comparators (code addresses of the race record's lists): true when a
// belongs ahead of or level with b.
u8 Car_CompareScore(Car* a, Car* b);
u8 Car_CompareRacePosition(Car* a, Car* b);

// Builds the list from the race's car table in slot order; a later car goes
// ahead of earlier cars it ties with.
void List_BuildSorted(StandingsList* list);
// Moves one car to its place after its key changed: down below every car
// it no longer levels with, or else up over every car it levels with.
void Standings_Resort(StandingsList* list, Car* car);
// Swap the car with its neighbour toward the head (up) or the tail (down);
// the caller guarantees the neighbour exists.
void ItemList_MoveUp(StandingsList* list, Car* car);
void ItemList_MoveDown(StandingsList* list, Car* car);
// Frees every node from the head on; the head pointer is left as it was.
void List_FreeAll(StandingsList* list);
// The 1-based place of the first car with this car's id, or 99.
s32 ItemList_IndexOf(StandingsList* list, Car* car);
// Player 0's place: in the score list on an arena, the position list on a
// circuit.
s32 Race_GetPlayerPosition(void);

enum : s32 { kPlaceNone = 99 };
