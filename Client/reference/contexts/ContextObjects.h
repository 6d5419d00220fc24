#pragma once

// The property values that use a context: the check before a context is deleted, and the window of the
// objects and values with the context, from which values are edited or moved to another context.

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

#include <vector>

class QAction;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TContext;
class TPropValue;

// The values of a context by what holds them: objects that are not pairs, gluings, material pairs.
struct TContextValues {
    std::vector<TPropValue*> objects, gluings, pairs;
    bool Empty() const { return objects.empty() && gluings.empty() && pairs.empty(); }
};
// The context's values (with their definitions and owners fetched), each list ordered by the owner's
// display value and then the property name; none for a missing or deleted context.
TContextValues ContextValues(TObjectSpace* space, TContext* context);

// "Свойства данного контекста": what the deletion of a context touches (help 1).
class TfrmCanDeleteContext : public TManagedForm {
    Q_OBJECT
public:
    TfrmCanDeleteContext(const TContextValues& values, QWidget* parent = nullptr);
    QTabWidget* pcValues;
    QTreeWidget* tvObjects; // "Свойства объектов"
    QTreeWidget* tvPairs;   // "Свойства пар объектов"
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// "Объекты и свойства с указанным контекстом" (help 16).
class TfrmContextProperties : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmContextProperties(TObjectSpace* space, bool editable, TContext* context, QWidget* parent = nullptr);

    // Reloads the values and shows the tabs that have rows (the first of objects, gluings, pairs active).
    void Refill();
    void UpdateActions();
    QTreeWidget* CurrentGrid() const;
    TPropValue* FocusedValue() const;
    std::vector<TPropValue*> SelectedValues() const;
    // The object a cell's button stands for (the object, a member or the glue); none for another cell.
    static osys::Object* CellObject(QTreeWidget* grid, int row, int column);
    // The cell's button: the information of its object (of an object only when its categories permit).
    void ShowCellObject(QTreeWidget* grid, int row, int column);

    QTabWidget* pcValues;
    QTreeWidget* tvObjects; // "Свойства объектов"
    QTreeWidget* tvGluings; // "Свойства клеевых соединений"
    QTreeWidget* tvPairs;   // "Свойства пар объектов"
    QAction* ActionFavorites;
    QAction* ActionEdit;
    QAction* ActionMove;
    QPushButton* btnClose;

private:
    void AddToFavorites();
    void Edit();
    void MoveToContext();

    TContext* context_;
    bool editable_;
};

// Shows the window modally; answers its modal result.
int ShowContextObjects(TObjectSpace* space, bool editable, TContext* context);
