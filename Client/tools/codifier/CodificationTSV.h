// The typo-size codes window ("Кодификация типоразмеров"): the typo-size codes frame on its own, opened
// by the codifier, the template picker, the setup window and the code assignment dialog.
#pragma once

#include "Client/base/CustomApplication.h"
#include "Client/core/space/ObjectSpaceImpl.h"

class QAction;
class TframeTSVCodes;
class TCodificationObject;

class TfrmCodificationTSV : public TObjectSpaceForm, public ITrackedForm {
    Q_OBJECT
public:
    explicit TfrmCodificationTSV(TObjectSpace* space, QWidget* parent = nullptr);

    // The object's typo-size is focused and its sortament fixed; none: any sortament may be chosen.
    void Setup(TCodificationObject* object, bool editable);
    void TrackedFormNotify(quint8 code) override;

    TframeTSVCodes* Frame = nullptr;
    QAction* actExit = nullptr; // "Закрыть" (Alt+X)
};

// Opens the window for the codification object (none: no sortament yet) in the object's space, or the
// session's; answers the modal result. The window is made for the call and goes when it closes.
int ShowTypoSizeCodes(TCodificationObject* object, bool editable);
