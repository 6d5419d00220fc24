#pragma once

#include "platform/automation/Dispatch.h"
#include "platform/trelmo/Trelmo.h"

#include <QIcon>
#include <QList>
#include <QString>

class QAbstractButton;
class QAbstractItemView;
class QTreeView;
class QWidget;
class TParamTable;
class TVXSystemState;

// The selection window as its frames, its dialogs, the form manager and the main automation object
// see it. The selection window implements it; tests use a small window of their own.
class IMainForm {
public:
    virtual ~IMainForm() = default;

    // The window itself (owner of the dialogs the form manager makes).
    virtual QWidget* Widget() = 0;

    // One selection: what the caller passed and what the user chose.
    virtual QString Location() const = 0;
    virtual void SetLocation(const QString& location) = 0;
    virtual int Command() const = 0;
    virtual void SetCommand(int command) = 0;
    virtual QString Parametr() const = 0;
    virtual void SetParametr(const QString& parameters) = 0;
    virtual bool IsAfterMeasure() const = 0;
    virtual void SetIsAfterMeasure(bool value) = 0;
    // The response object of the chosen method; empty when none.
    virtual automation::Ptr<trelmo::IBOResponse> RetResponse() const = 0;
    virtual void SetRetResponse(const automation::Ptr<trelmo::IBOResponse>& response) = 0;
    // Whether the user may save sets.
    virtual bool User_Can_Change_FXC() const = 0;

    // Controls the frames and dialogs use.
    virtual QString Caption() const = 0;
    virtual QIcon Icon() const = 0;
    // The tool-bar pictures; their disabled forms serve the tool bars of the other windows.
    virtual QList<QIcon> ILToolbar() const = 0;
    // The catalogue tree; each row's data is a catalogue node.
    virtual QTreeView* Tree() = 0;
    // 0 parts, 1 design elements, 2 fastener-connection sets, 3 users' classification, 4 favourites.
    virtual int tcCurrentTree() const = 0;
    virtual void SetTcCurrentTree(int index) = 0;
    // The search-result list.
    virtual QAbstractItemView* SRList() = 0;
    // The history toggle button.
    virtual QAbstractButton* tbLastInserted() = 0;
    virtual QAbstractButton* btnPick() = 0;
    // The tree panel and the configurator page.
    virtual QWidget* pnTree() = 0;
    virtual QWidget* FXCConfigPage() = 0;

    // Geometry the form manager stores besides the window's own.
    virtual int TreePanelWidth() const = 0;
    virtual void SetTreePanelWidth(int width) = 0;
    virtual int LowerPanelHeight() const = 0;
    virtual void SetLowerPanelHeight(int height) = 0;
    virtual int PreviewWidth() const = 0;
    virtual void SetPreviewWidth(int width) = 0;

    // Calls.
    virtual void CreatePT2(bool afterMeasure, TParamTable* table) = 0;
    virtual void FillParamsAccordingToLastLocations() = 0;
    virtual void FilterFXCConfigTree() = 0;
    virtual bool GoToLocation(const QString& location, bool clearFilters) = 0;
    virtual bool initEx() = 0;
    virtual void initForm(TVXSystemState& session) = 0;
    virtual void Pick() = 0;
    virtual void SetControlsVisibility() = 0;
    virtual void tcCurrentTreeChange() = 0;
    // Switches on the measurement recovery timer before a modal run.
    virtual void StartAfterMeasureRecovery() {}
};
