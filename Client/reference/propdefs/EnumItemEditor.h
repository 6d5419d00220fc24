#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/ui/wizard/kxWizardBaseForm.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class IWizardDescriptionEditor;
class TPropDef;
class TPropDefEnumItem;

// The value (or other) of a definition that already has the text in the member, ignoring case (Cyrillic
// included); `except` is left out. Texts are compared as typed: quotes and marks are ordinary characters.
TPropDefEnumItem* FindEnumItemDuplicate(TPropDef* def, int member, const QString& text, TPropDefEnumItem* except);

// "Ввод значения": one value of an enumeration or a set entered, changed or viewed. A set's value is a
// code of at most 8 characters with a plain description (the value); other types have a value of at most
// 80 characters with a rich-text description.
class TfrmEnumItemEditor : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmEnumItemEditor(TkxWizardMode mode, TPropDef* def, TPropDefEnumItem* item, QWidget* parent = nullptr);
    ~TfrmEnumItemEditor() override;

    // The value now edited (insert mode: the spare value for the next entry), and the last one stored.
    TPropDefEnumItem* Item() const { return item_; }
    TPropDefEnumItem* Stored() const { return stored_; }
    bool IsSet() const { return set_; }

    QLineEdit* edName; // the code of a set, the value otherwise
    QPlainTextEdit* memoDescription;
    QWidget* pnDescription;
    QCheckBox* cbContinue;
    QPushButton* btnOK;
    QPushButton* btnClose;
    QPushButton* btnHelp;
    IWizardDescriptionEditor* DescriptionEditor = nullptr;

    void UpdateOK();
    void OKClick();

protected:
    void done(int result) override;

private:
    void Load();
    void NewItem();
    // The check of the typed texts: an error message and false when they may not be stored.
    bool Check();
    void Store();

    TkxWizardMode mode_;
    TPropDef* def_;
    TPropDefEnumItem* item_ = nullptr;
    TPropDefEnumItem* stored_ = nullptr;
    bool set_ = false;
    std::unique_ptr<osys::SystemHandle> system_;
};

// Edits or views one value of the definition, or enters new ones (launch.Mode: 0 insert, 1 update,
// other view). `item` is the value to edit; on return, the value the editor stood on last (insert mode:
// the last value stored, none when nothing was). True when something was stored.
bool ShowEnumItemEditor(const TkxWizardLaunchParams& launch, TPropDef* def, TPropDefEnumItem*& item);
