#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class TObjectSpace;
class TStatusPanelBar;
namespace rc {
class TCustomRCManager;
class TCustomRCModule;
} // namespace rc

// Edit mode of a tool window (gluings, material pairs, coatings, composites, suppliers): view at start,
// edit on request when the session may write, the user holds the change right of the tool's row, the
// tool's named resource is granted in mode 4 (when it has one) and its editing module starts (when it
// has one). A refusal leaves view mode with nothing held. Leaving rolls the module back and releases
// the resource. Both ways the mode panel shows the access mode, the command takes the state and the
// window refreshes its commands.
struct TToolEditModeSetup {
    using TModuleFactory = std::function<std::unique_ptr<rc::TCustomRCModule>(rc::TCustomRCManager& manager)>;
    int rightsRow = -1;
    QString resource;             // empty: the tool takes no named resource
    TModuleFactory moduleFactory; // empty: the tool starts no editing module
};

class TToolEditMode : public QObject {
    Q_OBJECT
public:
    TToolEditMode(QObject* parent, TToolEditModeSetup setup);
    ~TToolEditMode() override;

    // The space whose session and resources the mode uses, the status bar's mode panel and the command
    // "Режим редактирования" (checkable; its toggles and a click on the panel request the mode).
    void Bind(TObjectSpace* space, TStatusPanelBar* bar, int panel, QAction* command);
    // The editing module is made (again) by the factory on the program's competition manager; a test
    // hands a factory over a manager of its own.
    void SetModuleFactory(TToolEditModeSetup::TModuleFactory factory);
    rc::TCustomRCModule* Module() const { return module_.get(); }
    const TToolEditModeSetup& Spec() const { return setup_; }

    bool Editing() const { return editing_; }
    bool ReadOnly() const;
    // The protocol: nothing when read-only or unchanged; entering may be refused (answer false).
    bool Set(bool editing);
    void Leave() { Set(false); }
    // On showing: view mode in the panel, the command visible unless read-only.
    void ShowState();

    // After every change of state (the window refreshes its commands).
    std::function<void()> OnChanged;

private:
    void Apply();
    TToolEditModeSetup setup_;
    QPointer<TObjectSpace> space_;
    QPointer<TStatusPanelBar> bar_;
    int panel_ = 0;
    QPointer<QAction> command_;
    std::unique_ptr<rc::TCustomRCModule> module_;
    bool editing_ = false;
    bool resourceHeld_ = false;
    bool applying_ = false;
};
