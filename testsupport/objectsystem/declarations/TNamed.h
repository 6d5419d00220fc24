// Declared by hand in TNamed (see Client/model/README.md, "Hand-written declarations").

// An operation named like the setter of `code`: it takes the setter's place, here and in the
// subclasses. Writes the code without surrounding blanks, and only when that differs.
void SetCode(const QString& code);

protected:
void completeCreate() override;
