// The referenced object of a reference; none for folders and the root.
TSelectedAbleObject* asRefObject();
// A new folder under this element; none (and nothing changed) for an empty name.
TSelFolder* AddFolder(const QString& AName);
// A new reference under this element to the object at the location text, made inside the open undo
// block of the element's object space; none (and nothing changed) for an empty text. A text that
// leads to no object still gives a reference, without an object.
TSelReference* AddReference(const QString& ALocation);
