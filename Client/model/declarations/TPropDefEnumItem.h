/* Gives enumeration items their own derived identifier, callable on const objects. */
QString DerivedObjectID() const override;
