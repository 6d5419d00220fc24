// The instance's own choice of an enumeration item for the item's definition (any context).
TPropValue* AddEnumPropValue(TPropDefEnumItem* Value);
TPropDefEnumItem* GetEnumPropValue(TPropDef* PropDef);
void DeleteEnumPropValue(TPropDef* PropDef);

protected:
void completeCreate() override;
