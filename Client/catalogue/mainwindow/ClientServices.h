#pragma once

// The pane interfaces come along: the forms of the zones the factories below make implement them.
#include "Client/catalogue/mainwindow/ClientPanesIntf.h"
#include "Client/catalogue/propvalues/PropValueDialogSlots.h"

#include <QIcon>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;
class TAPIElements;
class TCustomZone;
class TZonesManager;
class TObjectSpace;
class TPropDef;
class TPropSubValue;
class TPropValue;
class TMeasurementEntity;
class TMeasurementUnit;
struct TNewObjectParams;
class TDesignationPattern;
struct TDialogSettings;
namespace osys {
class Object;
struct ClassInfo;
} // namespace osys

// The material picker's record: filled by InitVodudoruDelectParams, then adjusted by the caller.
struct TVodudoruDelectParams {
    bool MultiSelect = true;     // several nodes (siblings) may be selected
    bool GroupsAllowed = true;   // a group may be chosen (it stands for its vodudorud)
    bool DocumentPanel = false;  // a technical-conditions document must be chosen too
    bool ContinuousInput = true; // "Непрерывный ввод" is offered (unchecked)
    int HelpContext = 39;
    // Called with the record after each choice.
    std::function<void(TVodudoruDelectParams& record)> Callback;
    osys::Object* Document = nullptr;    // the technical-conditions document proxy, in and out
    osys::Object* StartObject = nullptr; // located when the picker shows
    // The chosen vodudorud (a new list; the record keeps it).
    std::shared_ptr<std::vector<osys::Object*>> Result;
};
// The defaults and the callback, with a new result list.
void InitVodudoruDelectParams(TVodudoruDelectParams& record,
                              std::function<void(TVodudoruDelectParams& record)> callback);

// What the catalogue window takes from subsystems built on it: each fills its slots in its own
// registration; an empty slot leaves its pane empty (and the links naming it unmade).
struct TClientServices {
    // The pane zones: each adds its zone to the manager (AddZone) and answers it.
    using TZoneFactory = std::function<TCustomZone*(TZonesManager& manager)>;
    TZoneFactory PropertiesZone;
    TZoneFactory PartnersZone;
    TZoneFactory TypoSizesZone;
    TZoneFactory SortamentExZone;

    // ---- The windows of other subsystems the window's commands open ----
    // Shows an object of a location text in the catalogue window; true when it was selected. The
    // window hands out a guarded callback: once the window is gone it answers false.
    using TLocateCallback = std::function<bool(const QString& text, int flags)>;
    struct TWindowArgs {
        QWidget* owner = nullptr;
        bool editing = false;
        TLocateCallback locate;
        // Only while the window selects for an automation client: the kinds it may choose.
        TAPIElements* apiElements = nullptr;
        osys::Object* start = nullptr;    // the start object (the current element)
        osys::Object* material = nullptr; // the material the current node stands for, if any
        // Called when the window the slot opened closes (the favourites' close callback).
        std::function<void()> closed;
        // When start is a property value: the object that shows it (the analog search).
        osys::Object* holder = nullptr;
    };
    // A window opened for the arguments.
    using TWindowSlot = std::function<void(const TWindowArgs& args)>;
    // A dialog that reports whether it changed something.
    using TChangeSlot = std::function<bool(const TWindowArgs& args)>;
    // A window that answers the object the user chose (none: nothing chosen).
    using TChoiceSlot = std::function<osys::Object*(const TWindowArgs& args)>;

    TWindowSlot Search;               // search window
    std::function<void()> FreeSearch; // frees the search window, keeping its conditions
    TWindowSlot ContextManager;       // contexts, modal
    TWindowSlot SortamentExAll;       // all sortament instances
    TChoiceSlot Codification2;        // code classifier; selecting when apiElements is given
    TWindowSlot Codificator;          // codifier, no object
    TWindowSlot AdminCategoryAll;     // object categories
    TChoiceSlot SelectAdminCategory;  // one category chosen for an automation client, not editing
    TChoiceSlot SelectCoating;        // one coating assignment chosen for an automation client
    TChangeSlot CategoriesManager;    // category assignment of args.start
    // Category assignment of a list of objects: true when the user confirmed.
    std::function<bool(const std::vector<osys::Object*>& objects, const TWindowArgs& args)>
        AssignCategoriesToList;
    TChangeSlot FilterCategories;                                     // category filter dialog
    TChangeSlot ApplyLegacyFilters;                                   // external-classifier filters
    TChangeSlot DataDoctor;                                           // data check: true when it changed data
    TWindowSlot Glue, PairProperties, Coating, Composites, Suppliers; // tool windows (start: args.start)
    TWindowSlot Analogs;                                              // analog search for args.start
    std::function<bool(osys::Object* element)> AnalogsAccept;         // the analog search takes the element
    TWindowSlot AbilityEditor;                                        // applicability editor for args.start
    // The outside document system: whether it opens the element, and opening its card.
    std::function<bool(osys::Object* element)> DocumentCardAvailable;
    TWindowSlot DocumentCard;
    // Favourites: the window (shown for the args; locate: the favourite callback) and adding a
    // location text with flags; owner: the window that adds, whose session's favourites take it.
    TWindowSlot Favorites;
    std::function<void(const QString& text, int flags, QWidget* owner)> AddToFavorites;
    // The catalogue of coating kinds, modal; editing: its changes are kept by its OK.
    TWindowSlot CoatingManager;

    // The property-definition catalogue with its settings.
    struct TPropDefManagerArgs {
        QWidget* owner = nullptr;
        bool editing = false; // granted "service.properties" in mode 4 too
        int domains = 7;      // common, sortament and designation domains
        bool selectMode = false, newDefinition = false, searchBox = false, wizard = false;
        // Told 0 with the chosen definition (handled starts true and keeps the window open for the next
        // choice; set false, the window closes), 1 when it closes, 2 when the current element changes;
        // only while notifyTarget (when given) lives.
        std::function<void(int kind, osys::Object* object, bool& handled)> onNotify;
        QObject* notifyTarget = nullptr;
        osys::Object* locate = nullptr;    // the definition located at show
        osys::Object* rootGroup = nullptr; // the only group of the common tab
        QString condition;                 // the program's own condition on coating definitions
        // What the picker offers (1 any definition; 2 and 5 in a search over sortament instances, for a
        // defining size and for another condition); the catalogue gives the kinds their meaning.
        int selectionKind = 1;
        QIcon icon;       // the caller's window icon; none keeps the program's
        int helpKind = 0; // the help outside select mode: 0 the catalogue's, 1 and 2 those of the tools
    };
    // The single non-modal manager, on the object space of the owner (a catalogue window) or else the
    // program's. newDefinition: new groups and definitions even without editing; searchBox: the quick
    // search in the main tool bar; wizard: the wizards and pastes run in nested undo blocks.
    std::function<void(const TPropDefManagerArgs& args)> PropDefManager;

    // The property-definition wizard: a new definition (none given) with the caller's forbidden types,
    // or the given one; answers the definition after OK, or none.
    std::function<TPropDef*(TObjectSpace* space, const TNewObjectParams& params, TPropDef* propDef,
                            const QSet<int>& forbiddenTypes)>
        ShowPropDefWizard;
    // The measurement-unit picker: the chosen unit, or currentUnit on cancel; with an entity, only its
    // units are offered.
    std::function<TMeasurementUnit*(TObjectSpace* space, TMeasurementUnit* currentUnit,
                                    TMeasurementEntity* entity, QWidget* ownerWindow)>
        SelectMeasurementUnit;

    // The property value dialog (one value of an object entered, changed or viewed): the dialog with
    // the caller's settings, answering the value edited or created (none); and the two openers of the
    // automation requests, with default settings.
    TShowPropValueEditor ShowPropValueEditor;
    TShowPropValueEditorForValue ShowPropValueEditorForValue;
    TShowPropValueEditorForPropDef ShowPropValueEditorForPropDef;

    // The settings dialog: true when it applied changes.
    std::function<bool(QWidget* owner, bool editing)> ShowSetup;

    // Deletion flows with checks (the reference objects fill them). A group in a mode, with a
    // callback run with the data once before the deletion; an object with flags and a question (empty:
    // the standard one). Each answers whether something was deleted.
    std::function<bool(osys::Object* group, int mode, const std::function<void(void* data)>& before,
                       void* data)>
        DeleteGroupWithCheck;
    std::function<bool(osys::Object* object, int flags, const QString& question)> DeleteObjectWithCheck;
    // The copy dialog of an element: the new object, or none.
    std::function<osys::Object*(osys::Object* element, QWidget* owner)> CopyObject;
    // The cut-and-paste manager of tree elements (one per window, made with it; it reaches the
    // window's object space through the owner when it is used).
    class ICutPaste {
    public:
        virtual ~ICutPaste() = default;
        virtual void SetLocationKind(int kind) = 0;
        virtual bool CanCut(osys::Object* element) = 0;
        virtual bool Cut(osys::Object* element) = 0;
        virtual bool CanPaste(osys::Object* target) = 0;
        // Moves the cut element under the target; answers the moved element (none: refused).
        virtual osys::Object* Paste(osys::Object* target) = 0;
        virtual void Forget() = 0;
    };
    std::function<std::unique_ptr<ICutPaste>(QWidget* owner)> CutPasteManager;

    // The sortament-instance wizard on an instance (the mode in the parameters), with the row of a
    // property definition focused (none: the first): true when an instance resulted.
    std::function<bool(TObjectSpace* space, const TNewObjectParams& params, osys::Object* instance,
                       osys::Object* propDef)>
        ShowSortamentExWizard;
    // The frame that draws one sortament instance's designation (the instance pickers embed it). The
    // frame owns it: deleting Widget() deletes both.
    class ISortamentExViewer {
    public:
        virtual ~ISortamentExViewer() = default;
        virtual QWidget* Widget() = 0;
        virtual void SetSortamentEx(osys::Object* instance) = 0;
        virtual osys::Object* GetSortamentEx() const = 0;
    };
    std::function<ISortamentExViewer*(QWidget* parent)> SortamentExViewer;

    // The context picker: the chosen context, or `current` when closed without choosing; withCreation
    // offers the creation of groups and contexts.
    std::function<osys::Object*(TObjectSpace* space, osys::Object* current, bool withCreation)>
        ShowSelectContext;
    // The supplier wizard on a supplier (none: a new one, the mode in the parameters): the supplier
    // after OK, or none.
    std::function<osys::Object*(TObjectSpace* space, osys::Object* supplier, const TNewObjectParams& params)>
        ShowSupplierWizard;

    // The favourites window of a catalogue window (made at its creation, without an owner; the
    // catalogue window frees it), and the favourites as a picker: the kinds it may choose (none: any),
    // the mode bits (negative: the favourites' defaults) and the owner window; answers the chosen
    // reference's location text (empty: none).
    std::function<QWidget*(QWidget* client)> CreateFavorites;
    std::function<QString(TAPIElements* allowed, int mode, QWidget* owner)> SelectFavorite;
    // Which object an inherited property value comes from (the owner of the value), modal.
    std::function<void(osys::Object* owner)> ShowInheritedPropValueInfo;
    // A modal property-definition picker with the args (select mode forced on): the chosen definition,
    // or none.
    std::function<TPropDef*(TObjectSpace* space, const TPropDefManagerArgs& args)> SelectPropDef;
    // The manager docked into a host as a definition chooser (the designation field editor): domains is
    // the domain mask (8, 7 or 4), locate the definition to locate.
    class IPropDefChooser {
    public:
        virtual ~IPropDefChooser() = default;
        virtual QWidget* Widget() = 0;
        // Its domain's tab becomes active and the element is located.
        virtual void LocatePropDef(osys::Object* element) = 0;
        // The current definition, or none.
        virtual TPropDef* CurrentPropDef() = 0;
        // Called whenever the current element changes.
        virtual void SetOnChange(std::function<void()> onChange) = 0;
    };
    // The chooser filling the dock site (the host owns the widget).
    std::function<std::unique_ptr<IPropDefChooser>(TObjectSpace* space, const TPropDefManagerArgs& args,
                                                   QWidget* dockSite)>
        PropDefChooser;
    // The external properties of a classification leaf docked on their own into a panel (the leaf
    // editor of the outside classifier): without the tabs and the prototype command. Freeing the
    // answer frees the pane.
    class ILegacyPropertiesPane {
    public:
        virtual ~ILegacyPropertiesPane() = default;
        virtual QWidget* Widget() = 0;
        // The leaf whose external properties are listed (none: nothing is listed).
        virtual void SetLeaf(osys::Object* leaf) = 0;
        // Told with the property after the user changed its value.
        virtual void SetOnValueChanged(std::function<void(osys::Object* prop)> onChanged) = 0;
    };
    std::function<std::unique_ptr<ILegacyPropertiesPane>(QWidget* panel)> LegacyPropertiesPane;
    // The designation pattern editor, modal: access 2 is view only, any other edits; mode 0 designs
    // the layout, 1 orders the instances. Answers whether the layout changed (design mode).
    std::function<bool(TObjectSpace* space, int access, TDesignationPattern* pattern, int mode)>
        ShowDesignationPatternEditor;
    // The picker of one set of enumeration items for a set value: a new set (no sub-value given) or the
    // given one; persistent: a new sub-value is saved with the catalogue.
    std::function<void(TPropValue* value, TPropDef* propDef, TPropSubValue* subValue, bool persistent)>
        ShowEnumSetEditor;
    // The modal picker of sortament instances over the whole sortament tree (the suppliers tool): the
    // preselected instance located, each chosen instance told to the callback with the data; answers
    // the last instance chosen, none when the window closed without a choice.
    std::function<osys::Object*(TObjectSpace* space, osys::Object* preselected,
                                std::function<void(void* data, osys::Object* instance)> onChosen, void* data)>
        ShowSortamentExSelect;
    // The modal picker of the catalogue object an outside-classifier leaf stands for (a material for a
    // material leaf, a sortament instance for the others): the chosen object; when nothing was chosen,
    // the leaf's present prototype (possibly none).
    std::function<osys::Object*(TObjectSpace* space, osys::Object* leaf)> SelectLegacyPrototype;
    // The group picker: the groups of the roots expression (the caller's program text; "%s" stands for
    // the group class's model name) under the caption, the start group located; help context 0 gives
    // the default. Answers the chosen group, none on cancel. SelectGroup searches with the given kind;
    // SelectGroupOfClass with the group class's kind, keeping the property domain for new groups.
    std::function<osys::Object*(TObjectSpace* space, osys::Object* start, const osys::ClassInfo* groupClass,
                                const TDialogSettings* settings, int helpContext, int kind,
                                const QString& roots, const QString& caption)>
        SelectGroup;
    std::function<osys::Object*(TObjectSpace* space, osys::Object* start, const osys::ClassInfo* groupClass,
                                const TDialogSettings* settings, int helpContext, osys::Object* propDefDomain,
                                const QString& roots, const QString& caption)>
        SelectGroupOfClass;
    // The document picker of one kind (proxyClass: GOST_Mat, GOST_SORT or GOST_TU), the current proxy
    // focused: the chosen proxy, none on cancel.
    std::function<osys::Object*(TObjectSpace* space, osys::Object* current, const osys::ClassInfo* proxyClass,
                                const QString& caption)>
        ShowDocumSelect;
    // The material picker: true when it closed with a choice (the record's result holds the last one).
    std::function<bool(TObjectSpace* space, TVodudoruDelectParams& record)> SelectMaterialOrGroup;
    // The modal sortament picker, the start object located; onlyWithInstances limits the tree to the
    // sortaments that have instances. The chosen sortament, none on cancel.
    std::function<osys::Object*(TObjectSpace* space, osys::Object* start, bool onlyWithInstances)>
        ShowSelectSortament;
    // The classifier by code for an automation client, modal: selecting lets the user choose, start is
    // "C" and a full code, "L" and a location text, or empty; owner the client's window handle (0: none).
    // Answers every chosen object in the order chosen (none chosen: empty).
    std::function<std::vector<osys::Object*>(TObjectSpace* space, bool selecting, const QString& start,
                                             quintptr owner)>
        SelectByCodeClassifier;
};

TClientServices& ClientServices();

// Fills the slots the window's own layers serve: the cut-and-paste manager of tree elements and the
// settings dialog (RegisterCatalogueWindow calls it).
void RegisterOwnClientServices();
