// The filter of this routine with that code, made (inactive) when missing.
TClassificationFilter* EnsureFilter(const QString& ACode);
