#pragma once

#include "Client/core/space/ObjectSpaceImpl.h"

#include <QList>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TExternalTool;
class TUserConfig;

// "Инструменты. Настройка": the editor of one external tool of the user's Tools menu. The edits write
// into the tool as they change; the caller's undo block keeps or drops what was written.
class TfrmSetupTools : public TObjectSpaceForm {
    Q_OBJECT
public:
    explicit TfrmSetupTools(QWidget* parent = nullptr);

    // Binds the edits to the tool (none: empty and read-only).
    void SetTool(TExternalTool* tool);
    TExternalTool* Tool() const { return tool_; }

    QLineEdit* edCaption;
    QLineEdit* edProgram;
    QToolButton* btnProgram;
    QLineEdit* edWorkDir;
    QLineEdit* edParams;
    QPushButton* btnOK;
    QPushButton* btnExit;
    QPushButton* btnHelp;

    bool IsNew = false;
    bool Confirmed = false;
    // Where the program chooser starts.
    QString InitialFile;

    // The program chooser: the executable becomes the chosen file's bare name and the working folder
    // its folder.
    void ChooseProgram();
    // OK: enabled only while the caption and the executable, trimmed, are not empty.
    void UpdateOk();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Confirm();
    void FieldEdited(const QString& text);

    TExternalTool* tool_ = nullptr;
    bool loading_ = false;
};

// Edits the tool modally inside one undo block of the object space; without a tool, a new one of the
// user's configuration. Answers the edited tool; a new tool the user cancelled is gone, and none is
// answered for it.
TExternalTool* ShowToolEditor(TObjectSpace* space, TExternalTool* tool, QWidget* parent = nullptr);

// Fills the Tools menu: the given actions in order, then a separator and one item per external tool of
// the configuration, which starts the tool.
void BuildToolsMenu(TUserConfig* config, QMenu* menu, const QList<QAction*>& actions);

// Starts the tool: its executable's bare name from its working folder (else the executable's folder,
// else the program's), with its parameters split into arguments, through the dialog service. A start
// that fails shows "Ошибка выполнения (открытия) \"%s\"" with the executable.
void RunExternalTool(TExternalTool* tool);

// Where RunExternalTool starts the tool: the bare file name and the folder.
void ExternalToolStart(const TExternalTool* tool, QString& file, QString& folder);
