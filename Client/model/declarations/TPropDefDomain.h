/* Replaces the inherited derived identifier with this class's own, as text. */
QString DerivedObjectID() const override;
