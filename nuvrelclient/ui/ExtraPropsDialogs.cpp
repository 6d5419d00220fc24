/*
 * Lets the user edit the list of transferable properties in one dialog and a single entry in
 * another. The list widget is the working copy: a row's text is the property name, its extra role
 * the attribute name and its check box the tick. Opening the list dialog first updates the file
 * from the template and then loads it; adding and editing run the entry dialog and change rows
 * only, and OK writes all rows back. Reenable in each dialog derives the button states from the
 * present content, so it has to run after every change. FUpdating silences the list's change
 * signal while code alters rows.
 */
#include "nuvrelclient/ui/ExtraPropsDialogs.h"

#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/ContentNodes.h"
#include "nuvrelclient/core/ParamTables.h"
#include "nuvrelclient/core/SystemLog.h"
#include "nuvrelclient/core/Translator.h"
#include "nuvrelclient/ui/HelpRouter.h"
#include "nuvrelclient/ui/SmallDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// Holds the attribute name as the file stores it, apart from the visible text.
constexpr int AttrNameRole = Qt::UserRole + 1;

QString tr_(const char* text) {
    return TranslateInterfaceText(QString::fromUtf8(text));
}

// Trimmed of every character below 33 at both ends.
bool blank(const QString& text) {
    // Empty text is blank as well, and so is one of only tabs (9) and spaces (32). A no-break
    // space (160) counts as content.
    for (const QChar c : text)
        if (c.unicode() >= 33)
            return false;
    return true;
}

// The last word of an attribute's internal name, its words split at "[" and "]".
QString lastBracketedWord(const QString& internalName) {
    static const QRegularExpression brackets(QStringLiteral("[\\[\\]]"));
    // Empty pieces are skipped so that the closing bracket does not yield an empty last word:
    // "[A][B]" gives "A" and "B", and "B" is returned.
    const QStringList words = internalName.split(brackets, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.last();
}

} // namespace

// ---- Entry dialog -----------------------------------------------------------------------------------

TfrmExtraProp::TfrmExtraProp(QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr_("Атрибут изделия в справочнике:"), this));
    cbAttr = new QComboBox(this);
    cbAttr->setEditable(false);
    layout->addWidget(cbAttr);
    layout->addWidget(new QLabel(tr_("Передаваемое свойство (свойство компонента в CAD):"), this));
    edName = new QLineEdit(this);
    layout->addWidget(edName);
    AddDialogButtons(this, layout, btnOk, btnCancel, &btnHelp);
    // done() passes the mr codes through exec(), which is what Init returns and the list dialog
    // compares with mrOk.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnHelp, &QPushButton::clicked, this,
            [this] { HelpRouter().DisplayHelpByContext(FEditing ? 182 : 181); });
    MarkHelpCommand(btnHelp);
    // The activated signal comes only from a choice by the user. Prepare can therefore set the
    // index from code without the stored property name being replaced by the attribute's text.
    connect(cbAttr, &QComboBox::activated, this, [this] {
        edName->setText(cbAttr->currentText());
        Reenable();
    });
    connect(edName, &QLineEdit::textChanged, this, [this] { Reenable(); });
}

bool TfrmExtraProp::FillPossibleCodes(TAbstractPartNode* node) {
    cbAttr->clear();
    const TDerivedData* derived = node ? node->DerivedData() : nullptr;
    // A part without derived attributes leaves the box empty; no entry can then be chosen and OK
    // stays disabled.
    if (!derived || derived->AttrCount() == 0)
        return false;
    QList<std::pair<QString, QString>> items; // shown text, attribute name
    for (int i = 0; i < derived->AttrCount(); ++i) {
        const QString name = lastBracketedWord(derived->GetAttribute(i)->InternalName());
        // The text is for display and sorting, the name is what AttrName() returns and the file
        // stores.
        items.append({TranslateDataText(name), name});
    }
    // Sorted by the translated text under the user's locale, since that is what the box shows.
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    for (const auto& [text, name] : std::as_const(items))
        cbAttr->addItem(text, name);
    return true;
}

int TfrmExtraProp::Prepare(const QString& name, const QString& attrName, TAbstractPartNode* node) {
    setWindowTitle(attrName.isEmpty() ? tr_("Добавление передаваемого свойства")
                                      : tr_("Изменение передаваемого свойства"));
    if (!node) {
        ShowMessageDialog(
            windowTitle(),
            tr_("Для отображения возможных передаваемых свойств необходимо выбрать конкретное изделие."),
            TMsgDlgType::mtInformation, mb::OK, 0);
        // Possible attributes come from a part, so without one Init returns this code and the
        // dialog is not run.
        return mrCancel;
    }
    FillPossibleCodes(node);
    // The box holds translated texts, so the stored name is translated before the search. An
    // attribute this part does not have gives -1, and the user must choose another before OK is
    // enabled.
    cbAttr->setCurrentIndex(attrName.isEmpty() ? -1 : cbAttr->findText(TranslateDataText(attrName)));
    edName->setText(name);
    FEditing = !name.isEmpty();
    // Needed although textChanged calls it too: setting the text the field already holds, such as
    // empty over empty, emits nothing.
    Reenable();
    return mrNone;
}

int TfrmExtraProp::Init(const QString& name, const QString& attrName, TAbstractPartNode* node) {
    const int prepared = Prepare(name, attrName, node);
    // mrNone from Prepare means "go on"; any other code is the final result.
    return prepared != mrNone ? prepared : exec();
}

void TfrmExtraProp::Reenable() {
    const bool chosen = cbAttr->currentIndex() >= 0;
    // The name can be typed only after an attribute is chosen, which also fills in a first
    // suggestion.
    edName->setEnabled(chosen);
    btnOk->setEnabled(chosen && !blank(cbAttr->currentText()) && !blank(edName->text()));
}

QString TfrmExtraProp::AttrName() const {
    // Returns the stored name behind the choice, not its translated text.
    return cbAttr->currentIndex() >= 0 ? cbAttr->currentData().toString() : QString();
}

QString TfrmExtraProp::PropName() const {
    return edName->text();
}

// ---- List dialog ------------------------------------------------------------------------------------

TfrmExtraProps::TfrmExtraProps(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr_("Передаваемые свойства"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr_("Список передаваемых свойств:"), this));
    auto* middle = new QHBoxLayout;
    List = new QListWidget(this);
    List->setContextMenuPolicy(Qt::CustomContextMenu);
    middle->addWidget(List, 1);
    auto* side = new QVBoxLayout;
    btnAdd = new QPushButton(tr_("Добавить..."), this);
    btnEdit = new QPushButton(tr_("Изменить..."), this);
    btnDelete = new QPushButton(tr_("Удалить"), this);
    side->addWidget(btnAdd);
    side->addWidget(btnEdit);
    side->addWidget(btnDelete);
    side->addStretch();
    middle->addLayout(side);
    layout->addLayout(middle);
    cbSelectAll = new QCheckBox(tr_("Выбрать все"), this);
    cbSelectAll->setTristate(true);
    layout->addWidget(cbSelectAll);
    AddDialogButtons(this, layout, btnOk, btnCancel, &btnHelp);

    PopupMenu = new QMenu(this);
    miAdd = PopupMenu->addAction(tr_("Добавить..."));
    miAdd->setShortcut(Qt::Key_Insert);
    miDelete = PopupMenu->addAction(tr_("Удалить"));
    miDelete->setShortcut(Qt::Key_Delete);
    // Adding the actions to the dialog itself lets Insert and Delete work while the popup menu is
    // closed.
    addActions({miAdd, miDelete});

    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(miAdd, &QAction::triggered, this, [this] { AddClick(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { EditClick(); });
    connect(List, &QListWidget::itemDoubleClicked, this, [this] { EditClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(miDelete, &QAction::triggered, this, [this] { DeleteClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(btnHelp, &QPushButton::clicked, this, [] { HelpRouter().DisplayHelpByContext(180); });
    MarkHelpCommand(btnHelp);
    // The clicked signal does not fire when Reenable sets the box from code, so only a real click
    // reaches SelectAllClick.
    connect(cbSelectAll, &QCheckBox::clicked, this, [this] { SelectAllClick(); });
    connect(List, &QListWidget::itemChanged, this, [this] { listChanged(); });
    connect(List, &QListWidget::currentRowChanged, this, [this] { Reenable(); });
    connect(List, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(List->viewport()->mapToGlobal(at)); });

    // The order matters: updating the file first makes records newly taken from the template
    // appear in the list at once.
    TExtraProps::CheckExtraPropFile();
    LoadExtraPropFile();
    Reenable();
}

QListWidgetItem* TfrmExtraProps::addItem(const TExtraPropRecord& record) {
    // The old value is restored at the end instead of false, so a call from within a longer update
    // does not end that update's silence.
    const bool updating = FUpdating;
    FUpdating = true;
    // Passing List inserts the row at once, so each setter below would already signal a change for
    // a half-filled row.
    auto* item = new QListWidgetItem(record.Name, List);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setData(AttrNameRole, record.AttrName);
    item->setCheckState(record.Checked ? Qt::Checked : Qt::Unchecked);
    FUpdating = updating;
    return item;
}

void TfrmExtraProps::ClearExtraProps() {
    List->clear();
}

void TfrmExtraProps::LoadExtraPropFile() {
    ClearExtraProps();
    FLoadedWhole = true;
    const QString fileName = TExtraProps::GetActualFileName();
    if (QFile::exists(fileName)) {
        QList<TExtraPropRecord> records;
        try {
            // Strict reading, unlike the merge: a cut-off record raises, but the records before it
            // are already in the list and are still shown. The flag cleared below tells
            // SaveExtraPropFile that the file holds more than the dialog does.
            TExtraProps::ParseRecords(TExtraProps::ReadLines(fileName), records, true);
        } catch (const std::exception& e) {
            FLoadedWhole = false;
            LogFatalTo(ExceptionMessage(e) + QStringLiteral(" in TfrmExtraProps.ReadExtraPropFile"));
        }
        for (TExtraPropRecord r : std::as_const(records)) {
            // The translated name becomes the row's text, and Records() later reads that text
            // back.
            r.Name = TranslateDataText(r.Name);
            addItem(r);
        }
    }
    // Sorting also fixes the order in which Records() returns the rows for saving; rows added
    // later stay at the end until the next load.
    List->sortItems();
}

QList<TExtraPropRecord> TfrmExtraProps::Records() const {
    QList<TExtraPropRecord> out;
    for (int i = 0; i < List->count(); ++i) {
        const QListWidgetItem* item = List->item(i);
        out.append({item->text(), item->data(AttrNameRole).toString(), item->checkState() == Qt::Checked});
    }
    return out;
}

void TfrmExtraProps::SaveExtraPropFile() {
    const QString fileName = TExtraProps::GetActualFileName();
    try {
        if (!FLoadedWhole && QFile::exists(fileName)) {
            // What could not be read is kept for the user instead of being overwritten.
            const QString bad = fileName + QStringLiteral(".bad");
            // QFile::copy refuses to overwrite, so an earlier kept file has to go first.
            QFile::remove(bad);
            if (!QFile::copy(fileName, bad))
                RaiseAbort(QStringLiteral("Can't keep the unread list as ") + bad);
        }
        TExtraProps::WriteLines(fileName, TExtraProps::RecordLines(Records()));
        // File and dialog now agree, so another save need not keep a copy.
        FLoadedWhole = true;
    } catch (const std::exception& e) {
        LogFatalTo(ExceptionMessage(e) + QStringLiteral(" in TfrmExtraProps.SaveExtraPropFile"));
    }
}

void TfrmExtraProps::Reenable() {
    int checked = 0;
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->checkState() == Qt::Checked)
            ++checked;
    {
        // Shows the state of the rows without the box emitting signals of its own.
        const QSignalBlocker block(cbSelectAll);
        // Zero is tested first, so an empty list shows unticked although 0 also equals its count.
        // With three rows, 0 ticks give unticked, 3 ticked and 1 or 2 the partial state.
        cbSelectAll->setCheckState(checked == 0               ? Qt::Unchecked
                                   : checked == List->count() ? Qt::Checked
                                                              : Qt::PartiallyChecked);
    }
    const bool selected = List->currentItem() != nullptr;
    btnEdit->setEnabled(selected);
    btnDelete->setEnabled(selected);
    miAdd->setEnabled(selected);
    miDelete->setEnabled(selected);
    cbSelectAll->setEnabled(List->count() > 0);
}

void TfrmExtraProps::listChanged() {
    if (!FUpdating)
        Reenable();
}

void TfrmExtraProps::SelectAllClick() {
    // A three-state box goes from unticked to partial to ticked on clicks. A click on the unticked
    // box lands on partial and is turned into ticked here, so a click either ticks all rows or
    // clears them all.
    if (cbSelectAll->checkState() == Qt::PartiallyChecked) {
        const QSignalBlocker block(cbSelectAll);
        cbSelectAll->setCheckState(Qt::Checked);
    }
    const Qt::CheckState state = cbSelectAll->checkState();
    // Without this each row that changes would recount the whole list; one Reenable at the end is
    // enough.
    FUpdating = true;
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(state);
    FUpdating = false;
    Reenable();
}

void TfrmExtraProps::AddClick() {
    TfrmExtraProp entry(this);
    // A missing part also ends here, since Init then reports mrCancel after its message.
    if (entry.Init(QString(), QString(), FNode) != mrOk)
        return;
    // A new entry starts unticked, so it is not exported until the user ticks it.
    QListWidgetItem* item = addItem({entry.PropName(), entry.AttrName(), false});
    List->setCurrentItem(item);
    List->setFocus();
    Reenable();
}

void TfrmExtraProps::EditClick() {
    QListWidgetItem* item = List->currentItem();
    if (!item)
        return;
    TfrmExtraProp entry(this);
    if (entry.Init(item->text(), item->data(AttrNameRole).toString(), FNode) != mrOk)
        return;
    // Text and attribute change together under the flag; the row's tick is not touched.
    FUpdating = true;
    item->setText(entry.PropName());
    item->setData(AttrNameRole, entry.AttrName());
    FUpdating = false;
    Reenable();
}

void TfrmExtraProps::DeleteClick() {
    const int row = List->currentRow();
    if (row < 0)
        return;
    const QString question =
        tr_("Удалить передаваемое свойство ") + '"' + List->item(row)->text() + QStringLiteral("\"?");
    if (ShowMessageDialog(tr_("Удаление передаваемого свойства"), question, TMsgDlgType::mtConfirmation,
                          mb::Yes | mb::No, 0) != mrYes)
        return;
    // takeItem hands the row over to the caller, so it has to be deleted here.
    delete List->takeItem(row);
    // Selects the row above: after deleting row 3 it is row 2, after row 0 nothing is selected.
    List->setCurrentRow(row > 0 ? row - 1 : -1);
    Reenable();
}

void TfrmExtraProps::OkClick() {
    // Saving logs its own failures and does not raise, so the dialog closes in either case. Cancel
    // skips this call and drops the edits.
    SaveExtraPropFile();
    done(mrOk);
}
