#pragma once

#include "Client/base/DialogTools.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/core/space/ObjectSpaceImpl.h"
#include "Client/tools/common/NameDescriptionEditor.h"

#include <QPixmap>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TClassificationLeaf;
class TClassificationNode;
class TClassificationRoutine;
namespace osys {
class Object;
}

// The editors of the outside classifier's elements: its groups (nodes) and its objects (leaves). The
// editor dispatch opens them by the element's class with the caller's mode.

// The value of a node's tmpOptions that marks a node the classifier's add command made and that is not
// stored yet: its editor opens in add mode whatever mode it was called with.
constexpr int kNewClassNodeMarker = 999;

// The group editor: the node's name and description, and "Корне&вая группа" (the node has no parent
// group), which may be changed only when adding and when the classification library lets a group be
// made without a parent.
class TfrmClassNodeEditor : public TfrmNameDescriptionEditor {
    Q_OBJECT
public:
    TfrmClassNodeEditor(QWidget* owner, TObjectSpace* space, TClassificationNode* node, int mode);

    QCheckBox* chkRoot = nullptr;

protected:
    void Edited(bool name) override;
    void StoreName(const QString& trimmed) override;

private:
    TClassificationNode* node_;
};

// True when the user confirmed. The mode record's mode (none: change) gives the window's mode.
bool ShowClassNodeEditor(TObjectSpace* space, const TDialogSettings* settings, TClassificationNode* node,
                         QWidget* owner = nullptr);

// The object editor: the link between the classifier's object and a catalogue material or sortament
// instance, and the copying of the classifier's material code into the linked object. Every change is
// kept in one undo block that is committed when the window closes.
class TfrmClassLeafEditor : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmClassLeafEditor(QWidget* owner, TObjectSpace* space);

    // Shows the leaf (none: everything disabled) in a mode.
    void Bind(TClassificationLeaf* leaf, int mode);
    TClassificationLeaf* Leaf() const;
    int Mode() const { return mode_; }

    // The kind of the link the picture shows: 0 none, 1 a material, 2 another object.
    int LinkKind() const;
    // The rules of the choose button and of the code synchronisation box, and of "У&далить связь". The
    // choose button itself needs the picker of catalogue objects too.
    bool ChooseAllowed() const;
    bool UnlinkAllowed() const;

    // Links the leaf to the object the picker chose: asks before taking it from another classifier
    // object, then synchronises the code when asked to. False when the user kept the old links.
    bool LinkChosen(osys::Object* chosen);
    // After a change made in the properties zone: the leaf's class id is checked (the link may move or
    // go) and the controls are refreshed.
    void PropertiesChanged();
    // Closing: the class id checked, the code synchronised once more.
    void Finish();

    QWidget* pnProperties = nullptr;
    QLabel* imgLink = nullptr;
    QLineEdit* edCode = nullptr;
    QLineEdit* edLinked = nullptr;
    QPushButton* btnChoose = nullptr;
    QCheckBox* chkSyncCode = nullptr;
    QPushButton* btnUnlink = nullptr;
    QPushButton* btnClose = nullptr;

private:
    TClassificationRoutine* ActiveRoutine() const;
    osys::Object* LinkedObject() const;
    void UpdateControls();
    void Choose();
    void Unlink();
    // Gives the linked object the leaf's code (a material also ability 1 and flag 16), when the box is
    // ticked and there is a link. A code longer than the object's code member is refused with a warning.
    void SyncCode();

    TClassificationLeaf* leaf_ = nullptr;
    int mode_ = dmInform;
    QPixmap pictures_[3];
    // The leaf's outside properties, docked in pnProperties when the catalogue provides the pane.
    std::unique_ptr<TClientServices::ILegacyPropertiesPane> properties_;
};

// Runs the object editor on the leaf; always true. When the window closes its changes are committed
// and the leaf is read again from the library on its next use.
bool ShowClassLeafEditor(TObjectSpace* space, const TDialogSettings* settings, TClassificationLeaf* leaf,
                         QWidget* owner = nullptr);

// Registers the two editors with the editor dispatch; start-up.
void RegisterClassifierTools();
