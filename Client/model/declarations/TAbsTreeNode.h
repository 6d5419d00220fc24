// The model class of the items a group of this kind holds (the group's own class for the kinds
// without an item class of their own).
const osys::ClassInfo* LeafClass() const;
// The model name of the item class as the catalogue writes it; empty for the other kinds of group.
QString LeafClassID() const;
