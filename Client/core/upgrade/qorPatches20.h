#pragma once

// The patches that lift a catalogue of structure 2.0 to structure 3.0.

// Registers the patch classes of structure 2.0.
void RegisterQorPatches20();
