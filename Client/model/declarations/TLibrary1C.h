// The binding of this library whose code is the trimmed code; none when there is none.
TBinding1C* GetBindingByCode(const QString& code);
// Read: whether the library is connected; write: connects or disconnects (Connect1C).
bool GetActive();
void SetActive(bool value);
// The attribute mapping, kept as the text of the library's description.
QString GetAttributeMapping();
void SetAttributeMapping(const QString& value);

// The connection (program-side, in memory only): the 1C automation server and its catalog manager,
// both empty when not connected.
Library1CConnection& Connection();
// Text of the last connection failure, empty after a successful connection; errorCode is declared
// beside it and not used by the connection steps.
qint32 errorCode = 0;
QString errorMessage;

protected:
void completeCreate() override;

private:
std::shared_ptr<osys::Variable> checked_;
std::shared_ptr<Library1CConnection> connection_;
