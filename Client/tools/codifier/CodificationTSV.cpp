/*
 * Shows the typo-size codes frame in a modal window, with the frame's actions and an exit action
 * on a toolbar. ShowTypoSizeCodes builds the form for one call, fills it through Setup and only
 * then runs it. The frame does the listing and editing itself; the window just passes on the
 * object and the right to edit.
 */
#include "Client/tools/codifier/CodificationTSV.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/classification/CodificationCommon.h"
#include "Client/tools/codifier/CodificationTSVFrame.h"
#include "Client/tools/common/ToolWindow.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>
#include <exception>

TfrmCodificationTSV::TfrmCodificationTSV(TObjectSpace* space, QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCodificationTSV"));
    SetObjectSpace(space);
    setWindowTitle(LocalizeCodificationText(QStringLiteral("Кодификация типоразмеров")));
    SetHelpContext(322);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    layout->addWidget(toolbar);
    Frame = new TframeTSVCodes(space, QKeySequence(Qt::Key_Delete), this);
    layout->addWidget(Frame, 1);
    actExit = MakeToolAction(this, "ActionExit", "Закрыть", QKeySequence(Qt::ALT | Qt::Key_X));
    ConnectGuarded(actExit, &QAction::triggered, this, [this] { reject(); });
    // "Выход" is Alt+X; a bare Escape leaves the window open.
    KeepOpenOnEscape(this);
    for (QAction* a :
         {Frame->actOnlyAssigned, Frame->actAbility, Frame->actLocator, Frame->actDeleteCode, actExit})
        toolbar->addAction(a);
    resize(460, 440);
}

void TfrmCodificationTSV::Setup(TCodificationObject* object, bool editable) {
    Frame->SetEditable(editable);
    Frame->SetCodificationObject(object);
}

// Code 1 takes away the right to edit but leaves the window open on its object; other codes are
// ignored.
void TfrmCodificationTSV::TrackedFormNotify(quint8 code) {
    if (code == 1)
        Frame->SetEditable(false);
}

int ShowTypoSizeCodes(TCodificationObject* object, bool editable) {
    TObjectSpace* space = object ? FindObjectSpace(object) : FindObjectSpace();
    TfrmCodificationTSV form(space);
    // A failure while the frame is filled is shown here and the window never opens. The caller
    // then gets Rejected, the same answer as after the exit action.
    try {
        form.Setup(object, editable);
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
        return QDialog::Rejected;
    }
    return form.exec();
}
