// Links the items of one combination from its text ("[a,b]"); codes no item has are skipped.
// PropDef none: the owner value's definition.
void AssignFromString(const QString& Template, TPropDef* PropDef, bool APersistent);
