QString DerivedObjectID() const override;
