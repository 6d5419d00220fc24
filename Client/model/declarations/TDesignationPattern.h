QString DerivedObjectID() const override;
// Set by the pattern editor when the content changed, so that the designations that use the pattern
// are rebuilt; kept in memory only.
bool needRecalculateDesignations = false;
// Renumbers numb and nativeNumb of the four parts in the order main, upper, lower, right.
void OrderDefault();
// The pattern's schema text.
QString GetShema();
// hashA is the hash of the content.
void EnsureHashes() override;

protected:
void completeCreate() override;
void prepareDelete() override;
