#pragma once

#include "nuvrelclient/core/SystemState.h"
#include "nuvrelclient/ui/ExtraProps.h"

#include <QSize>
#include <functional>
#include <memory>

class IMainForm;
class QWidget;
class TfrmAbout;
class TfrmAdvice;
class TfrmExtraProps;
class TfrmTextInput;
// Windows of later work; their Create/Free pairs come with them.
class TfrFind;
class TfrFXCConfig;
class TfrHistory;
class TfrmParamTable;
class TfrmAddToFav;
class TfrmAddFindCond;
class TfrmMultiUsageAdd;

// The key of the stored window geometry, under the current user.
inline const QString GUIFormsRegKey = QStringLiteral("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS\\UI");

// The windows of one session: the selection window, the dialogs it opens and the configurator frame.
// The session keeps it as its GUI; other code reaches the windows only through it. UI thread only.
class TGUIForms : public TGUIFormsBase {
public:
    TGUIForms() = default;
    ~TGUIForms() override; // Destroy
    TGUIForms(const TGUIForms&) = delete;
    TGUIForms& operator=(const TGUIForms&) = delete;

    // The form manager of the session, made when it has none. Null when the session's GUI is another
    // kind of manager.
    static TGUIForms* Of(TVXSystemState& session);

    // The selection window comes from the factory its window registers (tests register their own).
    using MainFormFactory = std::function<std::unique_ptr<IMainForm>()>;
    static void SetMainFormFactory(MainFormFactory factory);
    // Creates the selection window once: the factory's window when one is set, else the selection window.
    void CreateMainForm();

    void CreateAboutForm();
    void FreeAboutForm();
    void CreateTextInputForm();
    void FreeTextInputForm();
    // The search-condition dialog also gets the session.
    void CreateAddFindConditionForm(TVXSystemState& session);
    void FreeAddFindConditionForm();
    void CreateAdviceForm();
    void FreeAdviceForm();
    void CreateExtraPropsForm();
    void FreeExtraPropsForm();
    void CreateAddToFavForm();
    void FreeAddToFavForm();
    // The size choice window, owned by the selection window (it takes the window's icon itself).
    void CreatePTForm(TVXSystemState& session);
    void FreePTForm();
    // The usage-limits dialog; its stored geometry is applied on creation and saved before freeing.
    void CreateMultiUsageAddForm();
    void FreeMultiUsageAddForm();
    // The configurator frame, made once on the selection window's fastener-connection page (which owns
    // it), its texts translated; the selection window gives it the session (SetSSS).
    void CreateFXCConfigFrame();

    // Restores the selection window's geometry from the registry.
    void LoadControlPositions();
    // The usage-limits dialog's size and splitter: applied each when stored, and saved.
    void LoadMultiUsageGeometry(QWidget* dialog, const std::function<void(int)>& setSplitter);
    void SaveMultiUsageGeometry(QWidget* dialog, int splitter);

    // The desktop size the stored geometry must fit (the primary screen's unless replaced).
    std::function<QSize()> DesktopSize;

    std::unique_ptr<IMainForm> MainForm;
    TfrFind* frFind = nullptr;
    TfrFXCConfig* frFXCConfig = nullptr;
    TfrHistory* frHistory = nullptr;
    TfrmParamTable* PTForm = nullptr;
    TfrmAbout* AboutForm = nullptr;
    TfrmAddToFav* AddToFavForm = nullptr;
    TfrmAddFindCond* AddFindConditionForm = nullptr;
    TfrmTextInput* TextInputForm = nullptr;
    TfrmAdvice* AdviceForm = nullptr;
    TfrmMultiUsageAdd* MultiUsageAddForm = nullptr;
    TfrmExtraProps* ExtraPropsForm = nullptr;

private:
    QWidget* owner() const;
    QSize desktop() const;
    void saveControlPositions();
};

// The transferable properties as the form manager's unit names them.
class TGUIExtraProps : public TExtraProps {};
