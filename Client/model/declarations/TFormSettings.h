// Named text values of one form's settings; a missing item is created (empty) when read or written.
TFormSettingsItem* GetItem(const QString& name);
TFormSettingsItem* EnsureItem(const QString& name);
QString ReadValue(const QString& name);
void WriteValue(const QString& name, const QString& value);
// The item's text as a decimal integer; Default when it is none (also when empty).
qint32 ReadInteger(const QString& name, qint32 Default);
// True exactly when the item's text is "1".
bool ReadBoolean(const QString& name, bool Default);
void WriteIntegerValue(const QString& name, qint32 value);
void WriteBooleanValue(const QString& name, bool value);

// Properties of a component (its meta-object's properties, the name compared ignoring letter case),
// kept under "<object name>.<name>"; enumerations as their integer values. A name the component has no
// readable and writable property of is ignored.
static bool ExistsProperty(const QObject* AComponent, const QString& name);
// Restores the property from its item; without an item, records the property's current value.
void ReadIntegerProperty(QObject* AComponent, const QString& name);
void ReadBooleanProperty(QObject* AComponent, const QString& name);
void ReadStringProperty(QObject* AComponent, const QString& name);
// Stores the property's value as text (integers in decimal, Booleans as "1" or "0").
void WriteIntegerProperty(const QObject* AComponent, const QString& name);
void WriteStringProperty(const QObject* AComponent, const QString& name);
void WriteBooleanProperty(const QObject* AComponent, const QString& name);
