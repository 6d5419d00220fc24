#pragma once

#include "nuvrelclient/ui/ExtraProps.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class TAbstractPartNode;
class TAttribute;

// The entry dialog: a transferable property's name and the part's derived attribute it takes.
class TfrmExtraProp : public QDialog {
public:
    explicit TfrmExtraProp(QWidget* parent = nullptr);
    // Shows the dialog modally; without a part the message is shown and the answer is Cancel.
    int Init(const QString& name, const QString& attrName, TAbstractPartNode* node);
    // Init without the modal run: mrCancel after the message, mrNone when the dialog is ready.
    int Prepare(const QString& name, const QString& attrName, TAbstractPartNode* node);
    // Fills the attribute list from the part's derived attributes; false when the part has none.
    bool FillPossibleCodes(TAbstractPartNode* node);
    void Reenable();
    // The chosen attribute's name (last bracketed word of its internal name, untranslated).
    QString AttrName() const;
    QString PropName() const;

    QLineEdit* edName;
    QComboBox* cbAttr;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

private:
    bool FEditing = false;
};

// The list dialog of the transferable properties.
class TfrmExtraProps : public QDialog {
public:
    explicit TfrmExtraProps(QWidget* parent = nullptr);
    void SetPartNode(TAbstractPartNode* node) { FNode = node; }
    // Reads the list file into the list (sorted by name); what was read before a fault stays.
    void LoadExtraPropFile();
    // Writes the list to the list file; a file that did not load whole is first kept as ".bad".
    void SaveExtraPropFile();
    void ClearExtraProps();
    void Reenable();
    QList<TExtraPropRecord> Records() const;

    void AddClick();
    void EditClick();
    void DeleteClick();
    void SelectAllClick();
    void OkClick();

    QListWidget* List;
    QCheckBox* cbSelectAll;
    QPushButton* btnAdd;
    QPushButton* btnEdit;
    QPushButton* btnDelete;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QMenu* PopupMenu;
    QAction* miAdd;
    QAction* miDelete;

private:
    QListWidgetItem* addItem(const TExtraPropRecord& record);
    void listChanged();
    TAbstractPartNode* FNode = nullptr;
    bool FLoadedWhole = true;
    bool FUpdating = false;
};
