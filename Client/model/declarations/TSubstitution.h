/* Gives the derived identifier as text; the call needs no modifiable object. */
QString DerivedObjectID() const override;
