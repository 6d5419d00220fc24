QString DerivedObjectID() const override;

protected:
// A new element takes no default values: everything it holds comes from the outside system.
void completeCreate() override;
