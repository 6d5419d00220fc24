#pragma once

#include "Client/base/CustomApplication.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QToolBar;
class TAPIElements;
class TcxBoldTreeView;
class TLocationObject;
class TObjectSpace;
class TSelElement;
class TSelFolder;
class TSelReference;
class TUserConfig;
namespace osys {
class Object;
class Subscriber;
class ReferenceHandle;
class SystemHandle;
} // namespace osys

class TfrmFavorites;

// What a caller sets for one showing of the favourites. The callbacks' targets may be gone when they
// are called: a caller hands out callbacks that check their target first.
struct TFavoritesOptions {
    // Bit 0 (1): selection mode ("Выбрать" shown, the program clipboard's commands hidden); bit 1 (2):
    // "Выбрать" ends a modal selection with the chosen reference; bit 2 (4): a successful locate also
    // closes the form that opened the favourites.
    int Mode = 3;
    // Locates a location text in the catalogue with an option set; none hides the locate command.
    std::function<bool(const QString& text, int options)> OnLocate;
    // When given, "Выбрать" takes only objects of the kinds it admits. Not owned: the caller's table
    // lives as long as its session.
    TAPIElements* AllowedClasses = nullptr;
    std::function<void(TfrmFavorites* window)> OnClose;
    TObjectSpace* ObjectSpace = nullptr;
    // Made the favourites' owner on show (kept above it); the form that opened the favourites, which
    // a locate in mode bit 2 closes. None: no owner.
    QPointer<QWidget> OwnerWindow;
};
void InitFavoritesOptions(TFavoritesOptions& options);

// The user's favourites: a tree of folders and references to catalogue objects in the user
// configuration's "favorites" root, with commands to locate, pick, edit, export and import them.
class TfrmFavorites : public TManagedForm, public INotifyListener, public IFontListener {
    Q_OBJECT
public:
    explicit TfrmFavorites(QWidget* parent = nullptr);
    ~TfrmFavorites() override;

    QString FormClassName() const override { return QStringLiteral("TfrmFavorites"); }

    void SetOptions(const TFavoritesOptions& options);
    const TFavoritesOptions& Options() const { return options_; }
    // The object space whose user configuration holds the root (bound again when it changes).
    void SetObjectSpace(TObjectSpace* space);
    TObjectSpace* ObjectSpace() const { return space_; }
    // The catalogue window this window belongs to (none for a picker's own window).
    void SetClientForm(QWidget* client) { client_ = client; }
    QWidget* ClientForm() const { return client_; }

    // Adds the location's object to the current folder after the duplicate check (mode 1 refuses, 2
    // asks, any other adds); switches to the object space that holds the object first. None when the
    // location or its object is missing, or the check refused.
    TSelReference* AddReference(std::unique_ptr<TLocationObject> location, int duplicateMode);
    TSelReference* AddReferenceText(const QString& text, int duplicateMode);
    void SetTreeFont(const QFont& font);

    // The root of the bound object space's favourites (none without one).
    TSelElement* Root() const;
    // The element of the selected node when the window is visible, else the root.
    TSelElement* CurrentFolder() const;
    // The element of the current node (none: no node selected).
    TSelElement* CurrentElement() const;
    // Selects the element's node (loading its ancestors' children on the way).
    void SelectElement(TSelElement* element);
    bool SelectionMade() const { return selectionMade_; }
    void ClearSelectionMade() { selectionMade_ = false; }

    // Parts for tests and callers.
    TcxBoldTreeView* Tree() const { return tree_; }
    QAction* Action(const QString& name) const { return actions_.value(name); }
    QMenu* PopupMenu() const { return popup_; }
    QString UpperStatusText() const;
    QString LowerStatusText() const;
    // The command states from the selection, the tree and the options.
    void UpdateActions();

    // The commands (each also behind its action).
    void NewFolder();
    void RenameFolder();
    void Exclude();
    void Locate();
    void Select();
    void Export();
    void Import();
    // Imports the file without the file chooser (the rest as the command).
    void ImportFile(const QString& fileName);
    // Exports to the file without the file chooser; false, with the error shown, when it fails.
    bool ExportFile(const QString& fileName);

    // INotifyListener: the tree's first level is switched off around a refresh of the catalogue.
    void BeforeNotify(int parameter) override;
    void AfterNotify(int parameter) override;
    // IFontListener: the program's font goes to the tree.
    void SetFont(const QFont& font) override { SetTreeFont(font); }

    // The drop acceptance of the tree (the tree model asks it): the tree's own nodes into another node
    // (not into the dragged node or below it), and a catalogue location anywhere.
    bool CanDrop(const QMimeData* data, osys::Object* target) const;
    bool Drop(const QMimeData* data, osys::Object* target);
    // The drag data of the selected nodes.
    QMimeData* CreateDragData() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateLayout();
    void Bind();
    void Unbind();
    void SelectionChanged();
    void Run(const char* name, const std::function<void()>& effect);
    TSelReference* SelectedReference() const;
    bool CanSelect(TSelReference* reference) const;
    void CopyToClipboard();
    void ShowClipboard();
    void Inform();
    void OpenDocument();
    void CopyDesignationImage();
    void CopyDesignationText();
    void Collapse();

    TFavoritesOptions options_;
    QPointer<TObjectSpace> space_;
    QPointer<QWidget> client_;
    bool selectionMade_ = false;
    bool boundFirstLevel_ = true;

    TcxBoldTreeView* tree_ = nullptr;
    QLabel* upperStatus_ = nullptr;
    QLabel* lowerStatus_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QMenu* popup_ = nullptr;
    QMenu* designationMenu_ = nullptr;
    QHash<QString, QAction*> actions_;
    std::unique_ptr<osys::Subscriber> watch_; // tells when the object system is gone
    std::unique_ptr<osys::SystemHandle> system_;
    std::unique_ptr<osys::ReferenceHandle> config_;
};

// The duplicate check of a folder's direct parts: whether a reference to the object may be added
// (mode 1: not when there is one; 2: asks then; other: always). except: a reference left out of the
// check (the one being moved).
bool AddObjectToFavoritesFolder(TSelElement* folder, osys::Object* object, int duplicateMode,
                                TSelReference* except = nullptr);
// The favourites window of the catalogue window of the form's UI session, switched to that session's
// object space; its current folder takes the location's object. None without a location, target or
// window.
TSelReference* AddLocationToFavorites(TManagedForm* form, std::unique_ptr<TLocationObject> location,
                                      int duplicateMode);
TSelReference* AddObjectToFavorites(TManagedForm* form, const QString& text, int duplicateMode);
// The favourites as a modal picker: the given window or a new one (freed afterwards). The chosen
// reference's location text when the user chose "Выбрать" in mode bit 1; empty otherwise.
QString SelectModal(TfrmFavorites* window, const TFavoritesOptions& options);
// The favourites window made for a catalogue window (none: none made).
TfrmFavorites* FavoritesOfClient(QWidget* client);

// The caps on an imported favourites file.
struct TFavoritesImportLimits {
    static constexpr qint64 MaxFileSize = 8 * 1024 * 1024;
    static constexpr int MaxDepth = 64; // nesting of Object elements
    static constexpr int MaxElements = 100000;
};

// Fills the window slots of the favourites (the catalogue window's window, adding and the picker).
void RegisterFavorites();
