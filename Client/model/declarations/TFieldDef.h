QString DerivedObjectID() const override;
// A new field in Source's space with Source's content; it belongs to no pattern, is based on
// nothing and has no numbers: the caller places it.
static TFieldDef* CreateFrom(TFieldDef* Source);

protected:
void completeCreate() override;
