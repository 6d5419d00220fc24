// The units XML as the units provider handed it at creation (empty when it failed) and its hash
// (16 upper-case hexadecimal digits, empty with it).
const QString& GetXml() const {
    return xml_;
}
const QString& GetHash() const {
    return hash_;
}
void SetHash(const QString& hash) {
    hash_ = hash;
}
TCalculator& GetCalculator() const {
    return *calculator_;
}
// Where failed conversions and deletions are reported; none: the process log.
const std::shared_ptr<ICustomTracer>& GetTracer() const {
    return tracer_;
}
void SetTracer(std::shared_ptr<ICustomTracer> tracer) {
    tracer_ = std::move(tracer);
}
void trace(const QString& text) const;

// One step to (FromBasic false) or from the basic unit, by formula when the direction has one, else
// by the factor. Raises TCalculatorError when the formula cannot be read or the result is no number
// (a zero factor in the division included).
double Convert(bool FromBasic, double Value, double FromBasicFactor, const QString& FromBasicFormula,
               const QString& ToBasicFormula);
// Conversions through a unit; a failure gives the value unchanged and is traced, but a unit the
// catalogue did not let be read raises the read's error.
double ToBasicUnit(double Value, TMeasurementUnit* MUnit);
// The same for a caller that must not go on with the unconverted value: a failure raises
// (std::invalid_argument without a unit, TCalculatorError when the conversion fails).
double ToBasicUnitOrRaise(double Value, TMeasurementUnit* MUnit);
double ToUnitOrRaise(double Value, TMeasurementUnit* Source, TMeasurementUnit* Target);
double FromBasicUnit(double Value, TMeasurementUnit* MUnit);
double ToUnit(double Value, TMeasurementUnit* Source, TMeasurementUnit* Target);
// Brings the stored entities and units in line with the units XML (AReadOnly: only tells whether they
// are, through synchronized). In write mode an XML that does not load or lacks its roots changes
// nothing and raises std::runtime_error with the reason in Russian.
void Refresh(bool AReadOnly, bool IgnoreFromBasicFactor);
// By id, compared exactly; none for an empty id.
TMeasurementUnit* GetMeasurementUnitByID(const QString& ID);
TMeasurementEntity* GetMeasurementEntityByID(const QString& ID);
// The unit of that id when it measures the quantity; none for an id the catalogue does not know or one
// of another quantity (its factor would convert a number into nothing the quantity is kept in), and
// none for a definition without a quantity.
TMeasurementUnit* GetMeasurementUnitOf(const QString& ID, TMeasurementEntity* Quantity);

protected:
void completeCreate() override;

private:
QString xml_;
QString hash_;
std::shared_ptr<TCalculator> calculator_;
std::shared_ptr<ICustomTracer> tracer_;
