#pragma once

// The patches that lift a catalogue of structure 3.0 to 3.1 and of 3.1 to the start of 4.0: the
// supplier and proxy link tables, coatings, material pairs and gluings in place of the old assemblies,
// the typo-size hidden flag, the document groups by kind and the applicability views.

// Registers the patch classes of structures 3.0 and 3.1 (TDescriptionOwnerIDPatch is registered with
// the patcher).
void RegisterQorPatches30();
