/* Forms this class's derived identifier text, overriding the one it inherits. */
QString DerivedObjectID() const override;
