#pragma once

#include "Client/core/space/search/SearchItemEditor.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The text comparison: three choices, the pattern, and the pattern syntax in the manner of SQL LIKE,
// which replaces the choices.
class TFrameTextSearchItem : public QWidget {
    Q_OBJECT
public:
    explicit TFrameTextSearchItem(QWidget* parent = nullptr);

    // The longest pattern a condition takes. A longer one (pasted, say) is refused with a message
    // under the field, never cut to fit: a cut pattern would search for something else.
    static constexpr int MaxPatternLength = TCustomSearch::MaxPatternLength;

    QGroupBox* rgTextOp;
    QButtonGroup* textOps;
    QLineEdit* edPattern;
    QLabel* lbTooLong;
    QCheckBox* cbSQLLike;

    // Whether the pattern is within MaxPatternLength.
    bool PatternFits() const;
    // 7 with SQL LIKE; else 8, 9, 10 by the choice; 0 without one.
    int GetOperation() const;
    void SetOperation(int code);
    // -1 for no choice.
    int Choice() const;
    void SetChoice(int index);
    QString GetPattern() const;
    void SetPattern(const QString& text);
    void SetEditable(bool editable);

private:
    // A code the choices cannot show (11 "Не содержит" of a loaded condition): kept until the user
    // picks a comparison, so confirming the dialog does not turn it into another one.
    int kept_ = 0;
};

// The name, code, designation and description conditions, and the name of classifier objects.
class TfrmTextSearchItemEditor : public TCustomSearchItemEditor, public ITextSearchItemEditor {
    Q_OBJECT
public:
    TfrmTextSearchItemEditor();

    TFrameTextSearchItem* FrameTextSearchItem;

    int GetOperation() const override { return FrameTextSearchItem->GetOperation(); }
    void SetOperation(int code) override { FrameTextSearchItem->SetOperation(code); }
    bool CanApply() const override;
    void SetMode(int mode) override;
    void SaveSettings(TSettings& settings) const override;
    void LoadSettings(const TSettings& settings) override;

    QString GetPattern() const override { return FrameTextSearchItem->GetPattern(); }
    void SetPattern(const QString& text) override { FrameTextSearchItem->SetPattern(text); }
    void FocusPattern() override;
};

// The status of a sortament instance with "Равно" or "Не равно".
class TfrmSortamentExStatusSearchItemEditor : public TCustomSearchItemEditor, public IStatusSearchItemEditor {
    Q_OBJECT
public:
    TfrmSortamentExStatusSearchItemEditor();

    QGroupBox* rgStatus;
    QButtonGroup* statuses;
    QComboBox* cbOperation;

    int GetOperation() const override;
    void SetOperation(int code) override;
    void SetMode(int mode) override;
    void SetCaptionWidth(int width) override;
    int GetValue() const override;
    void SetValue(int status) override;
};

// Selects the entry of a combo box whose data is the code; false when none carries it.
bool SelectCodeEntry(QComboBox* box, int code);
