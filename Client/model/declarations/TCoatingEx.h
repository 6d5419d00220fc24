QString DerivedObjectID() const override;

protected:
void completeCreate() override;
