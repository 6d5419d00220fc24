// The classifier by code: the catalogue browsed through the codification groups, as a browser, as a
// picker of one or more coded objects, and as the dialog an automation client opens at a full code or
// a location.
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <QColor>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QTreeView;
class TcxBoldTreeView;
class TCodificationGroup;

namespace osys {
class ExpressionHandle;
class ListHandle;
class Object;
class ObjectListModel;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

// Shows an object of a location text in the catalogue (the mode says how); true when the classifier
// may close.
using TShowObjectCallback = std::function<bool(const QString& location, int mode)>;

class TfrmCodification2 : public TObjectSpaceForm, public INotifyListener {
    Q_OBJECT
public:
    explicit TfrmCodification2(TObjectSpace* space, QWidget* parent = nullptr);
    ~TfrmCodification2() override;

    // What one call of SelectByCodeClassifier sets before the window shows.
    void Prepare(bool selecting, const QString& locate, quintptr ownerHandle, QWidget* owner,
                 TShowObjectCallback showObject);
    // The objects chosen by the last "Выбрать", in row order; an object deleted since has left it.
    const std::vector<osys::Object*>& Chosen() const { return chosen_; }
    bool ChoiceMade() const { return chosenFlag_; }

    // None on any failure.
    TCodificationGroup* CurrentGroup() const;
    osys::Object* FocusedObject() const;
    bool OrderByCode() const { return orderByCode_; }
    // The colour of an object's code in the grid: red while its codification object is incomplete,
    // else none (the grid's own).
    static QColor CodeColour(osys::Object* object);
    void UpdateActions();

    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;

    TcxBoldTreeView* tvGroups = nullptr;
    QTreeView* tvObjects = nullptr;
    osys::ObjectListModel* Objects = nullptr;
    QLabel *lbStateImage = nullptr, *lbState = nullptr, *lbPath = nullptr;
    QAction *ActionCollapse, *ActionSort, *ActionSortByName, *ActionSortByCode, *ActionShowObject,
        *ActionInformObj, *ActionSelect, *ActionAddToSelected, *ActionExit, *ActionHelp;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void Build();
    void SetOrder(bool byCode);
    void GroupSelected();
    void WritePath();
    void Locate();
    void Select();

    bool selecting_ = false;
    QString locate_;
    quintptr ownerHandle_ = 0;
    QWidget* owner_ = nullptr;
    TShowObjectCallback showObject_;
    bool chosenFlag_ = false;
    bool orderByCode_ = true;
    bool rememberedOrder_ = true;
    std::vector<osys::Object*> chosen_;
    std::unique_ptr<osys::SystemHandle> system_;
    osys::ExpressionHandle* roots_ = nullptr;
    osys::ReferenceHandle* brhCurrentGroup = nullptr;
    osys::ListHandle* objects_ = nullptr;
};

// The single classifier window, made when missing and bound to the space.
TfrmCodification2* GetCodeClassifierForm(TObjectSpace* space);
// The classifier, modal: nothing at once while it is visible. Multiple rows may be chosen during the
// call only. Answers the first chosen object, none when nothing was chosen; the whole list stays
// readable through GetCodeClassifierForm until the next call. The locate text is "C" and a full code,
// "L" and a location text, or empty.
osys::Object* SelectByCodeClassifier(TObjectSpace* space, bool selecting, const QString& locate,
                                     quintptr ownerHandle, TShowObjectCallback showObject,
                                     QWidget* owner = nullptr);
