#pragma once

#include "Client/base/ProgressIndicator.h"
#include "Client/catalogue/copy/BoldObjectCopier.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QStringList>
#include <exception>
#include <functional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QWidget;
class TAbsTreeElement;
class TMaterial;

namespace osys {
class Object;
class ObjectSpace;
} // namespace osys

// The material look-up by name the duplicate check of a material uses (document, excluded object,
// name): the materials' own, handed over at start-up.
using TFindMaterialByName = std::function<TMaterial*(osys::ObjectSpace* system, osys::Object* document,
                                                     osys::Object* excluded, const QString& name)>;

// "Создание копии объекта": a new material, sortament, shape or processing made from an existing one
// with the parts the user picks. A sortament goes through the SQL copier, so a long typo-size list is
// copied in one pass; the other kinds are made through the object system member by member.
class TfrmCloneObject : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmCloneObject(QWidget* parent = nullptr);
    ~TfrmCloneObject() override;

    // The choices of the source's class, all checked (the member list follows the items).
    void FillMembers();
    // The role is one of the choices and its item is checked (enabled or not).
    bool IsChosen(const QString& role) const;
    // The name field, trimmed.
    QString NewName() const;
    // The check-group item of the role; none when the source has no such choice.
    QCheckBox* Item(const QString& role) const;
    QCheckBox* Item(int index) const;
    int ItemCount() const { return int(items_.size()); }

    // The rows the SQL copier wrote for the copy made (a sortament), committed before the dialog's
    // block is saved: taken back when that save is refused.
    TCopiedRows Copied;

    // The window's height for the source: the highest for a sortament (the most choices), the lowest
    // for the other kinds.
    int KindHeight() const;

    // The progress events of the copier: 0 start, 1 step, 2 finish, 6 caption.
    bool ProgressHandler(int event, int value, const QString& text);

    TAbsTreeElement* Source = nullptr;
    osys::Object* Result = nullptr;
    // "role=caption" per choice, in the order of the items.
    QStringList MemberList;
    TProgressIndicator Indicator;

    QLabel* lblName;
    QLineEdit* edName;
    QGroupBox* cgMembers;
    QStatusBar* StatusBar;
    QLabel* StatusText;
    QProgressBar* ProgressBar;
    QWidget* pnButtons;
    QPushButton* btnOK;
    QPushButton* btnExit;
    QPushButton* btnHelp;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void MembersChanged();
    void NameChanged();
    void OkClick();
    // Whether a duplicate of the new name was found (and the user told of it).
    bool FindDuplicate(const QString& name);
    osys::Object* MakeCopy(const QString& name);
    void CopyMember(const QString& role, osys::Object* target);
    void SetRunning(bool running);
    void Trace(const std::exception& e) const;

    std::vector<QCheckBox*> items_;
    bool handlerAttached_ = true;
};

// Steps 1 to 7 of the copy: the undo block, the edit lock (only answer 0 opens the window), the
// window, the unlock and the commit. Answers the new object, or none.
osys::Object* ShowCloneDialog(TAbsTreeElement* element);

// Start-up: fills the catalogue window's CopyObject slot with ShowCloneDialog, the look-up given for
// the duplicate check of vodudorud.
void RegisterCloneObject(TFindMaterialByName findMaterialByName);
// The look-up the copy uses (empty before registration: no material duplicate is found).
const TFindMaterialByName& CloneFindMaterialByName();
