// The code assignment dialog ("Назначение кода"): one catalogue object gets its code in a group, one
// page per template item that applies to it. Everything done in it is one undo block: OK keeps it and
// writes the object's own code, anything else takes it back.
#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>

class QAction;
class QLabel;
class QPushButton;
class QTabWidget;
class TCodificationGroup;
class TCodificationTemplate;
class TNameAbleObject;
class TfrmCodificationObjectFormBase;

class TfrmCodificationObjectForm : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmCodificationObjectForm(TObjectSpace* space, QWidget* parent = nullptr);

    // Builds the labels and one page per applicable item of the template (none: no pages).
    void Setup(TNameAbleObject* nativeObject, TCodificationGroup* group,
               TCodificationTemplate* codificationTemplate, const QString& newName);
    QList<TfrmCodificationObjectFormBase*> Pages() const;
    // The panels go (and their rows with them) before the dialog's block is closed.
    void ClearPages();
    // OK is enabled while every page's item has its code.
    void CheckOK();
    bool OK() const { return ok_; }

    QLabel* lbObject = nullptr;
    QLabel* lbCodifierCode = nullptr;
    QLabel* lbCode = nullptr;
    QLabel* lbGroupCode = nullptr;
    QTabWidget* pcPages = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* actChoose = nullptr; // "Таблица кодификации..." (F4)

private:
    void Choose();
    void Ok();
    void RefreshLabels();

    TNameAbleObject* native_ = nullptr;
    TCodificationGroup* group_ = nullptr;
    bool ok_ = false;
};

// Gives the object its code in the group; true when the user pressed OK. A codification object in
// another group is replaced by one in this group (Cancel brings the old one back).
bool ExecuteCodeAssignment(TObjectSpace* space, TNameAbleObject* nativeObject, TCodificationGroup* group,
                           const QString& newName);
