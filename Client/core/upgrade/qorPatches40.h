#pragma once

class TADOConnectionEditor;

// The patches that lift a catalogue from the start of structure 4.0 to the current structure: report
// templates and ranges, measurement entities and units, designation fields by attribute number,
// supplier products, category group identifiers, enumeration-set texts, the 1C link tables and the
// extra views. The settings migration is in qorTransientSettings.h.

// The OPTIONS of a report template of the older layout in the current bits: 32 for old bit 0 (else 16),
// 512 for bit 2, 256 for bit 1, 1 for bit 3 (else 2).
int ReportOptions40(int old);

// LIBRARY1C and BINDING1C, each when missing.
void Ensure1CTables(TADOConnectionEditor& editor);

// Registers the patch classes of the 4.0 node but the settings migration and those of qorADOPatches.h.
void RegisterQorPatches40();
