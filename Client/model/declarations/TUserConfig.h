// The per-user objects looked up by their key in their lists (the key compared in code, never put
// into OCL text), and created when missing.
TFontManagedPage* EnsureFontManagedPage(qint32 idx);
TFormSettings* EnsureFormSettings(const QString& name);
// None when the form has no settings.
TFormSettings* GetFormSettings(const QString& name);
TSortamentExDrawing* EnsureSortamentExDrawing(qint32 Options);

// Whether the object is in one of the configuration's object lists (by member number).
bool ListIncludes(int member, const osys::Object* object);

protected:
// Creates and links the user's favourites, measurement manager, drawing holders, outside-document
// login and classification dispatcher, in that order.
void completeCreate() override;

private:
std::shared_ptr<UserConfigListIndex> listIndex_;
