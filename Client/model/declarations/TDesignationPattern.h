QString DerivedObjectID() const override;
// Renumbers numb and nativeNumb of the four parts in the order main, upper, lower, right.
void OrderDefault();
// The pattern's schema text.
QString GetShema();

protected:
void completeCreate() override;
void prepareDelete() override;
