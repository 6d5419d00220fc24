static qint32 defaultCodeSize() {
    return 2;
}
// The first typo-size whose designation equals the text ignoring letter case.
TTypoSizeValue* GetTypoSizeValueByItemValue(const QString& itemValue);
// Runs the creation initialisation again on an existing sortament (the upgrade fills in what an older
// catalogue's sortaments lack).
void CompleteCreate() {
    completeCreate();
}

protected:
void completeCreate() override;
