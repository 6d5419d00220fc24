/* Answers the derived identifier as text, in place of the inherited answer. */
QString DerivedObjectID() const override;
