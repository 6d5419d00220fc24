/* Overrides how the derived identifier is formed, working on a const object. */
QString DerivedObjectID() const override;
