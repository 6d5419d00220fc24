/*
 * Builds the window's plain controls side by side in one row and implements the recorded calls
 * that are not inline in the header. GoToLocation and initEx answer with the result fields a test
 * can set beforehand.
 */
#include "testsupport/nuvrelclient/TestMainForm.h"

#include <QHBoxLayout>

TestMainForm::TestMainForm() {
    setWindowTitle(QStringLiteral("Выбор изделия"));
    auto* layout = new QHBoxLayout(this);
    treePanel = new QWidget(this);
    // The tree is a child of the panel and is not in the layout itself, so hiding the panel hides
    // the tree too.
    tree = new QTreeView(treePanel);
    results = new QListView(this);
    history = new QToolButton(this);
    history->setCheckable(true);
    pick = new QToolButton(this);
    configPage = new QWidget(this);
    layout->addWidget(treePanel);
    layout->addWidget(results);
    layout->addWidget(history);
    layout->addWidget(pick);
    layout->addWidget(configPage);
}

void TestMainForm::CreatePT2(bool measured, TParamTable*) {
    calls << QStringLiteral("CreatePT2 %1").arg(measured);
}

bool TestMainForm::GoToLocation(const QString& where, bool clearFilters) {
    calls << QStringLiteral("GoToLocation %1 %2").arg(where).arg(clearFilters);
    return goToResult;
}

bool TestMainForm::initEx() {
    calls << QStringLiteral("initEx");
    return initExResult;
}
