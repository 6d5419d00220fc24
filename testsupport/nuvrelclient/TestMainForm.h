/*
 * Stands in for the selection window behind IMainForm, so client code can be driven without the
 * real one. Property getters and setters read and write public fields directly, which lets a test
 * prepare a state before the code runs and check it afterwards. The action methods do no work:
 * they append a line to calls, in the order they were made, and the two that return a result take
 * it from a field. The control accessors hand out real Qt widgets that the constructor creates, so
 * signals and view behaviour work as usual.
 */
#pragma once

#include "nuvrelclient/ui/MainFormIntf.h"

#include <QAbstractButton>
#include <QListView>
#include <QStringList>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

// A small selection window for tests: plain controls behind the members, and a record of the calls
// made on it ("Pick", "GoToLocation <location> <clear>", ...).
class TestMainForm : public QWidget, public IMainForm {
public:
    TestMainForm();

    QWidget* Widget() override { return this; }
    QString Location() const override { return location; }
    void SetLocation(const QString& v) override { location = v; }
    int Command() const override { return command; }
    void SetCommand(int v) override { command = v; }
    QString Parametr() const override { return parameters; }
    void SetParametr(const QString& v) override { parameters = v; }
    bool IsAfterMeasure() const override { return afterMeasure; }
    void SetIsAfterMeasure(bool v) override { afterMeasure = v; }
    automation::Ptr<trelmo::IBOResponse> RetResponse() const override { return response; }
    void SetRetResponse(const automation::Ptr<trelmo::IBOResponse>& v) override { response = v; }
    bool User_Can_Change_FXC() const override { return canChangeFXC; }

    QString Caption() const override { return windowTitle(); }
    QIcon Icon() const override { return windowIcon(); }
    QList<QIcon> ILToolbar() const override { return toolbar; }
    QTreeView* Tree() override { return tree; }
    int tcCurrentTree() const override { return currentTree; }
    void SetTcCurrentTree(int v) override { currentTree = v; }
    QAbstractItemView* SRList() override { return results; }
    QAbstractButton* tbLastInserted() override { return history; }
    QAbstractButton* btnPick() override { return pick; }
    QWidget* pnTree() override { return treePanel; }
    QWidget* FXCConfigPage() override { return configPage; }

    int TreePanelWidth() const override { return treeWidth; }
    void SetTreePanelWidth(int v) override { treeWidth = v; }
    int LowerPanelHeight() const override { return lowerHeight; }
    void SetLowerPanelHeight(int v) override { lowerHeight = v; }
    int PreviewWidth() const override { return previewWidth; }
    void SetPreviewWidth(int v) override { previewWidth = v; }

    // The parameter table is ignored; the record holds just the flag, as "CreatePT2 1" or
    // "CreatePT2 0".
    void CreatePT2(bool afterMeasure, TParamTable*) override;
    void FillParamsAccordingToLastLocations() override {
        calls << QStringLiteral("FillParamsAccordingToLastLocations");
    }
    void FilterFXCConfigTree() override { calls << QStringLiteral("FilterFXCConfigTree"); }
    bool GoToLocation(const QString& location, bool clearFilters) override;
    bool initEx() override;
    void initForm(TVXSystemState&) override { calls << QStringLiteral("initForm"); }
    void Pick() override { calls << QStringLiteral("Pick"); }
    void SetControlsVisibility() override { calls << QStringLiteral("SetControlsVisibility"); }
    void tcCurrentTreeChange() override { calls << QStringLiteral("tcCurrentTreeChange"); }

    // Writing these fields or going through the setters has the same effect: no setter is recorded
    // in calls or triggers anything else.
    QString location, parameters;
    int command = 0;
    bool afterMeasure = false;
    bool canChangeFXC = true;
    automation::Ptr<trelmo::IBOResponse> response;
    QList<QIcon> toolbar;
    int currentTree = 0;
    int treeWidth = 0, lowerHeight = 0, previewWidth = 0;
    // Both results start as success; a test sets one to false before the call to take the client
    // down its failure path.
    bool initExResult = true;
    bool goToResult = true;
    QStringList calls;

    // These have no initialisers because the constructor assigns each of them. Qt's parent chain
    // owns them, so they die with the form and must not be deleted separately.
    QTreeView* tree;
    QListView* results;
    QToolButton* history;
    QToolButton* pick;
    QWidget* treePanel;
    QWidget* configPage;
};
