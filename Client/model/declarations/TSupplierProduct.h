/* Substitutes this class's own derived identifier text for the inherited one. */
QString DerivedObjectID() const override;
