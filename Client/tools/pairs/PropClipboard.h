#pragma once

#include "Client/base/CustomApplication.h"
#include "platform/objectsystem/core/ObjectList.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class TcxBoldGridTableView;
class TColourValueDelegate;
class TCouple;
class TObjectSpace;
class TPropHavingObject;
class TPropValue;
struct TPropValueRec;
namespace osys {
class ListHandle;
class Object;
class OclVariables;
class SystemHandle;
} // namespace osys

// The property clipboard of a pair tool ("Буфер обмена"): references to property values of gluings
// or pairs, kept in memory while the tool window lives, pasted onto another gluing or pair. The list
// never holds a deleted value: a value deleted anywhere leaves it at once. The gluing tool's and the
// pair tool's clipboards are this window with two paste strategies.
class TfrmPropClipboard : public TManagedForm {
    Q_OBJECT
public:
    enum class TPasteKind { Gluing, Couple };
    TfrmPropClipboard(QWidget* parent, TPasteKind kind);
    ~TfrmPropClipboard() override;

    TPasteKind Kind() const { return kind_; }
    // Binds the grid to the space's object system; the list empties when the system changes.
    void Bind(TObjectSpace* space);

    void Add(TPropValue* value);
    void Clear();
    void SelectAll();
    // Pastes the selected rows (grid order) onto the target; nothing without a selected row.
    void Paste();
    // The values on the clipboard as a refused save names them.
    QString ValuesText() const;
    // Rebinds the grid to the list and refreshes the commands.
    void Refresh();
    void RefreshCommands();

    // The values in the list order and in the grid's order.
    std::vector<TPropValue*> Values() const;
    std::vector<TPropValue*> Shown() const;
    int Count() const { return list_.count(); }
    int IndexOf(TPropValue* value) const;
    // The editor answered another value for the old one, which stood at the list position: the new
    // one takes that place (also when the old one has left the list because it was deleted).
    void ReplaceAt(int index, TPropValue* old, TPropValue* value);

    // Pair clipboard: the paste target, the edit-mode flag, and whether a paste may be offered.
    void SetTarget(TCouple* target);
    TCouple* Target() const;
    void SetEditMode(bool on);
    bool EditMode() const { return editMode_; }
    bool CanPaste() const;

    // Gluing clipboard: what it reads of the gluing window.
    std::function<TPropHavingObject*()> GluingTarget; // the current gluing, read at paste time
    std::function<bool()> GluingEditMode;
    std::function<void()> GluingCommandsChanged; // the gluing window recomputes its commands
    std::function<void()> GluingPasted;          // the gluing window rebinds its property grid
    // Pair clipboard: the pairs window's change notification (each change of the list, each paste).
    std::function<void()> OnChange;

    TcxBoldGridTableView* Grid = nullptr;
    TColourValueDelegate* ValueDelegate = nullptr;
    QAction *ActionDelete, *ActionPaste, *ActionClear, *ActionExit;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Changed();
    void RemoveSelected();
    TPropHavingObject* PasteTarget() const;
    static void FillByPropertyType(TPropValue* value, TPropValueRec& record);

    TPasteKind kind_;
    osys::ObjectList list_;
    QPointer<TObjectSpace> space_;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ListHandle> handle_;
    osys::Object* target_ = nullptr;
    bool editMode_ = false;
    bool deletedPending_ = false;
};

class TfrmClipBoardGlue : public TfrmPropClipboard {
    Q_OBJECT
public:
    explicit TfrmClipBoardGlue(QWidget* parent = nullptr) : TfrmPropClipboard(parent, TPasteKind::Gluing) {}
};

class TfrmCoupleClipboard : public TfrmPropClipboard {
    Q_OBJECT
public:
    explicit TfrmCoupleClipboard(QWidget* parent = nullptr) : TfrmPropClipboard(parent, TPasteKind::Couple) {}
};
