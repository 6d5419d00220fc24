// Whether the item forms a segment of the object's code.
bool conformsTo(TNameAbleObject* ANativeObject);
// The object whose table row gives the item's code; none for an object of another class.
TPropHavingObject* extractSubObject(TNameAbleObject* ANativeObject);
