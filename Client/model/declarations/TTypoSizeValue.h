QString DerivedObjectID() const override;
// The sort key: the number keys of the numeric fields and the designation for a numeric sortament,
// else the normalised number text of the designation; at most 80 characters.
QString GetItemKey();

protected:
void completeCreate() override;
