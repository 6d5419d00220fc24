// The first item whose code (value) equals the text ignoring case; none when no item has it.
TPropDefEnumItem* GetItemByCode(const QString& ACode);
TPropDefEnumItem* GetItemByValue(const QString& AItemValue);
// A persistent copy of Source in TargetGroup, its name made unique among the group's definitions.
static TPropDef* CreateFrom(TPropDef* Source, TPropDefGroup* TargetGroup);
// The defaults of a new value of this definition.
void PrepareDefaultRecord(TPropValueRec& PVR);
