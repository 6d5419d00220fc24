#pragma once
// What callers of the property value dialog need without reaching into its folder: the mode record,
// the settings record with its defaults, and the dialog's openers in the window-services table
// (ClientServices.h). The dialog itself lives in PropValueEditor.h.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class TContext;
class TMeasurementUnit;
class TObjectSpace;
class TPropDef;
class TPropDefGroup;
class TPropHavingObject;
class TPropValue;

// How the dialog is opened: 0 a new value, 1 an existing value edited, 2 view only (any other mode
// acts as view). The caller's window, when given, is repainted while the dialog idles.
struct TPropValueDialogMode {
    qint32 Mode = 2;
    QPointer<QWidget> Window;
};

inline TPropValueDialogMode PropValueDialogModeView() {
    return {2, nullptr};
}
inline TPropValueDialogMode PropValueDialogModeNew() {
    return {0, nullptr};
}
inline TPropValueDialogMode PropValueDialogModeEdit() {
    return {1, nullptr};
}

// Flags of the settings.
enum : quint8 {
    pveShowPropDef = 1,
    pveShowContext = 2,
    pveShowHelp = 4,
    pveShowDescription = 8,
    pveTransientValues = 16,
};

struct TPropValueEditorSettings {
    TMeasurementUnit* MeasurementUnit = nullptr;     // the unit an existing value is shown in
    std::function<void(TPropValue*)> OnNewValue;     // after OK in mode 0
    std::function<void(TPropValue*)> OnValueChanged; // after OK in mode 1
    std::function<void()> OnClose;
    quint8 Flags = pveShowPropDef | pveShowContext | pveShowHelp | pveShowDescription;
    QString Caption;
    qint32 HelpContext = -1;            // -1 stands for the dialog's own help page
    TPropDefGroup* RootGroup = nullptr; // material pairs: the definitions lie under it
};

inline void InitPropValueEditorSettings(TPropValueEditorSettings& settings) {
    settings = TPropValueEditorSettings();
}

// The dialog's openers as the window-services table carries them.
using TShowPropValueEditor =
    std::function<TPropValue*(TObjectSpace* space, const TPropValueDialogMode& mode, TPropValue* value,
                              TPropValueEditorSettings& settings, TPropHavingObject* owner)>;
using TShowPropValueEditorForValue = std::function<void(TObjectSpace* space, const TPropValueDialogMode& mode,
                                                        TPropValue* value, TPropHavingObject* owner)>;
using TShowPropValueEditorForPropDef =
    std::function<void(TObjectSpace* space, const TPropValueDialogMode& mode, TPropHavingObject* owner,
                       TContext* context, TPropDef* definition)>;
