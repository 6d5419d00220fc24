static qint32 defaultCodeSize() {
    return 2;
}
// The first typo-size whose designation equals the text ignoring letter case.
TTypoSizeValue* GetTypoSizeValueByItemValue(const QString& itemValue);

protected:
void completeCreate() override;
