// The dialog of one typo-size row: its designation, its lines with their visibility in the designation,
// prefix and suffix, and the value dialog of a line. Edits an existing row or enters new ones; works
// inside an undo block of its own, nested in the table editor's.
#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>
#include <memory>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TcxBoldGridTableView;
class TSortament;
class TTypoSizeValue;

namespace osys {
class ListHandle;
class OclVariables;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TfrmTypoSizeValueEditor : public TObjectSpaceForm {
    Q_OBJECT
public:
    TfrmTypoSizeValueEditor(TObjectSpace* space, TSortament* sortament, bool extended,
                            QWidget* parent = nullptr);
    ~TfrmTypoSizeValueEditor() override;

    // Edits the row; true when the change was accepted.
    bool EditTypoSize(TTypoSizeValue* row);
    // Makes a new row and shows it; answers the row (none when it was dropped) and whether
    // "Непрерывный ввод" stayed checked.
    TTypoSizeValue* EnterTypoSizes(bool& continuous);

    TTypoSizeValue* Row() const { return row_; }
    bool NewMode() const { return newMode_; }
    bool Accepted() const { return accepted_; }
    // The lines listed, in order.
    QList<osys::Object*> Lines() const;
    // Whether a line has a visibility check box, and whether the user may change it.
    static bool HasVisibilityCheck(osys::Object* line);
    bool VisibilityReadOnly(osys::Object* line) const;
    static bool LineVisible(osys::Object* line);
    void UpdateActions();

    QLineEdit* edtDesignation = nullptr;
    TcxBoldGridTableView* tvLines = nullptr;
    QCheckBox* cbContinuous = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction *ActionSelectAll, *ActionSelectNone, *ActionEdit;
    int VisibleColumn = -1;
    int EditColumn = -1;

public slots:
    void done(int result) override;

private:
    void BuildWindow();
    void Bind(TTypoSizeValue* row);
    // The check box cell clicked: the visibility written at once.
    void ToggleVisibility(osys::Object* line);
    void SetAllVisible(bool visible);
    void EditLine();
    // Builds the designation again; a failure is reported.
    void Rebuild();
    void RefreshView();
    void OkClick();
    bool CanClose();
    void Finish();

    TSortament* sortament_;
    TTypoSizeValue* row_ = nullptr;
    bool newMode_ = false;
    bool accepted_ = false;
    bool undoOpen_ = false;
    bool finished_ = false;
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::OclVariables> variables_;
    std::unique_ptr<osys::ReferenceHandle> rowHandle_;
    std::unique_ptr<osys::ListHandle> lines_;
};

// The dialog for rows of the sortament; extended lists the auxiliary line whatever the pattern says.
std::unique_ptr<TfrmTypoSizeValueEditor> CreateTypoSizeValueEditor(TObjectSpace* space, TSortament* sortament,
                                                                   bool extended);
