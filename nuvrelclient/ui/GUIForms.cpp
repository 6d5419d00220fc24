/*
 * Creates the windows of a session on demand, frees them and keeps their geometry in the registry
 * between runs. The selection window should be made first, because owner() hands it to the dialogs
 * as parent and icon source; a dialog made earlier gets neither. A Create call does nothing while
 * its window exists, and a Free call clears the field so that a later Create builds a new window.
 * The destructor reads the geometry from the living selection window, then frees the dialogs, and
 * drops the selection window last.
 */
#include "nuvrelclient/ui/GUIForms.h"

#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/ui/ExtraPropsDialogs.h"
#include "nuvrelclient/ui/FXCConfigFrame.h"
#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/ui/MainFormIntf.h"
#include "nuvrelclient/ui/MultiUsageAdd.h"
#include "nuvrelclient/ui/ParamTableForm.h"
#include "nuvrelclient/ui/SmallDialogs.h"
#include "nuvrelclient/ui/trees/FindConditionDialog.h"
#include "nuvrelclient/ui/trees/ItemSelector.h"
#include "platform/system/Registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The factory lives in a function-local static, so it is constructed on first use and a
// registration made during static initialization finds it ready.
TGUIForms::MainFormFactory& mainFormFactory() {
    static TGUIForms::MainFormFactory factory;
    return factory;
}

void logCantOpenRead() {
    LogWarningTo(QStringLiteral("Can't OpenRead RegKey: ") + GUIFormsRegKey);
}

void logCantOpenWrite() {
    LogFatalTo(QStringLiteral("Can't Create\\OpenWrite RegKey: ") + GUIFormsRegKey);
}

// Creates a dialog once, owned by the selection window (its owner window), with the window's icon when
// asked.
template <class T> void createOnce(T*& field, QWidget* owner, bool withIcon) {
    if (field)
        return;
    field = new T(owner);
    // Without an owner there is no icon to copy, and no Qt parent to delete the dialog: only its
    // Free call does.
    if (withIcon && owner)
        field->setWindowIcon(owner->windowIcon());
}

// The field is cleared before the delete, so code that runs during the form's destruction already
// sees no form. A null field is harmless, which lets the destructor free dialogs that were never
// opened.
template <class T> void freeForm(T*& field) {
    T* form = field;
    field = nullptr;
    delete form;
}

} // namespace

TGUIForms* TGUIForms::Of(TVXSystemState& session) {
    if (!session.GUI)
        session.GUI = std::make_unique<TGUIForms>();
    return dynamic_cast<TGUIForms*>(session.GUI.get());
}

void TGUIForms::SetMainFormFactory(MainFormFactory factory) {
    mainFormFactory() = std::move(factory);
}

// The factory is consulted only here, so setting one after the window exists has no effect on that
// window.
void TGUIForms::CreateMainForm() {
    if (MainForm)
        return;
    if (mainFormFactory())
        MainForm = mainFormFactory()();
    else
        MainForm = std::make_unique<TfrmMain>();
}

QWidget* TGUIForms::owner() const {
    return MainForm ? MainForm->Widget() : nullptr;
}

// The fallback of 800 by 600 equals the default window size in LoadControlPositions, so the
// defaults (0 + 800 and 0 + 600) still pass the fit tests there when no screen is known.
QSize TGUIForms::desktop() const {
    if (DesktopSize)
        return DesktopSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(800, 600);
}

void TGUIForms::CreateAboutForm() {
    createOnce(AboutForm, owner(), true);
}

void TGUIForms::FreeAboutForm() {
    freeForm(AboutForm);
}

// The session is handed over only on creation; a call while the dialog exists returns early and
// leaves it with the session it already has.
void TGUIForms::CreateAddFindConditionForm(TVXSystemState& session) {
    if (AddFindConditionForm)
        return;
    createOnce(AddFindConditionForm, owner(), true);
    AddFindConditionForm->SetSSS(&session);
}

void TGUIForms::FreeAddFindConditionForm() {
    freeForm(AddFindConditionForm);
}

void TGUIForms::CreateAddToFavForm() {
    createOnce(AddToFavForm, owner(), true);
}

void TGUIForms::FreeAddToFavForm() {
    freeForm(AddToFavForm);
}

// Built without createOnce because the constructor needs the session as well as the owner.
void TGUIForms::CreatePTForm(TVXSystemState& session) {
    if (!PTForm)
        PTForm = new TfrmParamTable(owner(), &session);
}

void TGUIForms::FreePTForm() {
    freeForm(PTForm);
}

// The early return keeps the stored geometry from being applied again over a size the user has
// changed in the open dialog.
void TGUIForms::CreateMultiUsageAddForm() {
    if (MultiUsageAddForm)
        return;
    createOnce(MultiUsageAddForm, owner(), true);
    TfrmMultiUsageAdd* form = MultiUsageAddForm;
    LoadMultiUsageGeometry(form, [form](int height) { form->SetSplitterPosition(height); });
}

// The size and splitter have to be read while the dialog still exists, hence the save before the
// free.
void TGUIForms::FreeMultiUsageAddForm() {
    if (MultiUsageAddForm)
        SaveMultiUsageGeometry(MultiUsageAddForm, MultiUsageAddForm->SplitterPosition());
    freeForm(MultiUsageAddForm);
}

// Without a selection window nothing is made and the field stays null, so the call can be repeated
// once the window exists.
void TGUIForms::CreateFXCConfigFrame() {
    if (frFXCConfig || !MainForm)
        return;
    QWidget* page = MainForm->FXCConfigPage();
    frFXCConfig = new TfrFXCConfig(page);
    if (page) {
        // A widget holds only one layout, so an existing one is reused; a new QVBoxLayout built
        // with the page as parent installs itself on it.
        auto* layout = page->layout() ? page->layout() : new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frFXCConfig);
    }
    frFXCConfig->Localize();
}

void TGUIForms::CreateTextInputForm() {
    createOnce(TextInputForm, owner(), true);
}

void TGUIForms::FreeTextInputForm() {
    freeForm(TextInputForm);
}

void TGUIForms::CreateAdviceForm() {
    createOnce(AdviceForm, owner(), false);
}

void TGUIForms::FreeAdviceForm() {
    freeForm(AdviceForm);
}

void TGUIForms::CreateExtraPropsForm() {
    createOnce(ExtraPropsForm, owner(), false);
}

void TGUIForms::FreeExtraPropsForm() {
    freeForm(ExtraPropsForm);
}

// Needs the selection window and an existing key; otherwise the window keeps the geometry it was
// built with. A value missing from an existing key takes the default given in its read.
void TGUIForms::LoadControlPositions() {
    QWidget* w = owner();
    if (!w)
        return;
    const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    if (!key.exists()) {
        logCantOpenRead();
        return;
    }
    const qint64 fullScreen = key.readInteger(QStringLiteral("MFISFULLSCREEN"), 0);
    const int left = int(key.readInteger(QStringLiteral("MFLEFT"), 0));
    const int top = int(key.readInteger(QStringLiteral("MFTOP"), 0));
    const int width = int(key.readInteger(QStringLiteral("MFWIDTH"), 800));
    const int height = int(key.readInteger(QStringLiteral("MFHEIGHT"), 600));
    const int tree = int(key.readInteger(QStringLiteral("MFTREESPLITTER"), 256));
    const int lower = int(key.readInteger(QStringLiteral("MFPROPERTIESSPLITTER"), 264));
    const int preview = int(key.readInteger(QStringLiteral("MFIMAGESPLITTER"), 265));

    const QSize screen = desktop();
    QRect g = w->geometry();
    // Each axis is judged on its own. On a 1920 by 1080 desktop, left 1200 with width 800 ends at
    // 2000, so position and width both stay as they are, while top 100 with height 600 ends at 700
    // and is applied.
    if (left + width <= screen.width()) {
        g.moveLeft(left);
        g.setWidth(width);
    }
    if (top + height <= screen.height()) {
        g.moveTop(top);
        g.setHeight(height);
    }
    // The normal geometry is set before maximizing, so that restoring the window later returns it
    // to this rectangle.
    w->setGeometry(g);
    if (fullScreen == 1)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
    // The panel sizes are tested against the desktop, not against the window: a tree width of 256
    // passes on a 1920 wide desktop whatever width the window got above.
    if (tree < screen.width())
        MainForm->SetTreePanelWidth(tree);
    if (lower <= screen.height())
        MainForm->SetLowerPanelHeight(lower);
    if (preview <= screen.width())
        MainForm->SetPreviewWidth(preview);
}

// Runs from the destructor while MainForm is alive, since the window and its three panel sizes are
// read here. The names must match those in LoadControlPositions.
void TGUIForms::saveControlPositions() {
    QWidget* w = owner();
    if (!w)
        return;
    platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    if (!key.exists() && !key.create()) {
        logCantOpenWrite();
        return;
    }
    const bool maximized = w->windowState() & Qt::WindowMaximized;
    // A maximized window reports the screen-filling rectangle as its geometry; storing the normal
    // one keeps the size to return to.
    const QRect g = maximized ? w->normalGeometry() : w->geometry();
    const std::pair<const char*, int> values[] = {{"MFISFULLSCREEN", maximized ? 1 : 0},
                                                  {"MFLEFT", g.left()},
                                                  {"MFTOP", g.top()},
                                                  {"MFWIDTH", g.width()},
                                                  {"MFHEIGHT", g.height()},
                                                  {"MFTREESPLITTER", MainForm->TreePanelWidth()},
                                                  {"MFPROPERTIESSPLITTER", MainForm->LowerPanelHeight()},
                                                  {"MFIMAGESPLITTER", MainForm->PreviewWidth()}};
    // The first failed write ends the loop with a single log entry; values written before it stay
    // in the key.
    for (const auto& [name, value] : values)
        if (!key.writeInteger(QLatin1String(name), value)) {
            logCantOpenWrite();
            return;
        }
}

// Height and width are looked up separately, so a missing one keeps the dialog's current value.
// The splitter is set after the resize, and only when a value is stored and a setter was passed.
void TGUIForms::LoadMultiUsageGeometry(QWidget* dialog, const std::function<void(int)>& setSplitter) {
    const platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    if (!key.exists()) {
        logCantOpenRead();
        return;
    }
    QSize size = dialog->size();
    if (key.valueExists(QStringLiteral("OPHEIGHT")))
        size.setHeight(int(key.readInteger(QStringLiteral("OPHEIGHT"))));
    if (key.valueExists(QStringLiteral("OPWIDTH")))
        size.setWidth(int(key.readInteger(QStringLiteral("OPWIDTH"))));
    dialog->resize(size);
    if (key.valueExists(QStringLiteral("OPSPLITTER")) && setSplitter)
        setSplitter(int(key.readInteger(QStringLiteral("OPSPLITTER"))));
}

// The chain stops at the first failure: the key is created only when absent, and each write is
// tried only if the one before succeeded. Whatever fails, one entry is logged.
void TGUIForms::SaveMultiUsageGeometry(QWidget* dialog, int splitter) {
    platform::RegistryKey key(platform::RegistryRoot::CurrentUser, GUIFormsRegKey);
    if ((!key.exists() && !key.create()) || !key.writeInteger(QStringLiteral("OPHEIGHT"), dialog->height()) ||
        !key.writeInteger(QStringLiteral("OPWIDTH"), dialog->width()) ||
        !key.writeInteger(QStringLiteral("OPSPLITTER"), splitter))
        logCantOpenWrite();
}

// The dialogs are Qt children of the selection window, which would delete them with itself.
// Freeing them first keeps the raw pointers from being deleted a second time.
TGUIForms::~TGUIForms() {
    saveControlPositions();
    // In this order: advice, size table, About, add to favourites, usage limits, text input, search
    // condition (the later windows' Free calls join here with them), then the selection window, which
    // takes its frames and the remaining dialogs with it.
    FreeAdviceForm();
    FreePTForm();
    FreeAboutForm();
    FreeAddToFavForm();
    FreeMultiUsageAddForm();
    FreeTextInputForm();
    FreeAddFindConditionForm();
    FreeExtraPropsForm();
    // The frame goes with its page.
    frFXCConfig = nullptr;
    MainForm.reset();
}
