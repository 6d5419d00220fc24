// The first enumeration item whose value equals the text ignoring case; null when none.
TExternalEnum* GetItemByValue(const QString& AItemValue);
