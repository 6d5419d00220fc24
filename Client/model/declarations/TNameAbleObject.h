// A Material or SortamentEx takes the code without surrounding blanks when it differs from its
// own; other classes ignore it.
void SetCode(const QString& code);
