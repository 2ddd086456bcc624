/*
 * Keeps cars ranked in doubly linked lists, each ordered by the compare function stored in the
 * list. List_BuildSorted allocates one node per car and must run before the other list calls;
 * List_FreeAll releases the nodes. In between, re-sorting swaps cars between nodes and leaves the
 * links and the head alone. Walks stop at the race's car count as well as at the end of the list.
 */
#include "game/race/standings.h"

#include "game/race/geom.h"
#include "game/race/path.h"
#include "game/race/player_slot.h"
#include "game/vehicle/car.h"
#include "game/vehicle/physics.h"
#include "port/game/hooks.h"
#include "src/mem/mem.h"

namespace {
// Up to 12 cars a car is known by its id (the console's field holds each car
// type once); the doubled field may hold a type twice, so there it is known
// by its pointer.
bool sameCar(Car* a, Car* b, bool doubled) { return doubled ? a == b : a->id == b->id; }

s32 carCount(void) {
    Race* race = Race_Get();
    return race ? race->carCount : 0;
}

StandingsNode* findNode(StandingsList* list, Car* car, s32* index) {
    bool doubled = Port_Field0Doubled() != 0;
    s32 n = carCount(), i = 0;
    for (StandingsNode* node = list->head; node && i < n; node = node->next, i++) {
        if (sameCar(node->car, car, doubled)) {
            if (index) *index = i;
            return node;
        }
    }
    return nullptr;
}

// Only the cars trade places. A caller still following its car has to step to the other node
// afterwards.
void swapCars(StandingsNode* a, StandingsNode* b) {
    GamePtr<Car> t = a->car;
    a->car = b->car;
    b->car = t;
}

StandingsNode* newNode(Car* car) {
    StandingsNode* node = static_cast<StandingsNode*>(Mem_Alloc(sizeof(StandingsNode)));
    node->car = car;
    node->next = nullptr;
    node->prev = nullptr;
    return node;
}

// With score 40, counterC 5 and counterB 2 the key is 45 in an arena and 42 on a circuit.
s32 scoreKey(Car* c, bool arena) { return c->score + (arena ? c->counterC : c->counterB); }
}  // namespace

// Returns 1 on equal keys too, so a car being placed goes ahead of those it is level with.
u8 Car_CompareScore(Car* a, Car* b) {
    Race* race = Race_Get();
    bool arena = race && race->arena == 1;
    return scoreKey(a, arena) >= scoreKey(b, arena);
}

u8 Car_CompareRacePosition(Car* a, Car* b) {
    if (a->lapsDone > b->lapsDone) return 1;
    if (a->lapsDone < b->lapsDone) return 0;
    s32 track = gRaceSetupTrack;
    // With both cars at the full lap count, a counts as ahead and their segments no longer matter.
    if (track >= 0 && track < 12 && a->lapsDone == gLapsPerTrack[track]) return 1;
    if (a->seg > b->seg) return 1;
    if (a->seg < b->seg) return 0;
    const TrackNode* node = Track_GetNode(a->seg);
    if (!node) return 0;
    Vec3f e0 = node->edge[0], e1 = node->edge[1];
    Vec3f pa = a->rb.body.state.pos, pb = b->rb.body.state.pos;
    // On the same segment, the car nearer the line through that node's edge is ahead: distances 3
    // for a and 8 for b give 1, equal distances give 0.
    f32 da = Math_PointLineDist2D(e0, e1, pa), db = Math_PointLineDist2D(e0, e1, pb);
    return db > da;
}

void List_BuildSorted(StandingsList* list) {
    Race* race = Race_Get();
    if (!race || race->carCount < 1) return;
    s32 n = race->carCount > kRaceMaxCars ? kRaceMaxCars : race->carCount;
    // The head is overwritten, so nodes of an earlier list must be freed before this call.
    list->head = newNode(race->cars[0]);
    for (s32 i = 1; i < n; i++) {
        Car* car = race->cars[i];
        StandingsNode* node = newNode(car);
        StandingsNode* at = list->head;
        StandingsNode* last = nullptr;
        // Stops at the first car the new one beats: a 40 entering 50, 30 lands before the 30. If
        // it beats none, last holds the tail to append to.
        for (; at; last = at, at = at->next)
            if (list->compare(car, at->car)) break;
        if (at) {
            node->next = at;
            node->prev = at->prev;
            if (at->prev) at->prev->next = node;
            else list->head = node;
            at->prev = node;
        } else {
            node->prev = last;
            last->next = node;
        }
    }
}

void Standings_Resort(StandingsList* list, Car* car) {
    s32 index = 0;
    StandingsNode* node = findNode(list, car, &index);
    if (!node) return;
    // Number of cars below this one: at index 2 of 8 that is 5.
    s32 left = carCount() - index - 1;
    bool moved = false;
    // Sinks the car until it beats the next one. Only this car moves, so the rest must already be
    // in order.
    for (StandingsNode* s = node->next; s && left > 0; s = node->next, left--) {
        if (list->compare(car, s->car)) break;
        swapCars(node, s);
        node = s;
        moved = true;
    }
    if (moved) return;
    // Reached only when the car did not sink. Under Car_CompareScore, a car raised from 30 to 40
    // climbs past another 40 and stops below a 50.
    for (StandingsNode* p = node->prev; p && index > 0; p = node->prev, index--) {
        if (!list->compare(car, p->car)) break;
        swapCars(node, p);
        node = p;
    }
}

// Swaps without asking the compare function, so the caller decides the order. The first car has
// nobody ahead and stays put.
void ItemList_MoveUp(StandingsList* list, Car* car) {
    StandingsNode* node = findNode(list, car, nullptr);
    if (node && node->prev) swapCars(node, node->prev);
}

void ItemList_MoveDown(StandingsList* list, Car* car) {
    StandingsNode* node = findNode(list, car, nullptr);
    if (node && node->next) swapCars(node, node->next);
}

void List_FreeAll(StandingsList* list) {
    StandingsNode* node = list->head;
    while (node) {
        // The link must be read before the node holding it is freed.
        StandingsNode* next = node->next;
        Mem_Free(node);
        node = next;
    }
}

// Cars out of play keep their place in the walk: a car behind one still
// gets its place.
s32 ItemList_IndexOf(StandingsList* list, Car* car) {
    s32 n = carCount(), i = 0;
    for (StandingsNode* node = list->head; node && i < n; node = node->next) {
        // Counted before the test, so places start at 1 and the head of the list is first.
        i++;
        if (node->car->id == car->id) return i;
    }
    return kPlaceNone;
}

s32 Race_GetPlayerPosition(void) {
    Race* race = Race_Get();
    Car* car = gPlayerSlots[0].car;
    if (!race || !car) return kPlaceNone;
    // Arenas rank the first player by score, circuits by position on the track.
    return ItemList_IndexOf(race->arena ? &race->scoreList : &race->positionList, car);
}
