// The flag word of screens and tools (tmpOptions); the changing ones return the new word.
qint32 TmpFlagOn(qint32 value);
bool GetTmpFlag(qint32 value) const;
qint32 TmpFlagOff(qint32 value);
qint32 SetTmpFlag(qint32 flag, bool on);
// All bits of value set when none was set, all cleared when any was set.
qint32 InvertTmpFlag(qint32 value);
// The plain text of the object's description (a description's own, a document proxy's document's);
// empty when there is none.
QString GetDescriptionAsText();
// Whether the object has an information dialog.
bool CanRunInform() const;
// Opens the object's editor (settings: none for edit); true when the change was accepted.
bool RunUpdate(const TDialogSettings* settings = nullptr);
// Opens the object's information window (settings: none for information).
void RunInform(const TDialogSettings* settings = nullptr);
// The object's identity text, independent of the store; empty for a class without a key and for
// a part whose link is empty.
virtual QString DerivedObjectID() const;
// The stored hashes keep the values they were created or loaded with.
virtual void EnsureHashes() {}
// No class of the catalogue writes itself.
virtual void toXML(TXMLElement& node, qint32 options) const;

protected:
void prepareDelete() override;
void prepareUpdate() override;
void receiveEventFromOwned(const osys::MemberInfo* member, osys::EventKind event) override;
