/*
 * Edits one external tool of the user's configuration in a modal dialog, lists the configured
 * tools in a menu and starts them. ShowToolEditor opens an undo block, takes or creates a tool and
 * binds it with SetTool; from then on a changed field goes through FieldEdited straight into the
 * tool. The block is committed when Confirm has set Confirmed and cancelled otherwise.
 * BuildToolsMenu makes items whose clicks reach RunExternalTool, which takes its file and folder
 * from ExternalToolStart.
 */
#include "Client/ui/SetupTools.h"

#include "Client/base/DialogService.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/ShellUtils.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/model/BusinessClasses.h"
#include "Client/ui/StoredTextField.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Settings written for the original program may name folders with "\".
QString Slashed(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QLineEdit* NamedEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

TfrmSetupTools::TfrmSetupTools(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmSetupTools"));
    setWindowTitle(LocalizeString(QStringLiteral("Инструменты. Настройка")));
    SetHelpContext(41);
    edCaption = NamedEdit("edCaption", this);
    edProgram = NamedEdit("edProgram", this);
    edWorkDir = NamedEdit("edWorkDir", this);
    edParams = NamedEdit("edParams", this);
    for (auto [edit, member] : {std::pair{edCaption, "caption"}, std::pair{edProgram, "executable"},
                                std::pair{edWorkDir, "workDir"}, std::pair{edParams, "params"}})
        LimitToStoredText(edit, {TExternalTool::ClassName, member});
    btnProgram = new QToolButton(this);
    btnProgram->setObjectName(QStringLiteral("btnProgram"));
    btnProgram->setText(QStringLiteral("..."));
    auto* program = new QHBoxLayout;
    program->setContentsMargins(0, 0, 0, 0);
    program->addWidget(edProgram, 1);
    program->addWidget(btnProgram);
    auto* form = new QFormLayout;
    form->addRow(LocalizeString(QStringLiteral("Заголовок")), edCaption);
    form->addRow(LocalizeString(QStringLiteral("Программа")), program);
    form->addRow(LocalizeString(QStringLiteral("Рабочий каталог")), edWorkDir);
    form->addRow(LocalizeString(QStringLiteral("Параметры")), edParams);
    btnOK = new QPushButton(LocalizeString(QStringLiteral("O&K")), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnExit = new QPushButton(LocalizeString(QStringLiteral("О&тмена")), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnHelp = new QPushButton(LocalizeString(QStringLiteral("С&правка")), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnExit);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());

    ConnectGuarded(btnProgram, &QToolButton::clicked, this, [this] { ChooseProgram(); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { Confirm(); });
    ConnectGuarded(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    for (QLineEdit* edit : {edCaption, edProgram, edWorkDir, edParams})
        connect(edit, &QLineEdit::textChanged, this, &TfrmSetupTools::FieldEdited);
    UpdateOk();
}

// Each edit writes its field into the tool as it changes (not while the tool is being shown).
void TfrmSetupTools::FieldEdited(const QString& text) {
    // The write needs a bound tool and a change that did not come from SetTool, whose own setText
    // calls also arrive here with loading_ set. A direct call would have no sender() and write
    // nothing.
    if (tool_ && !loading_) {
        const QObject* edit = sender();
        if (edit == edCaption)
            tool_->SetCaption(text);
        else if (edit == edProgram)
            tool_->SetExecutable(text);
        else if (edit == edWorkDir)
            tool_->SetWorkDir(text);
        else if (edit == edParams)
            tool_->SetParams(text);
    }
    UpdateOk();
}

void TfrmSetupTools::SetTool(TExternalTool* tool) {
    tool_ = tool;
    // setText emits textChanged, so without this flag loading would write into the tool what it
    // just read, cut to the field's limit where the stored text is longer.
    loading_ = true;
    edCaption->setText(tool ? tool->GetCaption() : QString());
    edProgram->setText(tool ? tool->GetExecutable() : QString());
    edWorkDir->setText(tool ? tool->GetWorkDir() : QString());
    edParams->setText(tool ? tool->GetParams() : QString());
    loading_ = false;
    for (QLineEdit* edit : {edCaption, edProgram, edWorkDir, edParams})
        edit->setReadOnly(!tool);
    UpdateOk();
}

void TfrmSetupTools::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // The height stays; only the width follows the user.
    setFixedHeight(height());
    setMinimumWidth(300);
    setMaximumWidth(QWIDGETSIZE_MAX);
}

void TfrmSetupTools::UpdateOk() {
    // The folder and the parameters are left out because both may stay empty; a caption of blanks
    // alone counts as empty.
    btnOK->setEnabled(!edCaption->text().trimmed().isEmpty() && !edProgram->text().trimmed().isEmpty());
}

void TfrmSetupTools::ChooseProgram() {
    const QString filter = FileChooserFilter(LocalizeString(
        QStringLiteral("Файлы программ (*.exe;*.com;*.pif)|*.exe;*.com;*.pif|Все файлы (*.*)|*.*")));
    const QString chosen = DialogService().GetOpenFileName(this, QString(), InitialFile, filter);
    if (chosen.isEmpty())
        return;
    // For C:\Tools\calc.exe the path becomes C:/Tools/calc.exe and cut is 8: the program is
    // calc.exe and the folder C:/Tools. With cut 0 the folder is the root itself, and with no
    // slash cut is -1, so mid(0) keeps the whole name and the folder is empty.
    const QString path = Slashed(chosen);
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    edProgram->setText(path.mid(cut + 1));
    edWorkDir->setText(cut > 0 ? path.left(cut) : cut == 0 ? QStringLiteral("/") : QString());
}

void TfrmSetupTools::Confirm() {
    if (!btnOK->isEnabled())
        return;
    btnOK->setFocus();
    // ShowToolEditor decides by this flag and not by the dialog's result, so it is set before
    // accept() closes the form.
    Confirmed = true;
    accept();
}

// Returns null without a space, undo manager, configuration or system, before anything is changed.
// A cancelled edit of an existing tool still returns that tool, so a non-null answer does not mean
// that the user confirmed.
TExternalTool* ShowToolEditor(TObjectSpace* space, TExternalTool* tool, QWidget* parent) {
    TUndoManager* undo = space ? space->UndoManager() : nullptr;
    TUserConfig* config = space ? space->GetCurrentConfig() : nullptr;
    if (!undo || !config || !space->GetSystem())
        return nullptr;
    TfrmSetupTools editor(parent);
    editor.SetObjectSpace(space);
    // Recorded now, because tool is pointed at the new object below and could no longer tell the
    // two cases apart.
    editor.IsNew = !tool;
    // Opened before the new tool is created, so that cancelling takes back its creation along with
    // the field edits.
    undo->BeginChanges();
    bool confirmed = false;
    try {
        QString caption;
        if (tool) {
            editor.InitialFile = Slashed(tool->GetFullFileName());
            GetEditModeCaption(dmEdit, caption);
        } else {
            tool = static_cast<TExternalTool*>(
                space->GetSystem()->create(QString::fromUtf8(TExternalTool::ClassName)));
            tool->SetConfig(config);
            GetEditModeCaption(dmAdd, caption);
        }
        editor.setWindowTitle(caption);
        editor.SetTool(tool);
        editor.Confirmed = false;
        editor.ShowModal();
        confirmed = editor.Confirmed;
    } catch (...) {
        undo->CancelChanges();
        throw;
    }
    if (confirmed) {
        undo->CommitChanges();
        return tool;
    }
    undo->CancelChanges();
    // The new tool was created inside the cancelled block, so its pointer must not reach the
    // caller.
    return editor.IsNew ? nullptr : tool;
}

void ExternalToolStart(const TExternalTool* tool, QString& file, QString& folder) {
    const QString executable = Slashed(tool->GetExecutable());
    const int cut = executable.lastIndexOf(QLatin1Char('/'));
    file = executable.mid(cut + 1);
    folder = tool->GetWorkDir();
    // A stored work folder wins even over a folder written in the executable. With none,
    // C:\Tools\calc.exe gives calc.exe in C:/Tools, while a bare calc.exe leaves the folder empty
    // here and falls to the application's directory.
    if (folder.isEmpty())
        folder = cut > 0 ? executable.left(cut) : cut == 0 ? QStringLiteral("/") : QString();
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    folder = Slashed(folder);
}

void RunExternalTool(TExternalTool* tool) {
    if (!tool)
        return;
    QString file, folder;
    ExternalToolStart(tool, file, folder);
    try {
        DialogService().ExecuteFile(file, tool->GetParams(), QStringLiteral("open"), folder);
    } catch (const EShellExecuteError&) {
        // Other exceptions pass to the caller. The %s is filled after translation, so the lookup
        // key stays constant, and with the stored executable rather than the bare file name.
        ShowError(LocalizeString(QStringLiteral("Ошибка выполнения (открытия) \"%s\""))
                      .replace(QStringLiteral("%s"), tool->GetExecutable()));
    }
}

void BuildToolsMenu(TUserConfig* config, QMenu* menu, const QList<QAction*>& actions) {
    if (!menu)
        return;
    // clear() deletes the items the menu owns, which include those made below by an earlier call,
    // but leaves alone passed actions that have another owner.
    menu->clear();
    for (QAction* action : actions)
        menu->addAction(action);
    if (!config)
        return;
    bool first = true;
    for (TExternalTool* tool : config->GetExternalTools()) {
        if (first)
            menu->addSeparator();
        first = false;
        QAction* item = menu->addAction(tool->GetCaption());
        item->setData(QVariant::fromValue(static_cast<void*>(tool)));
        // The tool may be gone by the time the item is clicked (the menu is rebuilt only when shown).
        ConnectGuarded(item, &QAction::triggered, menu, [config, tool] {
            // The captured pointer is only compared until it is found in the current list, so a
            // removed tool's item does nothing. config is used without such a check and must
            // outlive the menu's items.
            for (TExternalTool* current : config->GetExternalTools())
                if (current == tool) {
                    RunExternalTool(tool);
                    return;
                }
        });
    }
}
