#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/ui/StoredTextField.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TBusinessClassesRoot;
class TObjectSpace;
class TfrmDescriptionEditor;
namespace osys {
class SystemHandle;
}

// The editor of a name and a rich-text description that the small element editors share (category
// groups and categories, classifier groups). The mode (0 add, 1 change, 2 information) gives the
// caption; in information mode the name is read-only, the text cannot be edited and "O&K" is hidden.
// "O&K" stores the trimmed name and the description; a description that cannot be stored keeps the
// window open with the text focused and "O&K" disabled. "&Справка" shows only for an editor that gives
// a help topic (`ShowHelpButton`).
class TfrmNameDescriptionEditor : public TManagedForm {
    Q_OBJECT
public:
    // The name field holds the stored name given.
    TfrmNameDescriptionEditor(QWidget* owner, TObjectSpace* space, TStoredText name);
    ~TfrmNameDescriptionEditor() override;

    // Shows the object's name and description in a mode; call before the window shows.
    void Bind(TBusinessClassesRoot* object, const QString& name, int mode);
    int Mode() const { return mode_; }
    bool Confirmed() const { return confirmed_; }
    // The name as typed, without surrounding blanks.
    QString TrimmedName() const;

    QLabel* lblName = nullptr;
    QLineEdit* edName = nullptr;
    TfrmDescriptionEditor* Description = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

protected:
    // Gives the window its help topic and shows "&Справка", which opens it.
    void ShowHelpButton(int context);
    // Whether the name may be stored: 1 to 255 characters without surrounding blanks, and not in
    // information mode. An editor adds its own rules (and says why one fails).
    virtual bool Validate();
    // The name (typed) or the description text changed: sets what "O&K" and the cancel button show.
    virtual void Edited(bool name) = 0;
    // Writes the trimmed name into the object.
    virtual void StoreName(const QString& trimmed) = 0;
    // Room under the name for an editor's own controls.
    QVBoxLayout* ExtraLayout() const { return extra_; }
    bool NameLengthHolds() const;
    TBusinessClassesRoot* Object() const { return object_; }

private:
    void Ok();
    void Cancel();

    std::unique_ptr<osys::SystemHandle> system_;
    TBusinessClassesRoot* object_ = nullptr;
    QVBoxLayout* extra_ = nullptr;
    int mode_ = 0;
    bool confirmed_ = false;
    bool loading_ = false;
};
