// The library of this dispatcher with that file name, made when missing.
TClassificationLibrary* EnsureLibrary(const QString& AFileName);
// The engine's answers for the active library; see Client/tools/ClassificationEngine.h.
bool CanCreateObject(const QString& Expression, const QString& ExternalKey);
bool ValidateValue(const QString& Expression, const QString& ExternalKey, const QString& Data,
                   QString& Constraints);
void ApplyFilters();

// The outside-storage registry through which the elements are read (not owned), and the engine,
// owned here and freed with the dispatcher.
osys::ExternalStorage* bephed = nullptr;
std::shared_ptr<TClassificationEngine> engine;
