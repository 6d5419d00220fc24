// After the outside class may have changed: moves or removes the catalogue link (the engine's
// CheckClassificationLeafType).
void ValidateClassID(bool Silent);
