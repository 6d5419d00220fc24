/*
 * Copies a catalogue element through a modal dialog. ShowCloneDialog opens an undo block, takes
 * the edit lock, fills the form for its Source, runs it and commits; OkClick checks for a
 * duplicate and then makes the copy in a nested block, so a failed attempt leaves the outer block
 * open for another try. A sortament is written by the SQL copier outside these blocks, so undoing
 * them does not remove its rows: they are kept in Copied, handed from the form to ShowCloneDialog,
 * and taken back whenever either commit fails for good. The tick boxes are the shared state that
 * decides both what is copied and what counts as a duplicate.
 */
#include "Client/catalogue/copy/CloneObjectImpl.h"

#include "Client/base/DialogButtons.h"
#include "Client/base/DialogTools.h"
#include "Client/base/IdleExecutor.h"
#include "Client/base/Localization.h"
#include "Client/base/PercentFormat.h"
#include "Client/base/SaveFailure.h"
#include "Client/base/SlotGuard.h"
#include "Client/base/UndoManager.h"
#include "Client/base/Waiting.h"
#include "Client/base/db/ObjectLists.h"
#include "Client/catalogue/copy/BoldObjectCopier.h"
#include "Client/catalogue/mainwindow/ClientServices.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/designations/DesignationEnvironment.h"
#include "Client/ui/EditorDispatch.h"
#include "Client/ui/StoredTextField.h"
#include "Client/ui/TypoSizeRoutines.h"
#include "platform/objectsystem/core/ObjectSpace.h"
#include "platform/objectsystem/persist/Errors.h"

#include <QRegularExpression>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// A save the database could not take now but takes later by itself (the edit stays for it).
bool KeptForLaterWrite(const std::exception& e) {
    // The pointer cast gives null for any other exception type, so such an exception answers false
    // and ShowCloneDialog treats it as a final refusal.
    const auto* refused = dynamic_cast<const osys::persist::SaveError*>(&e);
    return refused && (refused->reason() == osys::persist::SaveError::Reason::Locked ||
                       refused->reason() == osys::persist::SaveError::Reason::ConnectionLost);
}

// Removes what the copier committed for a copy that was not kept. Answers what is left to tell: empty
// when the rows are gone, else the line saying the copy stays.
QString TakeBackCopy(TObjectSpace* space, TCopiedRows& rows) {
    // Nothing was written by the copier, as for a material, so there is nothing to remove and
    // nothing to tell.
    if (rows.empty() || !space)
        return {};
    try {
        // The rows are cleared only once TakeBack has returned. A second call with the same list
        // then stops at the empty test, while a throw leaves the list filled.
        TBoldObjectCopier(space, nullptr).TakeBack(rows);
        rows = {};
        return {};
    } catch (const std::exception& e) {
        // The exception is traced and not passed on, because both callers are already reporting
        // the failure that brought them here.
        if (space->Tracer())
            space->Tracer()->Trace(QString::fromUtf8(e.what()));
        // The line break comes first because the text is appended to another message; OkClick
        // trims it when it shows the line alone.
        return QLatin1Char('\n') +
               LocalizeString(QStringLiteral("Скопированный сортамент остался в базе данных под прежним "
                                             "именем: отменить копирование не удалось."));
    }
}

// A copy that failed, in the copy's own words: a write that met another program's lock, or that the database
// refused, is not shown as the driver's text (the trace has it). Empty for another database error (a lost
// connection), which is told as any command's, in the program's words, and the connection made again.
QString CopyFailureText(const std::exception& e) {
    // A write that met another program's lock is no refusal of the database: the same copy may pass later.
    if (IsLockedDirectFailure(e))
        return LocalizeString(
            QStringLiteral("Копия не создана: база данных занята другой программой. Повторите "
                           "копирование, когда она освободится."));
    // Tells a write from a read by the first word of the statement: "  insert into ..." matches,
    // "SELECT ..." does not, and the word boundary keeps a longer word such as "UPDATED" out.
    // Being static, the expression is built once.
    static const QRegularExpression write(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto* refused = dynamic_cast<const ESQLDirectError*>(&e);
        refused && write.match(refused->Statement()).hasMatch())
        return LocalizeString(
            QStringLiteral("Копия не создана: база данных отказалась записать её (возможно, "
                           "на диске нет места или запись в неё запрещена)."));
    // An empty answer sends OkClick to ShowCommandFailure. A failed SELECT ends here, since it is
    // a database error but not a write.
    return IsDatabaseError(e) ? QString() : FailureText(e);
}

// One tick box of the dialog. The role is the key that IsChosen, CopyMember and MakeCopy compare,
// so renaming it here means renaming it there; the caption is only shown, and is localized in
// FillMembers.
struct Choice {
    const char* role;
    const char* caption;
};

// The order of the rows is the order of the boxes on screen and, for a material, also the order in
// which MakeCopy copies the members.
const std::vector<Choice> kMaterialChoices = {{"gost_Mat", "Документ на материал"},
                                              {"description", "Описание"},
                                              {"substitutes", "Заменители"},
                                              {"propValue", "Свойства"}};
// MembersChanged reaches two of these rows by position, so a row added or moved here may require
// new values for the index constants below.
const std::vector<Choice> kSortamentChoices = {{"gost_Sort", "Документ на сортамент"},
                                               {"shape", "Форма"},
                                               {"processing", "Обработка"},
                                               {"description", "Описание"},
                                               {"propDef", "Определяемые размеры"},
                                               {"material", "Перечень материалов"},
                                               {"typoSizeValue", "Типоразмеры (шаблон и список)"},
                                               {"propValue", "Свойства"}};
// The same two roles also stand in the other two tables, and CopyMember handles them before it
// looks at the class of the source.
const std::vector<Choice> kMemberChoices = {{"description", "Описание"}, {"propValue", "Свойства"}};

// Item indices of the sortament rule.
constexpr int kDefiningSizesItem = 4;
// Counted from zero in kSortamentChoices: gost_Sort is 0, propDef 4, material 5 and typoSizeValue
// 6.
constexpr int kTypoSizesItem = 6;

// These bound the window height, and KindHeight answers one or the other. The constructor's resize
// to 286 is therefore raised by Qt to 318.
constexpr int kMinHeight = 318;
constexpr int kMaxHeight = 420;

// Picks the table by the runtime class of the source. A source of another class, or null, gets the
// empty static list, so the reference returned stays valid and the dialog shows no boxes.
const std::vector<Choice>& ChoicesOf(const osys::Object* source) {
    static const std::vector<Choice> none;
    if (dynamic_cast<const TMaterial*>(source))
        return kMaterialChoices;
    if (dynamic_cast<const TSortament*>(source))
        return kSortamentChoices;
    if (dynamic_cast<const TSortamentMember*>(source))
        return kMemberChoices;
    return none;
}

// Takes the part before the first equals sign: "gost_Mat=Документ" gives "gost_Mat".
QString RoleOf(const QString& entry) {
    return entry.section(QLatin1Char('='), 0, 0);
}

QString NameOrEmpty(const TNameAbleObject* object) {
    return object ? object->GetName() : QString();
}

// The designation pattern of the sortament names one of its defining sizes.
bool PatternUsesDefiningSizes(TSortament* sortament) {
    // A sortament without a pattern names no sizes, so its typo sizes do not depend on the
    // defining ones.
    TDesignationPattern* pattern = sortament->GetDesignationPattern();
    if (!pattern)
        return false;
    TPropDefList sizes = sortament->GetPropDef();
    // One field that refers to a defining size is enough. Fields without a property definition are
    // skipped, since they cannot name a size.
    for (TFieldDef* field : pattern->GetFieldDef())
        if (field->GetPropDef() && sizes.Includes(field->GetPropDef()))
            return true;
    return false;
}

TFindMaterialByName& MaterialFinder() {
    // A local static is built at the first call, so RegisterCloneObject can fill it at any moment
    // of start-up. Until then the function object is empty, and calling it would throw, which is
    // why FindDuplicate tests it first.
    static TFindMaterialByName finder;
    return finder;
}

} // namespace

// Builds the fixed widgets only. The tick boxes depend on Source, which is not set yet, so the
// caller must set it and then call FillMembers.
TfrmCloneObject::TfrmCloneObject(QWidget* parent) : TObjectSpaceForm(parent) {
    setObjectName(QStringLiteral("frmCloneObject"));
    setWindowTitle(LocalizeString(QStringLiteral("Создание копии объекта")));
    SetHelpContext(915);
    setMinimumWidth(350);
    setMinimumHeight(kMinHeight);
    setMaximumHeight(kMaxHeight);
    resize(389, 286);

    auto* layout = new QVBoxLayout(this);
    lblName = new QLabel(LocalizeString(QStringLiteral("Наименование нового объекта")), this);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    LimitToStoredText(edName, {TNameAbleObject::ClassName, "name"});
    lblName->setBuddy(edName);
    layout->addWidget(lblName);
    layout->addWidget(edName);

    cgMembers = new QGroupBox(LocalizeString(QStringLiteral("Копировать")), this);
    cgMembers->setObjectName(QStringLiteral("cgMembers"));
    // The choices stand at the top of the group, one under the other, whatever the window's height.
    auto* members = new QVBoxLayout(cgMembers);
    // The stretch has to stay the last entry of this layout: FillMembers inserts each box just
    // before it.
    members->addStretch(1);
    layout->addWidget(cgMembers, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    StatusText = new QLabel(StatusBar);
    StatusText->setObjectName(QStringLiteral("StatusText"));
    StatusText->setAlignment(Qt::AlignCenter);
    StatusText->setFixedWidth(200);
    ProgressBar = new QProgressBar(StatusBar);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    StatusBar->addWidget(StatusText);
    StatusBar->addWidget(ProgressBar, 1);
    // Hidden until a progress start event makes SetRunning show it in place of the buttons.
    StatusBar->hide();
    layout->addWidget(StatusBar);

    pnButtons = new QWidget(this);
    pnButtons->setObjectName(QStringLiteral("pnButtons"));
    btnOK = DialogButton(pnButtons, "btnOK", "O&K");
    btnOK->setDefault(true);
    btnExit = DialogButton(pnButtons, "btnExit", "О&тмена");
    btnHelp = DialogButton(pnButtons, "btnHelp", "С&правка");
    QHBoxLayout* row = ButtonRow({btnOK, btnExit, btnHelp});
    row->setContentsMargins(0, 0, 0, 0);
    pnButtons->setLayout(row);
    layout->addWidget(pnButtons);

    // The lambda holds a bare pointer to the form, so the destructor must detach it before the
    // widgets go.
    Indicator.SetHandler(true, [this](int event, int value, const QString& text) {
        return ProgressHandler(event, value, text);
    });

    connect(edName, &QLineEdit::textChanged, this, [this] { NameChanged(); });
    ConnectGuarded(btnOK, &QPushButton::clicked, this, [this] { OkClick(); });
    ConnectGuarded(btnExit, &QPushButton::clicked, this, [this] { reject(); });
    ConnectGuarded(btnHelp, &QPushButton::clicked, this, [this] { ShowHelp(GetHelpContext()); });
    // No textChanged has been emitted yet, so the state of OK is set by hand: the field is empty
    // and the button starts disabled.
    NameChanged();
}

TfrmCloneObject::~TfrmCloneObject() {
    // The handler calls back into the widgets being destroyed.
    Indicator.SetHandler(true);
}

// A spontaneous show comes from the window system, for example when a minimized window returns.
// The height is set again only when the program itself shows the form.
void TfrmCloneObject::showEvent(QShowEvent* event) {
    TObjectSpaceForm::showEvent(event);
    // The place and width the user left are restored with the window; its height is the one of the
    // source's kind, not the one the last copy of another kind left behind.
    if (!event->spontaneous())
        resize(width(), KindHeight());
    edName->setFocus();
}

int TfrmCloneObject::KindHeight() const {
    return dynamic_cast<TSortament*>(Source) ? kMaxHeight : kMinHeight;
}

// Rebuilds MemberList and items_ together. Item(role) finds a position in the first and uses it in
// the second, so both must keep the same length and order. Calling it again replaces the old
// boxes, and every box starts ticked.
void TfrmCloneObject::FillMembers() {
    // Toggles are ignored while the flag is false, since MembersChanged looks boxes up by position
    // and must not run on a half-filled list.
    handlerAttached_ = false;
    MemberList.clear();
    // Deleting a Qt widget also takes it out of its parent's layout, so only the stretch is left
    // there.
    for (QCheckBox* item : items_)
        delete item;
    items_.clear();
    for (const Choice& choice : ChoicesOf(Source)) {
        const QString caption = LocalizeString(QString::fromUtf8(choice.caption));
        MemberList << QStringLiteral("%1=%2").arg(QString::fromLatin1(choice.role), caption);
        auto* item = new QCheckBox(caption, cgMembers);
        item->setObjectName(QStringLiteral("cgMembers_%1").arg(QString::fromLatin1(choice.role)));
        item->setChecked(true);
        auto* members = static_cast<QVBoxLayout*>(cgMembers->layout());
        // With two boxes present the layout counts three entries, so the third box goes in at
        // index 2, above the stretch.
        members->insertWidget(members->count() - 1, item);
        // What the choice reads may be refused (the file held by another program): the box goes back, so
        // that what the copy takes stays what the window shows, and the refusal is told after the click.
        ConnectGuarded(item, &QCheckBox::toggled, this, [this, item](bool on) {
            if (!handlerAttached_)
                return;
            try {
                MembersChanged();
            } catch (...) {
                // Putting the box back would emit toggled and run MembersChanged again, repeating
                // the read that was just refused. The blocker keeps it quiet, and the exception
                // then goes on to the guarded connection.
                const QSignalBlocker quiet(item);
                item->setChecked(!on);
                throw;
            }
        });
        items_.push_back(item);
    }
    handlerAttached_ = true;
}

// An index out of range gives null and not an error. A material has four boxes, so asking it for
// index 4 answers none.
QCheckBox* TfrmCloneObject::Item(int index) const {
    return index >= 0 && index < ItemCount() ? items_[size_t(index)] : nullptr;
}

QCheckBox* TfrmCloneObject::Item(const QString& role) const {
    for (int i = 0; i < MemberList.size(); ++i)
        if (RoleOf(MemberList[i]) == role)
            return Item(i);
    return nullptr;
}

// A role the source does not offer answers false just like an unticked one, so callers can ask
// about any role without checking the class first.
bool TfrmCloneObject::IsChosen(const QString& role) const {
    QCheckBox* item = Item(role);
    return item && item->isChecked();
}

QString TfrmCloneObject::NewName() const {
    return edName->text().trimmed();
}

// Keeps the typo-size box in step with the defining sizes, and runs after a toggle of any box. If
// the pattern uses no defining size, the typo-size box is disabled but stays ticked, and is still
// copied because IsChosen ignores the enabled state. Ticking the sizes again enables the box
// without restoring its tick.
void TfrmCloneObject::MembersChanged() {
    auto* sortament = dynamic_cast<TSortament*>(Source);
    QCheckBox* sizes = Item(kDefiningSizesItem);
    QCheckBox* typoSizes = Item(kTypoSizesItem);
    if (!sortament || !sizes || !typoSizes)
        return;
    // Rows copied without the defining sizes their pattern names could not be designated. Read before
    // the boxes change: a read refused leaves them as they were.
    const bool dropTypoSizes = !sizes->isChecked() && PatternUsesDefiningSizes(sortament);
    typoSizes->setEnabled(sizes->isChecked());
    // Unticking emits toggled and enters this method once more. The second pass finds the box
    // already unticked, so Qt emits nothing and it ends there.
    if (dropTypoSizes)
        typoSizes->setChecked(false);
}

void TfrmCloneObject::NameChanged() {
    // NewName trims, so a name made only of spaces keeps OK disabled.
    btnOK->setEnabled(!NewName().isEmpty());
}

bool TfrmCloneObject::ProgressHandler(int event, int value, const QString& text) {
    switch (event) {
    case peStart:
        SetRunning(true);
        // For a start event the value is the number of steps. A total of zero or less becomes 1,
        // so the maximum never falls below the minimum.
        ProgressBar->setRange(1, std::max(value, 1));
        ProgressBar->setValue(0);
        StatusText->setText(text);
        break;
    case peStep:
        ProgressBar->setValue(value);
        // The copy runs on the window's own thread, so pending events are handled here to keep the
        // window drawn. SetRunning has disabled the fields and buttons by then, so a click handled
        // at this point cannot start a second copy or change the choices.
        QApplication::processEvents();
        break;
    case peFinish:
        SetRunning(false);
        ProgressBar->setValue(0);
        break;
    case peCaption:
        StatusText->setText(text);
        break;
    default:
        break;
    }
    // Start, caption and finish events do not run the event loop, so the window is redrawn at
    // once.
    repaint();
    return true;
}

void TfrmCloneObject::SetRunning(bool running) {
    edName->setEnabled(!running);
    cgMembers->setEnabled(!running);
    pnButtons->setEnabled(!running);
    StatusBar->setVisible(running);
    pnButtons->setVisible(!running);
}

// True means the copy must not be made, whether or not the user asked to see the object found;
// OkClick then leaves the dialog open for another name. Links are compared as the copy would have
// them, so an unticked box counts as no link. Take a sortament with document D and processing P:
// with processing unticked, the search is for the same name with D and no processing.
bool TfrmCloneObject::FindDuplicate(const QString& name) {
    if (auto* material = dynamic_cast<TMaterial*>(Source)) {
        TWaitCursor wait;
        TGOST_Mat* document = IsChosen(QStringLiteral("gost_Mat")) ? material->GetGost_Mat() : nullptr;
        const TFindMaterialByName& find = MaterialFinder();
        // No object is passed as excluded, not even the source. Without a registered look-up,
        // nothing is found and the copy goes ahead.
        TMaterial* found = find ? find(&material->space(), document, nullptr, name) : nullptr;
        if (!found)
            return false;
        const QString question =
            FillPercentS(LocalizeString(QStringLiteral(
                             "Материал уже присутствует в справочнике.\n  Наименование: %s\nДокумент: "
                             "%s\nПоказать указанный материал в справочнике?")),
                         {found->GetName(), document ? document->GetReallyName() : QString()});
        if (ConfirmWarningDlg(question))
            found->RunInform();
        return true;
    }
    if (auto* sortament = dynamic_cast<TSortament*>(Source)) {
        TWaitCursor wait;
        TGOST_SORT* document = IsChosen(QStringLiteral("gost_Sort")) ? sortament->GetGost_SORT() : nullptr;
        TProcessing* processing =
            IsChosen(QStringLiteral("processing")) ? sortament->GetProcessing() : nullptr;
        // Only the elements directly in the source's group are compared, so a sortament outside
        // any group has no duplicate.
        TAbsTreeNode* group = sortament->GetPartOf();
        if (!group)
            return false;
        TSortament* found = nullptr;
        for (TAbsTreeElement* part : group->GetParts()) {
            auto* other = dynamic_cast<TSortament*>(part);
            // Names match without regard to case, while the document and processing must be the
            // very same objects. The source is in the group too, so its unchanged name with both
            // boxes ticked finds the source itself.
            if (other && other->GetName().compare(name, Qt::CaseInsensitive) == 0 &&
                other->GetGost_SORT() == document && other->GetProcessing() == processing) {
                found = other;
                break;
            }
        }
        if (!found)
            return false;
        const QString question =
            FillPercentS(LocalizeString(QStringLiteral(
                             "Сортамент уже присутствует в справочнике.\n  Наименование: %s\n  Документ: "
                             "%s\n  Обработка: %s\n  Группа: %s\nПоказать указанный сортамент в "
                             "справочнике?")),
                         {found->GetName(), document ? document->GetReallyName() : QString(),
                          NameOrEmpty(processing), NameOrEmpty(found->GetPartOf())});
        if (ConfirmWarningDlg(question))
            found->RunInform();
        return true;
    }
    if (dynamic_cast<TSortamentMember*>(Source)) {
        auto* found = dynamic_cast<TBusinessClassesRoot*>(FindLeafByName(name, Source->GetPartOf(), nullptr));
        if (!found)
            return false;
        auto* named = dynamic_cast<TNameAbleObject*>(found);
        const QString question =
            FillPercentS(LocalizeString(QStringLiteral("Объект \"%s\" уже присутствует в выбранной "
                                                       "группе.\nПоказать указанный объект в справочнике?")),
                         {NameOrEmpty(named)});
        if (ConfirmWarningDlg(question))
            found->RunInform();
        return true;
    }
    // Sources of other classes are not checked, so a name already in use does not stop their copy.
    return false;
}

// An unticked role is a no-op, so MakeCopy can pass roles without testing them. The target must be
// of the source's class, as the static casts depend on it.
void TfrmCloneObject::CopyMember(const QString& role, osys::Object* target) {
    if (!IsChosen(role))
        return;
    auto* sourceRoot = static_cast<TBusinessClassesRoot*>(Source);
    if (role == QLatin1String("description")) {
        ReplaceDescription(static_cast<TBusinessClassesRoot*>(target), sourceRoot);
    } else if (role == QLatin1String("propValue")) {
        CopyPropValues(static_cast<TPropHavingObject*>(target),
                       static_cast<TPropHavingObject*>(Source)->GetPropValue());
    } else if (role == QLatin1String("substitutes")) {
        if (auto* material = dynamic_cast<TMaterial*>(Source))
            CopySubstitutes(static_cast<TMaterial*>(target), material->GetSubstitutesSubstitution());
    } else if (auto* sortament = dynamic_cast<TSortament*>(Source)) {
        auto* copy = static_cast<TSortament*>(target);
        if (role == QLatin1String("propDef")) {
            // The sizes are copied before the pattern, whose fields can refer to them.
            CopyDefiningSizes(copy, sortament->GetSortamentPropDef());
            // A copy without the typo-size list gets no row until the user enters one.
            CopyDesignationPattern(sortament->GetDesignationPattern(), copy->GetDesignationPattern());
        } else if (role == QLatin1String("material")) {
            CopySortamentVodudorud(copy, sortament->GetSortamentMaterial(), true);
        }
    } else if (role == QLatin1String("gost_Mat")) {
        // A single link: the copy refers to the same document.
        CopyMemberValue(target, Source, role);
    }
}

// Sets Result as soon as the object exists and returns the same object, or null for a class it
// does not copy. For a sortament four choices become flags for the SQL copier and the other four
// go through CopyMember afterwards.
osys::Object* TfrmCloneObject::MakeCopy(const QString& name) {
    if (auto* sortament = dynamic_cast<TSortament*>(Source)) {
        int flags = 0;
        if (IsChosen(QStringLiteral("typoSizeValue")))
            flags |= cfTypoSizes;
        if (IsChosen(QStringLiteral("processing")))
            flags |= cfProcessing;
        if (IsChosen(QStringLiteral("shape")))
            flags |= cfShape;
        if (IsChosen(QStringLiteral("gost_Sort")))
            flags |= cfDocument;
        TBoldObjectCopier copier(ObjectSpace, &Indicator);
        TSortament* copy = copier.CopySortament(sortament, flags);
        // Stored before anything else is done with the copy. If a later step throws, OkClick needs
        // this list to remove the rows already committed.
        Copied = copier.Written();
        if (!copy)
            return nullptr;
        Result = copy;
        copy->SetPartOf(sortament->GetPartOf());
        copy->SetName(name);
        for (const char* role : {"description", "propDef", "material", "propValue"})
            CopyMember(QString::fromLatin1(role), copy);
        return copy;
    }
    if (!dynamic_cast<TMaterial*>(Source) && !dynamic_cast<TShape*>(Source) &&
        !dynamic_cast<TProcessing*>(Source))
        return nullptr;
    // Created by the runtime class name of the source, so a descendant is copied as its own class
    // and not as the base.
    auto* copy = static_cast<TAbsTreeElement*>(Source->space().create(Source->classInfo()->name));
    Result = copy;
    TWaitCursor wait;
    copy->SetPartOf(Source->GetPartOf());
    copy->SetName(name);
    // With no choices the list is empty, and the copy gets just its group and name.
    for (const QString& entry : MemberList)
        CopyMember(RoleOf(entry), copy);
    return copy;
}

// Runs one attempt. A duplicate or a failure returns without closing the dialog, so the user can
// change the name or the choices and try again.
void TfrmCloneObject::OkClick() {
    Result = nullptr;
    const QString name = NewName();
    if (name.isEmpty() || !Source)
        return;
    TUndoManager* undo = GetUndoManager();
    try {
        if (FindDuplicate(name))
            return;
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
        return;
    }
    // A nested block: a copy that fails half-way is taken back, so the dialog's block never commits
    // a half-made object.
    if (undo)
        undo->BeginChanges();
    try {
        // The copy writes: a wait for another program on its way is told as a save's.
        const TWaitCaption writes(TUndoManager::SaveWaitCaption());
        // The return value is not needed, because MakeCopy has put the object into Result.
        MakeCopy(name);
        if (undo)
            undo->CommitChanges();
    } catch (const std::exception& e) {
        // The cancelled block takes the new object with it, and ShowCloneDialog reads Result after
        // the window closes, so it must not keep the pointer.
        Result = nullptr;
        try {
            if (undo)
                undo->CancelChanges();
        } catch (const std::exception& inner) {
            // A failure to cancel is put off and traced, not thrown, so that the progress state
            // and the copied rows are still dealt with and the first error is the one shown now.
            TellLater(std::current_exception());
            Trace(inner);
        }
        // A copy that threw midway sent no finish event, and ProgressHandler enables the fields
        // and shows the buttons again on that event.
        if (Indicator.Running())
            Indicator.Finish();
        // The rows the SQL copier committed go again at once, in one transaction of their own.
        Trace(e);
        const QString leftOver = TakeBackCopy(ObjectSpace, Copied);
        if (const QString failed = CopyFailureText(e); !failed.isEmpty()) {
            ShowError(failed + leftOver);
        } else {
            ShowCommandFailure(e);
            if (!leftOver.isEmpty())
                ShowError(leftOver.trimmed());
        }
        return;
    }
    // Without a copy the dialog stays open.
    if (Result)
        accept();
}

void TfrmCloneObject::Trace(const std::exception& e) const {
    if (ObjectSpace && ObjectSpace->Tracer())
        ObjectSpace->Tracer()->Trace(QString::fromUtf8(e.what()));
}

// Answers null when there is no element, space or undo manager, when the lock is not granted, when
// the user cancels, and when the commit fails. The block opened here is committed on each path
// that gets past BeginChanges, even if nothing was copied.
osys::Object* ShowCloneDialog(TAbsTreeElement* element) {
    if (!element)
        return nullptr;
    TObjectSpace* space = FindObjectSpace(element);
    if (!space || !space->UndoManager())
        return nullptr;
    TUndoManager* undo = space->UndoManager();
    try {
        undo->BeginChanges();
    } catch (const std::exception& e) {
        ShowCommandFailure(e);
        return nullptr;
    }
    osys::Object* result = nullptr;
    QString copyName;
    TCopiedRows copied;
    if (space->LockObject(element, 4, false) == 0) {
        auto* form = new TfrmCloneObject();
        // The form must outlive its closing, since Result, Copied and the name are read after exec
        // returns; it is deleted by hand below.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->SetObjectSpace(space);
        // Source comes before KindHeight and FillMembers, which both choose by its class.
        form->Source = element;
        // An element named "Лист" is offered as "Лист (копия)", so that pressing OK at once does
        // not find the source as its own duplicate.
        form->edName->setText(
            QStringLiteral("%1 %2").arg(element->GetName(), LocalizeString(QStringLiteral("(копия)"))));
        form->resize(form->width(), form->KindHeight());
        form->FillMembers();
        form->Result = nullptr;
        form->exec();
        result = form->Result;
        copied = form->Copied;
        if (result)
            copyName = form->NewName();
        delete form;
        space->UnlockObject(element);
    }
    try {
        undo->CommitChanges();
    } catch (const std::exception& e) {
        // Another writer's lock or a lost connection keeps the edit for the later write, and the copied
        // rows with it. Any other refusal took the edit back: the rows the copier committed go too, so
        // that the message tells what the file holds. No view is handed the copy.
        if (copied.empty() || KeptForLaterWrite(e)) {
            ShowCommandFailure(e, copyName);
        } else {
            // A final refusal has undone the objects but not the copier's rows. If they cannot be
            // removed either, one message gives both the reason and the fact that the copy stays.
            const QString leftOver = TakeBackCopy(space, copied);
            if (leftOver.isEmpty())
                ShowCommandFailure(e, copyName);
            else
                ShowError(RefusalReason(e) + leftOver);
        }
        return nullptr;
    }
    return result;
}

const TFindMaterialByName& CloneFindMaterialByName() {
    return MaterialFinder();
}

void RegisterCloneObject(TFindMaterialByName findMaterialByName) {
    // A later registration replaces the look-up of an earlier one.
    MaterialFinder() = std::move(findMaterialByName);
    // An element of another class, or null, becomes null in the cast, and ShowCloneDialog answers
    // none for it.
    ClientServices().CopyObject = [](osys::Object* element, QWidget*) -> osys::Object* {
        return ShowCloneDialog(dynamic_cast<TAbsTreeElement*>(element));
    };
}
