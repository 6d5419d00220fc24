#pragma once

#include "nuvrelclient/core/ContentNodes.h"

#include <QDialog>
#include <QString>
#include <initializer_list>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFindCondition;
class TSearchAttribute;
class TVXSystemState;

// The part types used in a folder: the server's types of the folder and of every loaded folder of the
// given node kinds below it, plus part type 0. False (with only type 0) when the server failed.
bool PartTypesInFolder(const QString& AFolderOID, std::initializer_list<int> AFolderKinds,
                       TVXSystemState& State, TPartTypesSet& PTS);

// The modal dialog in which one attribute condition of the search by attributes is chosen: a tree of
// the part types with their key attributes, and the comparison and value of the chosen attribute in
// the panel of its value type. Made and freed by the form manager for each add or edit.
class TfrmAddFindCond : public QDialog {
public:
    explicit TfrmAddFindCond(QWidget* parent = nullptr);
    ~TfrmAddFindCond() override;

    void SetSSS(TVXSystemState* ASIsystemState) { fVXSystemState = ASIsystemState; }
    void localize();
    // Fills the attribute tree for the folder: every part type for the catalogue root (or no folder),
    // otherwise the part types used in the folder and in the folders below it.
    void FillAttrTree(const QString& AFolderOID);
    // Selects the row of the condition's attribute and shows its comparison and value (editing).
    void ShowCondition(const TFindCondition& ACondition);

    // The chosen comparison (a TBoolCondition code) and argument; the condition's text for the list.
    int GetVisibleBoolCondition() const;
    const QString& GetVisibleArgument() const { return FValueString; }
    const QString& FormulaText() const { return fFormulaText; }
    // A new search attribute like the one of the chosen row; none when no attribute row is chosen.
    std::unique_ptr<TSearchAttribute> SelectedSearchAttribute() const;
    // The panel of the chosen attribute's value type; none for a part type or a logical attribute.
    QWidget* ConditionPanel() const { return fPanel; }

    QLabel* lbCurentFolder;
    QTreeWidget* tlAttributes;
    QWidget* pnIntCondition;
    QLineEdit* teIntAttrName;
    QComboBox* cbIntConditions;
    QDoubleSpinBox* seIntVal;
    QWidget* pnStringCondition;
    QLineEdit* teStrAttrName;
    QComboBox* cbStrConditions;
    QLineEdit* teStrVal;
    QWidget* pnStringListCondition;
    QLineEdit* teStrListAttrName;
    QComboBox* cbStringListConditions;
    QComboBox* cbStringListVal;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

private:
    // Shows the panel of the current row.
    void attributeChanged();
    // The formula text, the argument and the OK button after every change.
    void conditionChanged();
    QString valueText() const;
    QString conditionText() const;

    TVXSystemState* fVXSystemState = nullptr;
    QWidget* fPanel = nullptr;
    QString FValueString;
    QString fFormulaText;
};
