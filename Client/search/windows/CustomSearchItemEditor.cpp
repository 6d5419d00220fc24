/*
 * Edits one search condition in a modal dialog: a box offers the kinds of condition that fit the
 * search's object kind, and the editor supplied by the condition's own class is docked below it.
 * SetMode has to come before SetItem, because the mode is handed to the editor when it is created.
 * Choosing another kind replaces the condition inside its search, so Item may end up as another
 * object than the one passed in. OK reads the editor into the condition, Cancel only tells the
 * editor, and EditSearchItem hands back the dialog's Item either way.
 */
#include "Client/search/windows/CustomSearchItemEditor.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/Localization.h"
#include "Client/base/SlotGuard.h"
#include "Client/core/space/search/qorSearch.h"
#include "Client/core/space/search/qorSearchAttributes.h"
#include "Client/core/space/search/qorSearchLegacy.h"
#include "Client/core/space/search/qorSearchPropValues.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using TEntry = TfrmCustomSearchItemEditor::TEntry;

TEntry Entry(const TSearchItemClass* cls, const char* kindText) {
    return {cls, LocalizeString(QString::fromUtf8(kindText))};
}

} // namespace

// The order of each list is the order of the entries in cbSearchType. A kind the switch does not
// name gives an empty list, and SetItem then leaves the box without a current entry.
QList<TEntry> TfrmCustomSearchItemEditor::EntriesFor(int objectKind) {
    const TEntry name = Entry(TqorSearchTextAttribute::StaticClass(), "наименованию объекта");
    const TEntry description =
        Entry(TqorSearchDescriptionItem::StaticClass(), "назначению (описанию) объекта");
    const TEntry property = Entry(TCustomSearchPropValueItem::StaticClass(), "значению свойства");
    switch (objectKind) {
    case skMaterial:
        return {name, description, Entry(TqorSearchMaterialByCode::StaticClass(), "коду материала"),
                property};
    case skSortament:
    case skShape:
    case skProcessing:
        return {name, description, property};
    case skDocument:
        return {Entry(TqorSearchGost_ProxyByDesignation::StaticClass(), "обозначению"), name, description,
                property};
    case skSortamentEx:
        return {name, Entry(TqorSearchSortamentExByCode::StaticClass(), "коду экземпляра сортамента"),
                Entry(TqorSearchSortamentExByDSV_Custom::StaticClass(), "определяемому размеру"),
                Entry(TqorSearchSortamentExByStatus::StaticClass(), "статусу"), property};
    case skClassified:
        return {Entry(TqorSearchTextLegacyItem::StaticClass(), "наименованию объекта"),
                Entry(TCustomSearchPropValueLegacyItem::StaticClass(), "значению свойства")};
    default:
        return {};
    }
}

TfrmCustomSearchItemEditor::TfrmCustomSearchItemEditor(QWidget* parent)
    : TObjectSpaceForm(parent), pnSearchBy(new QWidget(this)), cbSearchType(new QComboBox(pnSearchBy)),
      pnDockSite(new QWidget(this)), btnOK(DialogButton(this, "btnOK", "O&K")),
      btnCancel(DialogButton(this, "btnCancel", "О&тмена")),
      btnHelp(DialogButton(this, "btnHelp", "С&правка")) {
    setObjectName(QStringLiteral("frmCustomSearchItemEditor"));
    setWindowTitle(LocalizeString(QStringLiteral("Условие поиска")));
    SetHelpContext(601);
    pnSearchBy->setObjectName(QStringLiteral("pnSearchBy"));
    cbSearchType->setObjectName(QStringLiteral("cbSearchType"));
    cbSearchType->setMinimumWidth(220);
    auto* by = new QHBoxLayout(pnSearchBy);
    by->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(LocalizeString(QStringLiteral("Поиск по")), pnSearchBy);
    caption->setBuddy(cbSearchType);
    by->addWidget(caption);
    by->addWidget(cbSearchType, 1);
    pnDockSite->setObjectName(QStringLiteral("pnDockSite"));
    auto* dock = new QVBoxLayout(pnDockSite);
    dock->setContentsMargins(0, 0, 0, 0);
    btnOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnSearchBy);
    layout->addWidget(pnDockSite, 1);
    layout->addLayout(ButtonRow({btnOK, btnCancel, btnHelp}));
    setMinimumSize(420, 300);
    ConnectGuarded(btnOK, &QPushButton::clicked, this, &TfrmCustomSearchItemEditor::OK);
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, &TfrmCustomSearchItemEditor::Cancel);
    connect(cbSearchType, &QComboBox::activated, this, &TfrmCustomSearchItemEditor::SearchTypeChosen);
}

TfrmCustomSearchItemEditor::~TfrmCustomSearchItemEditor() {
    // The editor goes first, with its callback cleared, while the buttons that UpdateButtons
    // touches still exist.
    FreeEditor();
}

// The class pointer travels through the item data as const void*. An index without an entry, such
// as -1, yields an invalid variant and so null, which SearchTypeChosen tests for.
const TSearchItemClass* TfrmCustomSearchItemEditor::EntryClass(int index) const {
    return static_cast<const TSearchItemClass*>(cbSearchType->itemData(index).value<const void*>());
}

void TfrmCustomSearchItemEditor::SetMode(int mode) {
    Mode = mode;
    btnCancel->setText(LocalizeString(mode == 2 ? QStringLiteral("Закрыть") : QStringLiteral("Отмена")));
    UpdateButtons();
}

void TfrmCustomSearchItemEditor::SetItem(TCustomSearchItem* item) {
    Item = item;
    filling_ = true;
    cbSearchType->clear();
    if (item) {
        for (const TEntry& e : EntriesFor(SearchObjectKind(item->GetSearch())))
            cbSearchType->addItem(e.Text, QVariant::fromValue(static_cast<const void*>(e.Class)));
        const TSearchItemClass* own = item->ItemClass();
        int chosen = -1;
        // An exact match of class wins. Only when there is none does the next loop accept an entry
        // whose class the condition's class inherits from, so a derived condition is not taken for
        // its base while its own entry stands further down. With neither, chosen stays -1 and
        // nothing is selected.
        for (int i = 0; i < cbSearchType->count() && chosen < 0; ++i)
            if (EntryClass(i) == own)
                chosen = i;
        for (int i = 0; i < cbSearchType->count() && chosen < 0; ++i)
            if (own->InheritsFrom(EntryClass(i)))
                chosen = i;
        cbSearchType->setCurrentIndex(chosen);
    }
    filling_ = false;
    CreateEditor();
    if (Editor && Item)
        Item->InitEditor(*Editor);
    UpdateButtons();
}

// Editor stays null without a condition, without an editor class or with a class that has no
// Create. UpdateButtons then keeps OK disabled, since it asks the editor whether it can apply.
void TfrmCustomSearchItemEditor::CreateEditor() {
    FreeEditor();
    if (!Item)
        return;
    const TSearchItemEditorClass* cls = Item->GetEditorClass();
    if (!cls || !cls->Create)
        return;
    Editor = cls->Create(
        Item, cbSearchType->width(), Mode, [this](TCustomSearchItem* item) { OnEditorChanged(item); },
        pnDockSite);
}

void TfrmCustomSearchItemEditor::FreeEditor() {
    if (!Editor)
        return;
    // The field and the callback are cleared before the delete, so a change reported while the
    // editor is being destroyed reaches neither the dialog nor a dangling Editor.
    TCustomSearchItemEditor* editor = Editor;
    Editor = nullptr;
    editor->OnChange = nullptr;
    delete editor;
}

void TfrmCustomSearchItemEditor::OnEditorChanged(TCustomSearchItem* item) {
    Item = item;
    UpdateButtons();
}

void TfrmCustomSearchItemEditor::UpdateButtons() {
    btnOK->setVisible(Mode != 2);
    btnOK->setEnabled(Mode != 2 && Editor && Editor->CanApply());
    pnSearchBy->setEnabled(Mode == 0);
    cbSearchType->setEnabled(Mode == 0);
}

void TfrmCustomSearchItemEditor::SearchTypeChosen(int index) {
    const TSearchItemClass* cls = EntryClass(index);
    // Choosing the class the condition already has changes nothing, so what was entered stays in
    // the editor.
    if (filling_ || Mode != 0 || !Item || !cls || !cls->Create || cls == Item->ItemClass())
        return;
    TCustomSearchItemEditor::TSettings settings;
    if (Editor) {
        Editor->Cancelled();
        // The settings must be taken while the old editor is alive, since FreeEditor deletes it;
        // they carry the input over to the editor of the new kind.
        Editor->SaveSettings(settings);
    }
    FreeEditor();
    TCustomSearch& search = Item->GetSearch();
    TCustomSearchItem* old = Item;
    TCustomSearchItem* made = cls->Create(search, SearchObjectKind(search) == skDocument ? 0 : -1, 1);
    // The dialog holds the new condition before the old one is freed.
    Item = made;
    search.ReplaceItem(old, made);
    CreateEditor();
    // InitEditor fills the editor from the fresh condition, then LoadSettings lays the saved input
    // over it. In the other order the fresh condition's values would come last.
    if (Editor) {
        Item->InitEditor(*Editor);
        Editor->LoadSettings(settings);
    }
    UpdateButtons();
}

void TfrmCustomSearchItemEditor::OK() {
    if (!btnOK->isVisible() || !btnOK->isEnabled())
        return;
    Confirmed = true;
    if (Item && Editor) {
        Item->ReadEditor(*Editor);
        Editor->Applied();
    }
    accept();
}

void TfrmCustomSearchItemEditor::Cancel() {
    if (Editor)
        Editor->Cancelled();
    reject();
}

void TfrmCustomSearchItemEditor::closeEvent(QCloseEvent* event) {
    // Closing by the window's button confirms nothing.
    TObjectSpaceForm::closeEvent(event);
}

bool EditSearchItem(TObjectSpace* space, int mode, TCustomSearchItem*& item) {
    TfrmCustomSearchItemEditor dialog;
    dialog.SetObjectSpace(space);
    dialog.SetMode(mode);
    dialog.SetItem(item);
    dialog.ShowModal();
    // The condition is taken from the dialog whether or not it was confirmed: after a switch of
    // kind the old object has already been replaced in the search, and the caller's pointer to it
    // must not be used again.
    item = dialog.Item;
    const bool confirmed = dialog.Confirmed;
    return confirmed;
}
