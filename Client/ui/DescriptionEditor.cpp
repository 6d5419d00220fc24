/*
 * Shows the formatted description of one object in a rich text box and stores it back as RTF.
 * SetSystemHandle sets up a handle and a subscriber; placing an owner in the handle then makes the
 * subscriber load the text through OwnerChanged. Apply goes the other way, creating, rewriting or
 * deleting the description object inside an undo block. The document's modified flag tells whether
 * there is anything to apply and whether an outside change may replace the text, while storing_
 * keeps the editor's own writes from being taken for outside changes. A small adapter at the end
 * offers the same frame to the wizards.
 */
#include "Client/ui/DescriptionEditor.h"

#include "Client/base/CustomApplication.h"
#include "Client/base/DataStreams.h"
#include "Client/base/DialogTools.h"
#include "Client/base/Localization.h"
#include "Client/base/PluginLoader.h"
#include "Client/base/SlotGuard.h"
#include "Client/model/BusinessClasses.h"
#include "Client/model/DescriptionServices.h"
#include "Client/model/ModelSlots.h"
#include "Client/ui/BlobEditorAbi.h"
#include "Client/ui/UndoBlock.h"
#include "Client/ui/wizard/WizardSlots.h"
#include "platform/objectsystem/handles/Followers.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/richtext/Rtf.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString SaveErrorText(const QString& reason) {
    // The reason is filled in after translation, so a translated text has to keep the %s mark.
    return LocalizeString(QStringLiteral("Ошибка при сохранении описания объекта.\n%s.\nВозможная причина - "
                                         "неподдерживаемый формат графического файла."))
        .replace(QLatin1String("%s"), reason);
}

// Said where the editor shows only the start of a description.
QString PartShownText() {
    return LocalizeString(
        QStringLiteral("Описание слишком велико: показано его начало, изменить его здесь нельзя"));
}

QString LoadLibraryErrorText(const QString& reason) {
    return LocalizeString(QStringLiteral("Ошибка при загрузке библиотеки BlobEditor.dll\n%s"))
        .replace(QLatin1String("%s"), reason);
}

// What the plug-in writes back: the new text, bounded like every RTF text the program reads.
struct PluginResult {
    QByteArray text;
    // Tells an empty text that was written from no answer at all.
    bool written = false;
};

// Answers 1 when the text is taken and 0 when it is refused. Null data with size 0 passes as an
// empty text. The bytes are copied, and a second call replaces the first text instead of adding to
// it.
int WriteFromPlugin(void* context, const char* data, size_t size) {
    auto* result = static_cast<PluginResult*>(context);
    if (!result || (!data && size) || size > size_t(richtext::kMaxBytes))
        return 0;
    result->text = QByteArray(data, qsizetype(size));
    result->written = true;
    return 1;
}

} // namespace

TfrmDescriptionEditor::TfrmDescriptionEditor(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("frmDescriptionEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    outer->addWidget(Panel1);
    auto* inner = new QVBoxLayout(Panel1);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);

    pnCaption = new QFrame(Panel1);
    pnCaption->setObjectName(QStringLiteral("pnCaption"));
    pnCaption->setFixedHeight(19);
    auto* captionLayout = new QHBoxLayout(pnCaption);
    captionLayout->setContentsMargins(4, 0, 4, 0);
    Label3 = new QLabel(LocalizeString(QStringLiteral("Описание")), pnCaption);
    Label3->setObjectName(QStringLiteral("Label3"));
    captionLayout->addWidget(Label3);
    inner->addWidget(pnCaption);

    GroupBox = new QGroupBox(Panel1);
    GroupBox->setObjectName(QStringLiteral("GroupBox"));
    GroupBox->setFlat(true);
    inner->addWidget(GroupBox, 1);
    auto* boxLayout = new QVBoxLayout(GroupBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);

    RichEdit = new QTextEdit(GroupBox);
    RichEdit->setObjectName(QStringLiteral("RichEdit"));
    RichEdit->setFrameShape(QFrame::NoFrame);
    RichEdit->setAcceptRichText(true);
    RichEdit->setContextMenuPolicy(Qt::NoContextMenu); // the frame's own menu opens on the press
    // Key and focus events reach the edit itself, mouse events its viewport, so eventFilter has to
    // watch both.
    RichEdit->installEventFilter(this);
    RichEdit->viewport()->installEventFilter(this);
    boxLayout->addWidget(RichEdit);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    // The timer stops itself at its first tick, so each start from resizeEvent shows the text
    // once.
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        RichEdit->show();
    });
    SetEditable(true);
}

TfrmDescriptionEditor::~TfrmDescriptionEditor() {
    // The subscriber goes before the handle it follows.
    bpsOwnerObject.reset();
    brhOwnerObject.reset();
}

void TfrmDescriptionEditor::SetSystemHandle(osys::SystemHandle* system) {
    if (system_ == system)
        return;
    // Subscriber, handle and text all belong to the old system, so they go before the new one is
    // taken. With a null system the editor is left without an owner.
    bpsOwnerObject.reset();
    brhOwnerObject.reset();
    Clear();
    system_ = system;
    if (!system)
        return;
    brhOwnerObject = std::make_unique<osys::ReferenceHandle>(system, QStringLiteral("BusinessClassesRoot"));
    bpsOwnerObject = std::make_unique<osys::PlaceableSubscriber>();
    bpsOwnerObject->setImmediate(true);
    // The path runs from the owner through its description to the text, so a changed text is
    // reported even when the owner stays the same.
    bpsOwnerObject->setExpression(QStringLiteral("description.strings"));
    bpsOwnerObject->setOnReceive([this] { OwnerChanged(); });
    // The handle is set last: by the time a delivery can come, the expression and the callback are
    // in place.
    bpsOwnerObject->setHandle(brhOwnerObject.get());
}

void TfrmDescriptionEditor::Trace(const QString& line) const {
    if (system_)
        system_->trace(line);
    else
        qWarning().noquote() << line;
}

void TfrmDescriptionEditor::SetEditable(bool editable) {
    editable_ = editable;
    ApplyReadOnly();
}

// Two conditions are kept apart: what the window asked for (editable_) and whether only part of
// the text is shown (part_). With both true the edit is read-only, and once Clear drops part_ it
// can be edited again without a new SetEditable.
void TfrmDescriptionEditor::ApplyReadOnly() {
    const bool editable = editable_ && !part_;
    RichEdit->setReadOnly(!editable);
    RichEdit->setToolTip(part_ ? PartShownText() : QString());
    QPalette palette = RichEdit->palette();
    const QPalette standard = QApplication::palette();
    // The colours come from the application's palette, as the edit's own Base may already be the
    // button colour from an earlier call.
    palette.setColor(QPalette::Base,
                     editable ? standard.color(QPalette::Base) : standard.color(QPalette::Button));
    RichEdit->setPalette(palette);
}

// Asks the widget and not editable_, so a text shown in part also counts as not editable.
bool TfrmDescriptionEditor::IsEditable() const {
    return !RichEdit->isReadOnly();
}

void TfrmDescriptionEditor::ShowCaption(bool shown) {
    pnCaption->setVisible(shown);
}

TBusinessClassesRoot* TfrmDescriptionEditor::GetOwnerObject() const {
    return brhOwnerObject ? dynamic_cast<TBusinessClassesRoot*>(brhOwnerObject->object()) : nullptr;
}

// Giving the same owner again keeps unsaved edits, while another owner discards them, so a caller
// that wants them stored calls Apply first.
void TfrmDescriptionEditor::SetOwnerObject(TBusinessClassesRoot* object) {
    if (object == GetOwnerObject())
        return;
    // This also resets the modified flag. Otherwise OwnerChanged would take the former owner's
    // edits for unsaved ones and refuse to load the new text.
    Clear();
    if (!brhOwnerObject) {
        if (object)
            Trace(QStringLiteral("Описание: редактор не связан с системой объектов, описание не показано"));
        return;
    }
    // The subscriber follows the new owner's description from now on; its delivery loads it (at
    // once, as it is immediate; display() covers a call made while the space is changing).
    brhOwnerObject->setValue(object);
    if (bpsOwnerObject->isOutOfDate())
        bpsOwnerObject->display();
}

void TfrmDescriptionEditor::OwnerChanged() {
    // The change is the editor's own write. Loading it again would rebuild the document and lose
    // the cursor and the undo history.
    if (storing_)
        return;
    // Edits the user has not applied yet are not thrown away by a change made elsewhere.
    if (RichEdit->document()->isModified()) {
        Trace(QStringLiteral(
            "Описание: изменено другим пользователем или окном, несохранённые правки оставлены"));
        return;
    }
    LoadDescription();
}

void TfrmDescriptionEditor::LoadDescription() {
    // Cleared before the owner is looked at, so an owner without a description gives an empty box
    // and no partial state is carried over.
    Clear();
    TBusinessClassesRoot* owner = GetOwnerObject();
    TDescription* description = owner ? owner->GetDescription() : nullptr;
    if (description) {
        try {
            // A window lays out a bounded part of the text; a longer one is shown in part, read-only.
            if (richtext::readRtf(description->GetStrings(), *RichEdit->document(), richtext::kShownBounds)) {
                part_ = true;
                ApplyReadOnly();
                Trace(PartShownText());
            }
        } catch (const richtext::RtfError& e) {
            // The stored text stays as it is unless the user types and applies.
            RichEdit->clear();
            Trace(QStringLiteral("Описание не прочитано: %1").arg(e.message()));
        }
    }
    // Filling the document marks it as modified. The reset also matters after a failed read: an
    // untouched empty box must not count as an edit, since StoreText would delete the stored
    // description for it.
    RichEdit->document()->setModified(false);
}

// Failures are shown to the user and answered with false instead of being thrown, so StoreText can
// still remove an object it has just created.
bool TfrmDescriptionEditor::SaveToDescription(TDescription* description) {
    try {
        if (RichEdit->document()->blockCount() > kMaxDescriptionParagraphs) {
            ShowError(SaveErrorText(DescriptionTooManyParagraphsText()));
            return false;
        }
        const QByteArray rtf = richtext::writeRtf(*RichEdit->document());
        // The limit is on the encoded RTF, so formatting and pictures count as well as the
        // characters.
        if (rtf.size() > kMaxStoredDescriptionBytes) {
            ShowError(SaveErrorText(DescriptionTooBigText(kMaxStoredDescriptionBytes)));
            return false;
        }
        // SetStrings may call OwnerChanged before it returns, so the flag is raised first. The
        // guard lowers it even when the call throws.
        storing_ = true;
        auto done = qScopeGuard([this] { storing_ = false; });
        description->SetStrings(rtf);
        return true;
    } catch (const richtext::RtfError& e) {
        ShowError(SaveErrorText(e.message()));
    } catch (const std::exception& e) {
        ShowError(SaveErrorText(QString::fromUtf8(e.what())));
    }
    return false;
}

// True also means that there was nothing to do: no owner, a read-only text or no edits. False
// means that the text was not stored.
bool TfrmDescriptionEditor::Apply() {
    TBusinessClassesRoot* owner = GetOwnerObject();
    if (!owner || !IsEditable() || !RichEdit->document()->isModified())
        return true;
    // The slot may be unset, in which case the change is made with no undo manager.
    const auto& undoOf = ModelSlots().UndoManagerOf;
    bool ok = true;
    // The text is one edit of its own, saved as it is stored (or in the block of the window around it):
    // a refused save takes it back and the editor shows the stored text again.
    if (!ChangeInUndoBlock(undoOf ? undoOf(owner) : nullptr, changeName_, [&] { ok = StoreText(owner); })) {
        // The owner may have been replaced or deleted along with the refused block, and then there
        // is no stored text to show.
        if (GetOwnerObject() == owner && !owner->isDeleted())
            LoadDescription();
        RichEdit->document()->setModified(false);
        return false;
    }
    // Here the block went through but StoreText may have failed, for instance on a text that is
    // too big. The typed text then stays in the box, still marked as modified, so the user can
    // shorten it and apply again.
    return ok;
}

// Text is written to the present description or to a new one, and an empty document deletes the
// description. Qt calls a document empty only when it has a single blank paragraph, so one extra
// line break is already text.
bool TfrmDescriptionEditor::StoreText(TBusinessClassesRoot* owner) {
    if (!RichEdit->document()->isEmpty()) {
        TDescription* description = owner->GetDescription();
        const bool created = !description;
        if (created)
            description =
                static_cast<TDescription*>(owner->space().create(QString::fromUtf8(TDescription::ClassName)));
        // A new description gets its text before its owner. A failed save can thus delete it
        // without the owner ever having been linked to it.
        const bool ok = SaveToDescription(description);
        if (created) {
            // SaveToDescription has lowered the flag by now, and linking the description changes
            // the followed text once more.
            storing_ = true;
            auto done = qScopeGuard([this] { storing_ = false; });
            if (ok)
                description->SetOwner(owner);
            else
                description->deleteObject();
        }
        // After a failure the flag stays set, so the next Apply tries again.
        if (ok)
            RichEdit->document()->setModified(false);
        return ok;
    }
    if (TDescription* description = owner->GetDescription()) {
        // Deleting the description also changes what the subscriber follows.
        storing_ = true;
        auto done = qScopeGuard([this] { storing_ = false; });
        description->deleteObject();
    }
    RichEdit->document()->setModified(false);
    return true;
}

void TfrmDescriptionEditor::SetChangeName(const QString& name) {
    changeName_ = name;
}

// The flag is reset because an emptied box is not an edit. ApplyReadOnly runs only when a partial
// text is being dropped, as nothing else here affects it.
void TfrmDescriptionEditor::Clear() {
    RichEdit->clear();
    RichEdit->document()->setModified(false);
    if (part_) {
        part_ = false;
        ApplyReadOnly();
    }
}

// Taken over the RTF, so a change of formatting alone gives other input to the hash. A document
// that cannot be written as RTF answers 0.
uint64_t TfrmDescriptionEditor::GetCheckSum() const {
    TDataStream stream;
    try {
        const QByteArray rtf = richtext::writeRtf(*RichEdit->document());
        stream.Write(rtf.constData(), rtf.size());
    } catch (const richtext::RtfError&) {
        return 0;
    }
    return stream.GetHash();
}

void TfrmDescriptionEditor::SetWordWrap(bool wrap) {
    RichEdit->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // The menu may not have been built yet. GetPopupMenu then reads the wrap state from the edit
    // itself.
    if (popupMenu_)
        if (QAction* item = popupMenu_->findChild<QAction*>(objectName() + QStringLiteral("_bbWordWrap")))
            item->setChecked(wrap);
}

bool TfrmDescriptionEditor::WordWrap() const {
    return RichEdit->lineWrapMode() != QTextEdit::NoWrap;
}

void TfrmDescriptionEditor::OpenExternalEditor() {
    QByteArray rtf;
    if (part_) {
        // The outside editor shows the whole stored text, to read: what comes back is not shown here.
        TBusinessClassesRoot* owner = GetOwnerObject();
        TDescription* description = owner ? owner->GetDescription() : nullptr;
        if (!description)
            return;
        rtf = description->GetStrings();
    } else {
        try {
            rtf = richtext::writeRtf(*RichEdit->document());
        } catch (const richtext::RtfError& e) {
            ShowError(SaveErrorText(e.message()));
            return;
        }
    }
    // Only the program's own plug-in folder is looked in; without the library nothing happens.
    const QString folder = PluginFolder(QString::fromLatin1(kBlobEditorFolder));
    const QString library = QString::fromLatin1(kBlobEditorLibrary);
    if (ResolvePluginFile(folder, library).isEmpty())
        return;
    QString error;
    const int handle = LoadPlugin(folder, library, &error);
    if (!handle) {
        ShowError(LoadLibraryErrorText(error));
        return;
    }
    // Unloads the library on every way out from here. The function pointer is valid only until
    // then, while the answer lives on as a copy in result.
    auto unload = qScopeGuard([handle] { UnloadPlugin(handle); });
    auto show = reinterpret_cast<ShowBlobEditorFunction>(PluginSymbol(handle, "ShowBlobEditor"));
    if (!show)
        return;
    PluginResult result;
    // The stream points into rtf and result without copying, so both must stay unchanged in place
    // until the call returns.
    BlobEditorStream stream{rtf.constData(), size_t(rtf.size()), &result, &WriteFromPlugin};
    uintptr_t parentWindow = 0;
    QString helpFile;
    if (TCustomApplication* app = ApplicationInstance()) {
        helpFile = app->GetHelpFileName();
        if (QWidget* main = app->MainForm())
            parentWindow = uintptr_t(main->winId());
    }
    // Named arrays keep the UTF-8 bytes alive during the call, since the library gets bare
    // pointers to them.
    const QByteArray caption = LocalizeString(QStringLiteral("Описание")).toUtf8();
    const QByteArray help = helpFile.toUtf8();
    // The last argument is 1 for reading only, which a text shown in part also gets, because
    // IsEditable is false for it.
    const int answer =
        show(parentWindow, &stream, caption.constData(), help.constData(), IsEditable() ? 0 : 1);
    if (answer != 1 || part_)
        return;
    const QByteArray edited = result.written ? result.text : rtf;
    try {
        // Checked on a scratch document first, so a bad answer leaves the text as it is.
        QTextDocument check;
        richtext::readRtf(edited, check);
        richtext::readRtf(edited, *RichEdit->document());
        RichEdit->document()->setModified(result.written && edited != rtf);
    } catch (const richtext::RtfError& e) {
        ShowError(LoadLibraryErrorText(e.message()));
    }
}

// Built at the first use and then kept. UpdatePopupMenu sets what is enabled and checked before
// each opening.
QMenu* TfrmDescriptionEditor::GetPopupMenu() {
    if (popupMenu_)
        return popupMenu_;
    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName(objectName() + QStringLiteral("_pmPopup"));
    const bool editable = IsEditable();
    struct Item {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool beginGroup;
        bool visible;
        std::function<void()> action;
    };
    const Item items[] = {
        {"Undo", "Отменить", "Ctrl+Z", false, editable, [this] { RichEdit->undo(); }},
        {"Cut", "Вырезать", "Ctrl+X", true, editable, [this] { RichEdit->cut(); }},
        {"Copy", "Копировать", "Ctrl+C", false, true, [this] { RichEdit->copy(); }},
        {"Paste", "Вставить", "Ctrl+V", false, editable, [this] { RichEdit->paste(); }},
        {"Delete", "Удалить", "Ctrl+Del", false, editable,
         [this] { RichEdit->textCursor().removeSelectedText(); }},
        {"SelectAll", "Выделить все", "Ctrl+A", true, true, [this] { RichEdit->selectAll(); }},
        {"External", "Открыть в отдельном окне...", "", true, true, [this] { OpenExternalEditor(); }},
        {"WordWrap", "Перенос по словам", "", true, true, {}},
    };
    for (const Item& item : items) {
        if (item.beginGroup && !popupMenu_->isEmpty())
            popupMenu_->addSeparator();
        auto* action = new QAction(LocalizeString(QString::fromUtf8(item.caption)), popupMenu_);
        // The entries are looked up later by these names, which begin with the frame's object
        // name, so that name must not change once the menu exists.
        action->setObjectName(QStringLiteral("%1_bb%2").arg(objectName(), QString::fromLatin1(item.name)));
        if (*item.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        action->setVisible(item.visible);
        // The word wrap entry has no action in the table, because its handler needs the checked
        // state and is connected after the loop.
        if (item.action)
            ConnectGuarded(action, &QAction::triggered, this, item.action);
        popupMenu_->addAction(action);
    }
    // Relies on word wrap being the last entry of the table, so a new entry has to go before it.
    QAction* wrap = popupMenu_->actions().last();
    wrap->setCheckable(true);
    wrap->setChecked(WordWrap());
    ConnectGuarded(wrap, &QAction::triggered, this, [this](bool down) { SetWordWrap(down); });
    return popupMenu_;
}

void TfrmDescriptionEditor::UpdatePopupMenu() {
    QMenu* menu = GetPopupMenu();
    // The result is used without a test, so each name asked for here must stand in the table of
    // GetPopupMenu.
    auto item = [&](const char* name) {
        return menu->findChild<QAction*>(
            QStringLiteral("%1_bb%2").arg(objectName(), QString::fromLatin1(name)));
    };
    const bool selection = RichEdit->textCursor().hasSelection();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    const bool owner = GetOwnerObject() != nullptr;
    item("Undo")->setEnabled(RichEdit->document()->isModified());
    item("Cut")->setEnabled(selection);
    item("Copy")->setEnabled(selection);
    item("Delete")->setEnabled(selection);
    item("Paste")->setEnabled(clip && clip->hasText());
    item("External")->setEnabled(owner);
    item("WordWrap")->setEnabled(owner);
    item("WordWrap")->setChecked(WordWrap());
}

bool TfrmDescriptionEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == RichEdit && event->type() == QEvent::KeyPress) {
        // Escape moves the focus to the button the window has given. Without one the key goes on
        // to the edit as usual.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && EscapeButton) {
            EscapeButton->setFocus();
            return true;
        }
    } else if (watched == RichEdit->viewport()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // With an owner the double click is used up here, so the edit does not select a word.
            // Without one it does.
            if (GetOwnerObject()) {
                OpenExternalEditor();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                // The entries are refreshed before the menu opens, as they depend on the selection
                // and the clipboard of this moment. Using up the press keeps the edit from
                // handling it too.
                RichEdit->setFocus();
                UpdatePopupMenu();
                GetPopupMenu()->popup(mouse->globalPosition().toPoint());
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TfrmDescriptionEditor::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The text is not repainted while the frame is being resized.
    if (isVisible()) {
        RichEdit->hide();
        // Starting a running timer begins its 100 ms again, so the text returns after the last
        // resize: with resizes at 0, 40 and 80 ms it is shown at about 180 ms.
        Timer1->start();
    }
}

// ---- The wizards' description page --------------------------------------------------------------

namespace {

// The frame as the wizard driver's description page and suppliers comment.
class TWizardDescriptionEditor : public TfrmDescriptionEditor, public IWizardDescriptionEditor {
public:
    TWizardDescriptionEditor(QWidget* parent, osys::SystemHandle* system) : TfrmDescriptionEditor(parent) {
        SetSystemHandle(system);
    }
    QWidget* Widget() override { return this; }
    // An object that is not a TBusinessClassesRoot becomes null here, which empties the editor.
    void SetOwnerObject(osys::Object* object) override {
        TfrmDescriptionEditor::SetOwnerObject(dynamic_cast<TBusinessClassesRoot*>(object));
    }
    // The base class is named in these calls because the overrides share its method names. An
    // unqualified call would run the override again without end.
    void SetEditable(bool editable) override { TfrmDescriptionEditor::SetEditable(editable); }
    void ShowCaption(bool shown) override { TfrmDescriptionEditor::ShowCaption(shown); }
    bool Apply() override { return TfrmDescriptionEditor::Apply(); }
    quint64 GetCheckSum() override { return TfrmDescriptionEditor::GetCheckSum(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The page hears of the lost focus first, and the event still goes through the frame's own
        // filter.
        if (watched == RichEdit && event->type() == QEvent::FocusOut && OnFocusLeft)
            OnFocusLeft();
        return TfrmDescriptionEditor::eventFilter(watched, event);
    }
};

} // namespace

// Until this has run, the wizards have no editor from this module. Each call of the slot makes a
// new frame, which its Qt parent deletes.
void InstallWizardDescriptionEditor() {
    WizardSlots().DescriptionEditor = [](QWidget* parent,
                                         osys::SystemHandle* system) -> IWizardDescriptionEditor* {
        return new TWizardDescriptionEditor(parent, system);
    };
}
