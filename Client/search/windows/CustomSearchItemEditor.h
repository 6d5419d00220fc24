#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/core/space/search/SearchItemEditor.h"

class QComboBox;
class QPushButton;
class TCustomSearchItem;
struct TSearchItemClass;

// The modal dialog of one search condition: what to search by, with the editor of that kind of
// condition docked below. Mode 0 a new condition (its kind may change), 1 a change, 2 view only.
class TfrmCustomSearchItemEditor : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmCustomSearchItemEditor(QWidget* parent = nullptr);
    ~TfrmCustomSearchItemEditor() override;

    TCustomSearchItem* Item = nullptr;
    int Mode = 0;
    TCustomSearchItemEditor* Editor = nullptr;
    bool Confirmed = false;

    QWidget* pnSearchBy;
    QComboBox* cbSearchType;
    QWidget* pnDockSite;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void SetMode(int mode);
    void SetItem(TCustomSearchItem* item);
    void UpdateButtons();
    // The class carried by an entry of cbSearchType.
    const TSearchItemClass* EntryClass(int index) const;

    // The kinds of condition offered for an object kind, in their order, with their texts.
    struct TEntry {
        const TSearchItemClass* Class;
        QString Text;
    };
    static QList<TEntry> EntriesFor(int objectKind);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateEditor();
    void FreeEditor();
    void OnEditorChanged(TCustomSearchItem* item);
    void SearchTypeChosen(int index);
    void OK();
    void Cancel();
    bool filling_ = false;
};

// Runs the dialog on the condition; item receives the dialog's condition (another object when the user
// switched the kind). True when confirmed.
bool EditSearchItem(TObjectSpace* space, int mode, TCustomSearchItem*& item);
