// Loads, unloads and reads the routines of the library (Client/tools/ClassificationEngine.h).
bool Open();
void Close();
void Refresh();
// The routine of this library with that code, made when missing.
TClassificationRoutine* EnsureRoutine(const QString& ACode);

// The library's exported functions while it is loaded; null for a missing optional one.
TClassificationEntryPoints entryPoints;
