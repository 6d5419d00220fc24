#pragma once

#include "Client/ui/Zones.h"

#include <QSet>
#include <QString>
#include <functional>

class QAction;
class QFont;
class QWidget;
class TAPIElements;
class TApplicationClientForm;
class TObjectSpace;
namespace osys {
class Object;
}

// What the catalogue window calls of the forms of its panes, and nothing more. The pane forms (the
// controls of the zones the services table makes) implement these; the window finds them on the
// zone's control and leaves a pane alone whose form does not implement its interface.

// Shows an object of a location text in the catalogue window (flags: 1 explain a failure to the
// user, 2 retry with the object's default location, 4 bring the window forward).
using TLocateInCatalogue = std::function<bool(const QString& text, int flags)>;

// The typo-size pane.
class ITypoSizesPane {
public:
    virtual ~ITypoSizesPane() = default;
    virtual void SetObjectSpace(TObjectSpace* space) = 0;
    // The pane's applicability command; the window's "Показать типоразмеры с экземплярами
    // сортамента" shows it.
    virtual QAction* ActionAbility() = 0;
    // The pair (or sortament) the pane lists the typo-sizes of; none unbinds.
    virtual void SetSortamentMaterial(osys::Object* pair) = 0;
    virtual osys::Object* GetSortamentMaterial() = 0;
    virtual osys::Object* GetFocusedTypoSize() = 0;
    virtual void LocateTypoSize(osys::Object* typoSize) = 0;
    virtual void SetGridFont(const QFont& font) = 0;
};

// The sortament-instance pane.
class ISortamentExPane {
public:
    virtual ~ISortamentExPane() = default;
    virtual void SetObjectSpace(TObjectSpace* space) = 0;
    // The host's select command, its window and the locate callback.
    virtual void SetSelectAction(QAction* action) = 0;
    virtual void SetClientForm(TApplicationClientForm* form) = 0;
    virtual void SetLocateInCatalogue(TLocateInCatalogue locate) = 0;
    virtual void ShowFirstPage() = 0;
    virtual void SetSortamentMaterial(osys::Object* pair) = 0;
    virtual void SetTypoSizeValue(osys::Object* typoSize) = 0;
    virtual osys::Object* GetFocusedSortamentEx() = 0;
    virtual void LocateSortamentEx(osys::Object* instance) = 0;
    // The kinds of the session's automation client (none: every kind) and the pane's commands.
    virtual void SetAPIElements(TAPIElements* elements) = 0;
    virtual void UpdateActions() = 0;
    virtual void SetSingleLine(bool on) = 0;
    virtual bool GetSingleLine() const = 0;
    // The instances grid and the dimensions grid of the focused instance.
    virtual void SetGridFont(const QFont& font) = 0;
    virtual void SetDimensionsFont(const QFont& font) = 0;
    // Mode 1: the pane picks an instance for its host, whose command the pane's select runs; mode 0:
    // the pane's own browsing. Panes without a mode of their own just take the command.
    virtual void SetSelectMode(int mode, QAction* selectAction) { SetSelectAction(mode ? selectAction : nullptr); }
};

// The properties pane.
class IPropertiesPane {
public:
    virtual ~IPropertiesPane() = default;
    virtual void SetObjectSpace(TObjectSpace* space) = 0;
    virtual void SetClientForm(TApplicationClientForm* form) = 0;
    virtual void SetLocateInCatalogue(TLocateInCatalogue locate) = 0;
    // None unbinds.
    virtual void SetPropHavingObject(osys::Object* object) = 0;
    virtual void SetShowInherited(bool on) = 0;
    virtual void SetGridFont(const QFont& font) = 0;
    // What the windows that dock the standalone panel (WizardSlots().PropertiesZone) set and read: the
    // view options (bits: 1 buttons, 2 tool bar, 4 filter combo, 8 filter command, 16 copy and paste,
    // 32 ordering, 64 analog search), the "Объект" column, the domains of clipboard values that
    // paste takes (0 common ... 4 supplier properties), the focused value and its change, and the
    // command that shows where an inherited value comes from.
    virtual void SetViewOptions(int options) {}
    // Offers or withdraws the analog search (option 64) keeping the other options.
    virtual void SetAnalogSearch(bool offered) {}
    virtual void SetHolderColumnVisible(bool visible) {}
    virtual void SetPasteDomains(const QSet<int>& domains) {}
    virtual osys::Object* FocusedPropValue() { return nullptr; }
    virtual QAction* InheritedInfoAction() { return nullptr; }
    std::function<void()> OnFocusChanged;
};

// The related-objects pane.
class IPartnersPane {
public:
    virtual ~IPartnersPane() = default;
    // The object whose related objects are listed; none unbinds.
    virtual void SetRoot(osys::Object* object) = 0;
    virtual osys::Object* GetRoot() = 0;
    // Focuses the row of a related object (a 1C binding) and takes the focus.
    virtual void LocateObject(osys::Object* object) = 0;
    virtual void SetGridFont(const QFont& font) = 0;
    // Lays its splitter out again (after the window was resized).
    virtual void ApplySplitter() = 0;
};

// The form of a pane zone as the interface the window calls; none for an absent zone or a form that
// does not implement it.
template <class I> I* PaneOf(TCustomZone* zone) {
    return zone ? dynamic_cast<I*>(zone->GetControl()) : nullptr;
}
