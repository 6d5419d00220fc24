// The coating assignment dialog "Назначение покрытия": one row per item of a coating property for one
// material or group, whether the object owns, inherits or lacks the kind's assignment for the item,
// and one designation column per property of the kind's designation pattern.
#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TAbsTreeElement;
class TCoating;
class TCoatingEx;
class TFieldDef;
class TPropDef;
class TTmpCoatingEx;

class TfrmSetCoating : public TObjectSpaceForm {
    Q_OBJECT
public:
    // Fixed columns before the designation columns.
    enum { ColCheck, ColInherited, ColItem, FixedColumns };

    explicit TfrmSetCoating(QWidget* parent = nullptr);
    ~TfrmSetCoating() override;

    // Binds the dialog; the rows stay the caller's. In view mode nothing the user does reaches the data.
    void Bind(TAbsTreeElement* leftMember, TCoating* kind, TPropDef* propDef,
              const std::vector<TTmpCoatingEx*>& rows, bool view);
    // Runs modally: in edit mode inside one undo block kept by "OK", dropped otherwise.
    void Execute();

    // The designation columns' fields, in column order, and the rows in grid order.
    const std::vector<TFieldDef*>& Columns() const { return columns_; }
    const std::vector<TTmpCoatingEx*>& Rows() const { return rows_; }
    bool Accepted() const { return accepted_; }
    // Re-reads every cell from the rows, in place (safe inside the grid's own change signals).
    void RefreshCells();
    // The cell's editor took the text (number and text cells) or the item (list cells; none for the
    // empty entry). False when a number is refused: the error has been shown.
    bool CommitCell(int row, int column, const QString& text, osys::Object* item = nullptr);
    // The number cell's ellipsis: the property value dialog on the value of the column's property on
    // the row's own assignment (made first; the value too when there is none). False when nothing opened.
    bool EditFullValue(int row, int column);

    QLineEdit* CoatingName = nullptr;
    QLineEdit* PatternText = nullptr;
    QLineEdit* MaterialName = nullptr;
    QTableWidget* Grid = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    // "Информация о покрытии..." (also the ellipsis of the kind's name) and the ellipsis of the material.
    QAction* ActionCoatingInfo = nullptr;
    QAction* ActionMaterialInfo = nullptr;

    void done(int result) override;

private:
    void BuildColumns();
    void CheckClicked(int row);

    TAbsTreeElement* leftMember_ = nullptr;
    TCoating* kind_ = nullptr;
    TPropDef* propDef_ = nullptr;
    std::vector<TTmpCoatingEx*> rows_;
    std::vector<TFieldDef*> columns_;
    bool view_ = false;
    bool accepted_ = false;
    bool filling_ = false;
};

// The dialog in edit mode over the caller's rows of the material, kind and property.
void EditCoatingList(TObjectSpace* space, TAbsTreeElement* leftMember, TCoating* kind, TPropDef* propDef,
                     const std::vector<TTmpCoatingEx*>& rows);
// The dialog in information mode for one assignment: rows of its own, one per item of the property of
// the assignment's item, deleted on every way out.
void ShowSetCoating(TObjectSpace* space, TCoatingEx* assignment);

// Gives the editor dispatch the opener of the information on an assignment.
void RegisterCoatingTools();
