// The owner's own values (walked from the start of propValue) and the effective ones (walked from the
// end of inhPropValue: the nearest owner wins). A context none matches only a value without context.
TPropValue* GetOwnPropValueWithContext(TPropDef* PropDef, TContext* Context);
TPropValue* GetOwnPropValueAnyContext(TPropDef* PropDef);
TPropValue* GetAnyPropValueWithContext2(TPropDef* PropDef, TContext* Context, bool& inh);
TPropValue* GetAnyPropValueAnyContext(TPropDef* PropDef);
bool HasPropValue(TPropDef* PropDef, TContext* Context);
void DeletePropValue(TPropDef* PropDef, TContext* Context);
// Finds or creates the own value of the definition in the context and loads the record into it.
TPropValue* EnsurePropValue(TPropDef* PropDef, TContext* Context, const TPropValueRec& PVR, bool APersistent);

// The look of the designation picture: set by the caller before each request. The font stays the
// caller's; none draws in the default font.
QColor BackGround;
const QFont* Font = nullptr;
// A new picture of the object's designation, the caller's to keep; 0 x 0 without a pattern.
QImage GetBitMap();

// Writes the designation of a typo-size (its values made first, then itemValue and itemKey) or an
// instance (its name); false when the designation cannot be formed. Other objects: true.
bool EnsureValidDesignation();

protected:
// What the designation follows: the pattern's fields and flags, the object's own values.
static void SubscribeDesignation(osys::DeriveContext& ctx);
void completeCreate() override;
