// A Material or SortamentEx takes the code without surrounding blanks when it differs from its
// own; other classes ignore it.
void SetCode(const QString& code);

// The codification topics that may be coded for the object, and those that must be.
TByteSet CodificationTopicSet();
TByteSet MandatoryCodificationTopicSet();
