#pragma once
// How the properties panel orders an object's values: alphabetically, or by three blocks (designation
// pattern, inherited, own) in the user's order, the designation block optionally by the pattern. The
// choice is the configuration's five-letter sortProperties text.

#include "Client/base/CustomApplication.h"

#include <QString>

class QAction;
class QButtonGroup;
class QRadioButton;
class QTreeWidget;
class QWidget;
class TUserConfig;

// The ordering text read into its parts. A stored text comes from the settings file: whatever part of
// it cannot be read takes the default "AIOD+" (a block order that is not a permutation of D, I and O
// takes "IOD"), so the dialog always opens and OK always writes a valid text.
struct TPropertiesOrdering {
    bool Alphabetical = true;
    QString Blocks = QStringLiteral("IOD");
    bool ByTemplate = true;

    static TPropertiesOrdering Read(const QString& text);
    QString Text() const;
    // Whether the text is one the ordering can be read from without a default.
    static bool IsValid(const QString& text);
};

class TfrmOrderingProperties : public TManagedForm {
    Q_OBJECT
public:
    explicit TfrmOrderingProperties(QWidget* parent = nullptr);

    void SetUserConfig(TUserConfig* config);
    // The block order shown (the letters of the rows, top to bottom).
    QString ShownBlocks() const;
    void UpdateActions();

    QRadioButton *rbAlphabetical = nullptr, *rbUser = nullptr;
    QWidget* pnUserSettings = nullptr;
    QTreeWidget* tlBlocks = nullptr;
    QAction *ActionUp = nullptr, *ActionDown = nullptr, *ActionByTemplate = nullptr;

    void TypeChosen();
    void Move(int delta);
    void Accept();

private:
    void FillRows(int focused);

    TUserConfig* config_ = nullptr;
    TPropertiesOrdering ordering_;
};

// The dialog for the configuration: modal; OK writes sortProperties, cancel writes nothing.
void ShowOrderingProperties(TUserConfig* config);
