QString DerivedObjectID() const override;

// Sets the sub-values of a set value from a set text ("[a,b],[c]"): one sub-value per distinct group
// (compared ignoring case), in sorted order; the old sub-values go. InputPropDef none: the value's own.
void AssignFromString(const QString& Template, TPropDef* InputPropDef, bool APersistent);
// Sets the value from a record (a copy): numbers are brought into the basic unit by the record's
// Factor, else its unit. Definition, owner and context stay.
void LoadFromRecord(const TPropValueRec& PVR, bool APersistent);
// Writes the value into a record whose numbers load back as basic-unit numbers (Factor 1).
void SaveToRecord(TPropValueRec& PVR);
void AssignFrom(TPropValue* Source, bool APersistent);
// A new value in the source's space with the source's content; the caller sets the owner.
static TPropValue* CreateFrom(TPropValue* Source, bool APersistent);
// The descriptive text of the chosen item (enumeration) or items (set).
QString PropDefDescription();

protected:
void completeCreate() override;

private:
// What the du_ members held when the value was last numeric: they keep it while it is not.
double heldDu_[3] = {0, 0, 0};
void followText(osys::DeriveContext& ctx, bool withUserUnit);
void deriveDu(osys::DeriveContext& ctx, int basicMember, int held, bool alsoBoolean);
