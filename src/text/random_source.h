#pragma once

// The program's one random source: seeded from the clock, safe to use from every
// site thread at once.

namespace vesk {

// An integer drawn uniformly from [a, b], both included; the bounds are swapped
// when a > b.
int RandomBetween(int a, int b);

// Mixes the clock into the generator again (the start of a run does this).
void ReseedRandomFromClock();

} // namespace vesk
