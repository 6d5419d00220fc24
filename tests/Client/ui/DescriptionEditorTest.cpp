// The description editor frame, the description services and the outside editor plug-in
// (testsupport/blobeditor).
#include "Client/ui/DescriptionEditor.h"
#include "Client/base/DialogService.h"
#include "Client/base/PluginLoader.h"
#include "Client/model/DescriptionServices.h"
#include "platform/objectsystem/handles/Handles.h"
#include "platform/richtext/Rtf.h"
#include "testsupport/catalogue/CatalogueFixture.h"
#include "testsupport/richtext/LargeDescriptions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using testsupport::Catalogue;

namespace {

// The text as the program stores it.
QByteArray Rtf(const QString& text) {
    // Goes through the program's own RTF writer, so the expected bytes keep to the format the
    // editor stores.
    QTextDocument doc;
    doc.setPlainText(text);
    return richtext::writeRtf(doc);
}

QString Plain(const QByteArray& rtf) {
    return richtext::plainText(rtf);
}

// Holds one editor frame over a fresh catalogue. Tests give the frame an owner, change the text,
// call Apply and then read the owner's description back. Trace lines and dialog messages are
// collected so that quiet and reported failures can be told apart.
class DescriptionEditor : public ::testing::Test {
public:
    void SetUp() override {
        system = std::make_unique<osys::SystemHandle>(cat.ocl());
        // Collects the trace lines, the one place where kept edits and unreadable text are
        // reported without a dialog.
        system->setTrace([this](const QString& line) { traces << line; });
        frame = std::make_unique<TfrmDescriptionEditor>();
        frame->SetSystemHandle(system.get());
        frame->resize(400, 300);
    }
    void TearDown() override {
        // The frame holds a plain pointer to the system handle, so it has to go first.
        frame.reset();
        system.reset();
    }

    // An object with a description of the text (none for null), or of these stored bytes.
    TGOST* Owner(const char* text = nullptr) {
        // Null text becomes a null byte array, which Stored takes as no description at all. An
        // empty string still makes a description with empty text.
        return text ? Stored(Rtf(QString::fromUtf8(text))) : Stored({});
    }
    // The test is for null and not for empty, so empty but non-null bytes would still get a
    // description object. The running number gives each owner its own name.
    TGOST* Stored(const QByteArray& blob) {
        TGOST* owner = cat.named<TGOST>(QStringLiteral("ГОСТ %1").arg(++count));
        if (!blob.isNull()) {
            auto* d = cat.make<TDescription>();
            d->SetStrings(blob);
            d->SetOwner(owner);
        }
        return owner;
    }
    // Writes at the end of the document through a cursor of its own. This marks the document as
    // modified but leaves the visible cursor and selection alone, and it does not pass through the
    // key handling.
    void Type(const QString& text) {
        QTextCursor cursor(frame->RichEdit->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    QString Shown() const { return frame->RichEdit->toPlainText(); }

    Catalogue cat;
    std::unique_ptr<osys::SystemHandle> system;
    std::unique_ptr<TfrmDescriptionEditor> frame;
    // Not handed to the frame; tests read the shown messages from it and clear it between the rows
    // of a table.
    TTestDialogService dialogs;
    QStringList traces;
    int count = 0;
};

// The rule behind the steps is that pending edits win over a change from elsewhere, while a clean
// document follows its owner. After the second outside change the stored text is "Ещё раз" but the
// editor still shows "Снаружи!".
TEST_F(DescriptionEditor, ShowsTheOwnersDescriptionAndFollowsIt) {
    TGOST* a = Owner("Первый");
    TGOST* b = Owner();
    frame->SetOwnerObject(a);
    EXPECT_EQ(frame->GetOwnerObject(), a);
    EXPECT_EQ(Shown(), "Первый");
    EXPECT_FALSE(frame->RichEdit->document()->isModified());

    // A change made elsewhere reloads the text when nothing is being edited.
    a->GetDescription()->SetStrings(Rtf("Снаружи"));
    EXPECT_EQ(Shown(), "Снаружи");
    // With edits pending they are kept, and the change is traced.
    Type("!");
    a->GetDescription()->SetStrings(Rtf("Ещё раз"));
    EXPECT_EQ(Shown(), "Снаружи!");
    EXPECT_TRUE(traces.filter("несохранённые правки оставлены").size() == 1)
        << traces.join("\n").toStdString();
    // The same owner again keeps the edits; another owner shows its own (empty) description.
    frame->SetOwnerObject(a);
    // The stored text differs from the shown one at this point, so a reload caused by setting the
    // same owner again would be visible.
    EXPECT_EQ(Shown(), "Снаружи!");
    frame->SetOwnerObject(b);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(frame->GetOwnerObject(), b);
    // The owner's deletion leaves the editor without an owner.
    frame->SetOwnerObject(a);
    a->deleteObject();
    EXPECT_EQ(frame->GetOwnerObject(), nullptr);
}

// Each row goes through the same path: build the owner, show it, edit, apply, then compare the
// description, the number of descriptions, the messages and the modified flag. Removing all text
// deletes the description instead of storing an empty one.
TEST_F(DescriptionEditor, Apply) {
    const struct {
        const char* name;
        const char* stored;                           // the owner's description before; null: none
        // The function receives the fixture by its base type, which is why the fixture keeps its
        // members public: protected members could not be reached through that type from a test
        // derived from it.
        std::function<void(DescriptionEditor&)> edit; // what the user does
        bool result;
        const char* after; // the description's text after; null: no description
        bool error;        // the save error was shown
    } rows[] = {
        {"unchanged text writes nothing", "Текст", [](DescriptionEditor&) {}, true, "Текст", false},
        {"all text removed deletes the description", "Текст",
         [](DescriptionEditor& t) {
             t.frame->RichEdit->selectAll();
             // textCursor returns a copy, but the copy carries the selection and edits the same
             // document, so the text is really removed.
             t.frame->RichEdit->textCursor().removeSelectedText();
         },
         true, nullptr, false},
        {"text for an owner without a description creates one", nullptr,
         [](DescriptionEditor& t) { t.Type("Новое"); }, true, "Новое", false},
        {"changed text is stored", "Текст", [](DescriptionEditor& t) { t.Type(" и ещё"); }, true,
         "Текст и ещё", false},
        {"a failed write of a new description deletes it", nullptr,
         [](DescriptionEditor& t) {
             t.Type("с картинкой ");
             // Inserting by name puts a reference into the document with no image data behind it.
             // The writer needs the data, so the save fails and the error path is reached.
             QTextImageFormat lost;
             lost.setName("http://example.invalid/lost.png");
             t.frame->RichEdit->textCursor().insertImage(lost);
         },
         false, nullptr, true},
        {"a failed write keeps the old description", "Старое",
         [](DescriptionEditor& t) {
             QTextImageFormat lost;
             lost.setName("http://example.invalid/lost.png");
             t.frame->RichEdit->textCursor().insertImage(lost);
         },
         false, "Старое", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.Clear();
        TGOST* owner = Owner(row.stored);
        // Taken before the frame sees the owner, so that a failed save can be compared with the
        // exact stored bytes and not just with the readable text.
        const QByteArray before =
            owner->GetDescription() ? owner->GetDescription()->GetStrings() : QByteArray();
        frame->SetOwnerObject(owner);
        row.edit(*this);
        // Earlier rows leave their descriptions in the same space, so the count before Apply
        // serves as the base instead of zero.
        const int descriptions = int(extentOf<TDescription>(cat.space()).size());
        EXPECT_EQ(frame->Apply(), row.result);
        TDescription* d = owner->GetDescription();
        if (!row.after) {
            EXPECT_EQ(d, nullptr);
        } else {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->GetOwner(), owner);
            EXPECT_EQ(Plain(d->GetStrings()), QString::fromUtf8(row.after));
        }
        if (row.stored && !row.result) {
            // After a failed save the old description must be the same byte for byte, which also
            // rules out a rewrite that merely reads alike.
            EXPECT_EQ(d->GetStrings(), before);
        }
        if (!row.result && !row.stored) { // the new description did not stay behind
            EXPECT_EQ(int(extentOf<TDescription>(cat.space()).size()), descriptions);
        }
        if (row.error) {
            // The message has a fixed opening, a cause that begins with the picture, and a closing
            // hint. The middle part is left open.
            ASSERT_EQ(dialogs.MessageTexts().size(), 1);
            EXPECT_TRUE(
                dialogs.MessageTexts()[0].startsWith("Ошибка при сохранении описания объекта.\nКартинка"));
            EXPECT_TRUE(dialogs.MessageTexts()[0].endsWith(
                ".\nВозможная причина - неподдерживаемый формат графического файла."));
        } else {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
        }
        if (row.result) {
            EXPECT_FALSE(frame->RichEdit->document()->isModified());
        }
    }
    // Without an owner, or read-only, nothing is stored.
    frame->SetOwnerObject(nullptr);
    // There is nowhere to store the text, and Apply still reports success, so a caller may close
    // the window without treating this as a failed save.
    Type("x");
    EXPECT_TRUE(frame->Apply());
    TGOST* owner = Owner("Только чтение");
    frame->SetOwnerObject(owner);
    frame->SetEditable(false);
    // Read-only stops the user's input but not edits made through a cursor. The document really
    // changes here, so Apply has to refuse the write by the editable state and not by an unchanged
    // text.
    frame->RichEdit->textCursor().insertText("y");
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(Plain(owner->GetDescription()->GetStrings()), "Только чтение");
}

// The sample ends inside a picture group, so the reader cannot finish it. The editor shows nothing
// and leaves a trace line.
TEST_F(DescriptionEditor, UnreadableStoredTextShowsEmptyAndStaysUntilTheUserApplies) {
    const QByteArray broken = "{\\rtf1 cut off {\\pict\\wmetafile8 0102";
    TGOST* owner = Stored(broken);
    frame->SetOwnerObject(owner);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(traces.filter("Описание не прочитано: Текст RTF обрывается").size(), 1)
        << traces.join("\n").toStdString();
    // Without an edit Apply must not write the empty text it shows, or merely opening and closing
    // the editor would wipe the stored bytes. Once the user types, the new text replaces them.
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(owner->GetDescription()->GetStrings(), broken);
    Type("Заново");
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(Plain(owner->GetDescription()->GetStrings()), "Заново");
}

// The metafile has no visible form in the editor but must survive an edit beside it, so the whole
// picture group is looked for unchanged in the saved bytes. The \par ends the first paragraph,
// which puts the typed words after the line break.
TEST_F(DescriptionEditor, PicturesItCannotShowAreSavedBackUnchanged) {
    const QByteArray meta = "{\\pict\\wmetafile8\\picw10\\pich10 0100090000037a}";
    TGOST* owner = Stored("{\\rtf1\\ansi Scheme " + meta + "\\par}");
    frame->SetOwnerObject(owner);
    Type(" дополнена");
    ASSERT_TRUE(frame->Apply());
    EXPECT_TRUE(owner->GetDescription()->GetStrings().contains(meta));
    EXPECT_EQ(Plain(owner->GetDescription()->GetStrings()), "Scheme \n дополнена");
}

// Two owners with equal text give the same sum, so it depends on the content and not on the
// object. One more character must change it.
TEST_F(DescriptionEditor, CheckSumFollowsTheText) {
    TGOST* owner = Owner("Текст");
    frame->SetOwnerObject(owner);
    const uint64_t first = frame->GetCheckSum();
    EXPECT_NE(first, 0u);
    frame->SetOwnerObject(Owner("Текст"));
    EXPECT_EQ(frame->GetCheckSum(), first);
    Type("!");
    EXPECT_NE(frame->GetCheckSum(), first);
}

// Which items are visible is decided when the menu is first built, while enabling is worked out
// again on each UpdatePopupMenu. That is why a second frame is needed for the editable menu: the
// first one keeps its read-only set even after it becomes editable.
TEST_F(DescriptionEditor, PopupMenu) {
    // Read-only: Copy, Select all, External and word wrap only; visibility is fixed when built.
    frame->SetEditable(false);
    EXPECT_FALSE(frame->IsEditable());
    EXPECT_EQ(frame->RichEdit->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Button));
    QMenu* menu = frame->GetPopupMenu();
    QStringList visible;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible())
            visible << a->objectName() + "=" + a->text();
    EXPECT_EQ(visible, QStringList({"frmDescriptionEditor_bbCopy=Копировать",
                                    "frmDescriptionEditor_bbSelectAll=Выделить все",
                                    "frmDescriptionEditor_bbExternal=Открыть в отдельном окне...",
                                    "frmDescriptionEditor_bbWordWrap=Перенос по словам"}));
    frame->SetEditable(true);
    EXPECT_EQ(frame->GetPopupMenu(), menu);
    EXPECT_FALSE(menu->findChild<QAction*>("frmDescriptionEditor_bbUndo")->isVisible());

    TfrmDescriptionEditor editable;
    // The frame's object name is the prefix of each action's name, so it has to be set before the
    // menu is built or the lookup below would find nothing.
    editable.setObjectName("frmEdit");
    editable.SetSystemHandle(system.get());
    QMenu* full = editable.GetPopupMenu();
    auto item = [&](const char* name) { return full->findChild<QAction*>(QString("frmEdit_bb") + name); };
    for (const char* name : {"Undo", "Cut", "Copy", "Paste", "Delete", "SelectAll", "External", "WordWrap"})
        EXPECT_TRUE(item(name) && item(name)->isVisible()) << name;
    EXPECT_EQ(item("Delete")->shortcut(), QKeySequence("Ctrl+Del"));
    // Enabling before each popup.
    QApplication::clipboard()->setText("из буфера");
    // Nothing is selected, nothing has been edited and there is no owner, so of the items checked
    // here just Paste is enabled, thanks to the text on the clipboard.
    editable.UpdatePopupMenu();
    EXPECT_FALSE(item("Undo")->isEnabled());
    EXPECT_FALSE(item("Cut")->isEnabled());
    EXPECT_FALSE(item("Copy")->isEnabled());
    EXPECT_FALSE(item("Delete")->isEnabled());
    EXPECT_TRUE(item("Paste")->isEnabled());
    EXPECT_FALSE(item("External")->isEnabled()); // no owner
    EXPECT_FALSE(item("WordWrap")->isEnabled());
    editable.SetOwnerObject(Owner("Слово"));
    editable.RichEdit->selectAll();
    // Replacing the text through the cursor leaves a step to undo, which setting the owner alone
    // would not give. Selecting all again turns on Cut, Copy and Delete, and clearing the
    // clipboard turns Paste off.
    editable.RichEdit->textCursor().insertText("Другое");
    editable.RichEdit->selectAll();
    QApplication::clipboard()->clear();
    editable.UpdatePopupMenu();
    for (const char* name : {"Undo", "Cut", "Copy", "Delete", "External", "WordWrap"})
        EXPECT_TRUE(item(name)->isEnabled()) << name;
    EXPECT_FALSE(item("Paste")->isEnabled());
    // Word wrap is a check item.
    EXPECT_TRUE(item("WordWrap")->isChecked());
    item("WordWrap")->trigger();
    EXPECT_FALSE(editable.WordWrap());
    // The item and the property must follow each other both ways: the trigger changed the property
    // above, and the setter has to bring back the check mark here.
    editable.SetWordWrap(true);
    EXPECT_TRUE(item("WordWrap")->isChecked());
    // The selection made before the menu update still covers the whole text, so deleting it leaves
    // the editor empty.
    item("Delete")->trigger();
    EXPECT_EQ(editable.RichEdit->toPlainText(), "");
}

// Escape moves the focus to the button named by the frame, and without one it leaves the focus
// where it was. During a resize the text is hidden while a timer runs and comes back when the
// timer fires.
TEST_F(DescriptionEditor, EscapeAndResize) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    frame->setParent(&window);
    layout->addWidget(frame.get());
    auto* close = new QPushButton("Закрыть", &window);
    layout->addWidget(close);
    window.show();
    // Focus and key handling depend on a window that is really on screen, so the test waits for it
    // before sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    frame->RichEdit->setFocus();
    QTest::keyClick(frame->RichEdit, Qt::Key_Escape);
    EXPECT_FALSE(close->hasFocus()); // no escape button set
    frame->EscapeButton = close;
    frame->RichEdit->setFocus();
    QTest::keyClick(frame->RichEdit, Qt::Key_Escape);
    EXPECT_TRUE(close->hasFocus());

    window.resize(window.width() + 50, window.height() + 40);
    // Lets the pending resize reach the frame; the checks that follow look at the state before the
    // timer has fired.
    QApplication::processEvents();
    EXPECT_TRUE(frame->Timer1->isActive());
    EXPECT_FALSE(frame->RichEdit->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(frame->RichEdit->isVisible(), 2000);
    EXPECT_FALSE(frame->Timer1->isActive());
    // The fixture owns the frame. Left as a child of this local window, it would be deleted with
    // the window and then a second time in TearDown.
    frame->setParent(nullptr);
}

// The services take an owner, a proxy or a description itself. A proxy leads to the description of
// its document, and null or a missing description gives an empty text or a null pointer.
TEST_F(DescriptionEditor, DescriptionServices) {
    TGOST* none = Owner();
    TGOST* gost = Owner("Текст документа");
    auto* proxy = cat.make<TGOST_Mat>();
    proxy->SetGost(gost);
    EXPECT_EQ(GetDescriptionPlainText(none), "");
    EXPECT_EQ(GetDescriptionPlainText(nullptr), "");
    EXPECT_EQ(GetDescriptionPlainText(proxy), "Текст документа");
    EXPECT_EQ(GetDescriptionPlainText(gost->GetDescription()), "Текст документа");
    EXPECT_EQ(proxy->GetDescriptionAsText(), "Текст документа");
    EXPECT_EQ(GetDescriptionObject(proxy), gost->GetDescription());
    EXPECT_EQ(GetDescriptionObject(nullptr), nullptr);

    // A copy belongs to nobody and carries the same bytes.
    TDescription* copy = CopyDescription(gost->GetDescription());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetOwner(), nullptr);
    EXPECT_EQ(copy->GetStrings(), gost->GetDescription()->GetStrings());
    EXPECT_EQ(CopyDescription(nullptr), nullptr);
    // The copy has no owner that would remove it, so the test deletes it itself.
    copy->deleteObject();

    TGOST* target = Owner("Старое");
    TDescription* old = target->GetDescription();
    // The target's old description is deleted and it gets a copy. Sharing the source's object
    // instead would let one owner's edit change the other's text.
    ReplaceDescription(target, gost);
    EXPECT_TRUE(old->isDeleted());
    ASSERT_NE(target->GetDescription(), gost->GetDescription());
    EXPECT_EQ(GetDescriptionPlainText(target), "Текст документа");
    ReplaceDescription(target, none);
    EXPECT_EQ(target->GetDescription(), nullptr);
    // With one object as both source and target, deleting the old description before copying would
    // lose the text.
    ReplaceDescription(gost, gost); // its own source keeps its text
    EXPECT_EQ(GetDescriptionPlainText(gost), "Текст документа");

    // A description that cannot be read gives an empty text.
    gost->GetDescription()->SetStrings("not rich text");
    EXPECT_EQ(GetDescriptionPlainText(proxy), "");
}

// The outside editor: the test plug-in in the "plugins" folder beside the test, told by the environment
// what to do.
class ExternalEditor : public DescriptionEditor {
protected:
    // The plug-in reads its orders from the environment: where to record the call, and how to
    // answer it. Accepting is the default, and a test overrides the mode before it opens the
    // editor.
    void SetUp() override {
        DescriptionEditor::SetUp();
        qputenv("VD_BLOBEDITOR_RECORD", QFile::encodeName(record.filePath("call.txt")));
        qputenv("VD_BLOBEDITOR_MODE", "accept");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so these values would otherwise reach the
        // tests that run afterwards.
        qunsetenv("VD_BLOBEDITOR_RECORD");
        qunsetenv("VD_BLOBEDITOR_MODE");
        qunsetenv("VD_BLOBEDITOR_TEXT");
        DescriptionEditor::TearDown();
    }
    // Gives the recorded call as lines and removes the file, so each reading covers just the calls
    // since the last one. An empty list means that the plug-in was not called.
    QStringList Call() {
        QFile f(record.filePath("call.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        f.remove();
        return lines;
    }
    // Puts `replacement` (a file path, or empty for nothing) under the editor's name for the scope.
    auto SwapLibrary(const QString& replacement) {
        const QString lib = PluginFolder(kBlobEditorFolder) + kBlobEditorLibrary;
        const QString aside = record.filePath("aside.so");
        EXPECT_TRUE(QFile::rename(lib, aside));
        if (!replacement.isEmpty()) {
            EXPECT_TRUE(QFile::copy(replacement, lib));
        }
        // The paths are captured by value because the locals are gone when the guard runs. The
        // caller has to keep the returned guard in a variable, or the library would be put back at
        // once. The replacement is removed first, since a Qt rename does not overwrite an existing
        // file.
        return qScopeGuard([lib, aside] {
            QFile::remove(lib);
            EXPECT_TRUE(QFile::rename(aside, lib));
        });
    }
    // Mouse events of a text edit arrive at its viewport, so the click is sent there and not to
    // the widget itself.
    void DoubleClick() { QTest::mouseDClick(frame->RichEdit->viewport(), Qt::LeftButton); }

    QTemporaryDir record;
};

// An accepted answer becomes an ordinary pending edit: the new text is shown and the document is
// marked as modified, but the owner's description changes only on Apply.
TEST_F(ExternalEditor, AcceptedEditReloadsTheText) {
    TGOST* owner = Owner("Было");
    frame->SetOwnerObject(owner);
    qputenv("VD_BLOBEDITOR_MODE", "rewrite");
    qputenv("VD_BLOBEDITOR_TEXT", "{\\rtf1\\ansi {\\b Rewritten} text\\par}");
    DoubleClick();
    EXPECT_EQ(Shown(), "Rewritten text\n");
    EXPECT_TRUE(frame->RichEdit->document()->isModified());
    const QStringList call = Call();
    ASSERT_GE(call.size(), 4);
    EXPECT_EQ(call[0], "0");        // editable
    EXPECT_EQ(call[1], "Описание"); // caption
    // The text starts at the fourth line of the record and may hold line breaks of its own, so the
    // remaining lines are joined again.
    EXPECT_TRUE(call.mid(3).join('\n').startsWith("{\\rtf1")) << call.join('\n').toStdString();
    EXPECT_TRUE(frame->Apply());
    EXPECT_EQ(Plain(owner->GetDescription()->GetStrings()), "Rewritten text\n");
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

// In each row the plug-in is called and the text ends as it began, unmodified. The rows differ in
// why: the answer was the same, was refused, was too large or was not RTF. Of these, only the last
// one tells the user.
TEST_F(ExternalEditor, Answers) {
    const struct {
        const char* name;
        const char* mode;
        const char* text;
        bool editable;
        const char* shown;    // the editor's text after
        const char* readOnly; // the flag the plug-in got; null: not called
        const char* error;    // start of the error shown; null: none
    } rows[] = {
        {"accepted unchanged", "accept", nullptr, true, "Было", "0", nullptr},
        {"refused", "refuse", nullptr, true, "Было", "0", nullptr},
        {"read-only passes the flag", "accept", nullptr, false, "Было", "1", nullptr},
        {"an answer over the cap is not taken", "huge", nullptr, true, "Было", "0", nullptr},
        {"an answer that is not RTF leaves the text", "rewrite", "plain words", true, "Было", "0",
         "Ошибка при загрузке библиотеки BlobEditor.dll\nОписание не в формате RTF"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialogs.Clear();
        // A new owner for each row gives a freshly loaded, unmodified document, so the modified
        // flag below speaks for this row alone.
        frame->SetOwnerObject(Owner("Было"));
        frame->SetEditable(row.editable);
        qputenv("VD_BLOBEDITOR_MODE", row.mode);
        if (row.text)
            qputenv("VD_BLOBEDITOR_TEXT", row.text);
        frame->OpenExternalEditor();
        EXPECT_EQ(Shown(), QString::fromUtf8(row.shown));
        EXPECT_FALSE(frame->RichEdit->document()->isModified());
        const QStringList call = Call();
        ASSERT_FALSE(call.isEmpty());
        EXPECT_EQ(call[0], row.readOnly);
        if (row.error) {
            ASSERT_EQ(dialogs.MessageTexts().size(), 1);
            EXPECT_EQ(dialogs.MessageTexts()[0], QString::fromUtf8(row.error));
        } else {
            EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('\n').toStdString();
        }
    }
}

TEST_F(ExternalEditor, WithoutTheLibraryNothingHappens) {
    frame->SetOwnerObject(Owner("Было"));
    const QString appDir = QCoreApplication::applicationDirPath();
    {
        // Missing from the plug-in folder: a copy beside the program or in the working folder is not
        // taken.
        auto restore = SwapLibrary({});
        ASSERT_TRUE(QFile::copy(PluginFolder("plugins") + "libBlobEditorNoExport.so", appDir + "/unused.so"));
        QFile::remove(appDir + "/unused.so");
        // The real library is placed beside the program under its proper name. If the loader also
        // searched there, the call would be recorded and the check below would fail.
        ASSERT_TRUE(QFile::copy(record.filePath("aside.so"), appDir + "/" + kBlobEditorLibrary));
        // Created after the restoring guard and so run before it: the stray copy goes away first,
        // then the plug-in folder is put back.
        auto cleanup = qScopeGuard([&] { QFile::remove(appDir + "/" + kBlobEditorLibrary); });
        DoubleClick();
        EXPECT_EQ(Call(), QStringList());
    }
    {
        // A library without the export.
        auto restore = SwapLibrary(PluginFolder("plugins") + "libBlobEditorNoExport.so");
        // The library loads but lacks the function the editor needs. Like a missing library, this
        // is passed over without a message; a file that cannot be loaded at all does give one.
        DoubleClick();
        EXPECT_EQ(Call(), QStringList());
    }
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
    {
        // A file that is no library: the load error is shown.
        const QString junk = record.filePath("junk.so");
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a shared object");
        f.close();
        auto restore = SwapLibrary(junk);
        DoubleClick();
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].startsWith("Ошибка при загрузке библиотеки BlobEditor.dll\n"));
    }
    EXPECT_EQ(Shown(), "Было");
    // Without an owner a double click opens nothing.
    frame->SetOwnerObject(nullptr);
    // The guards have put the real library back by now, so the absence of a call is due to the
    // missing owner.
    DoubleClick();
    EXPECT_EQ(Call(), QStringList());
}

// A picture for a person to look at, taken only when VD_SCREENSHOT_DIR names a folder.
TEST_F(DescriptionEditor, Screenshot) {
    const QString dir = qEnvironmentVariable("VD_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "VD_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    QFile png(QStringLiteral(VD_RTF_FIXTURES "/formatted.rtf"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    QByteArray text = png.readAll();
    QFile pictureFile(QStringLiteral(VD_RTF_FIXTURES "/png.rtf"));
    ASSERT_TRUE(pictureFile.open(QIODevice::ReadOnly));
    const QByteArray picture = pictureFile.readAll();
    const qsizetype start = picture.indexOf("{\\pict");
    // Takes the picture up to the first closing brace, which holds only as long as the sample's
    // picture group contains no nested group.
    const qsizetype end = picture.indexOf('}', start);
    // The formatted sample with the picture at the end, drawn larger.
    QByteArray pict = picture.mid(start, end - start + 1);
    // Both goal sizes grow four times, from 480 by 360 to 1920 by 1440, which keeps the
    // proportions.
    pict.replace("\\picwgoal480\\pichgoal360", "\\picwgoal1920\\pichgoal1440");
    // The last brace closes the whole RTF document, so the picture has to go in before it to be
    // part of the text.
    text.insert(text.lastIndexOf('}'), "\\pard\\qc " + pict + "\\par");
    frame->SetOwnerObject(Stored(text));
    frame->resize(520, 380);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Resizing hides the text for a while, so the picture is taken after it is visible again.
    QTRY_VERIFY_WITH_TIMEOUT(frame->RichEdit->isVisible(), 2000);
    EXPECT_TRUE(frame->grab().save(dir + "/description-editor.png"));
}

// A description larger than a window lays out at once (4 MiB in one paragraph with no place to break
// a line; 4 MiB of line breaks, as a client's text was stored) is shown in part and read-only, even
// where the window lets the user edit: the document holds a bounded text, the user's keys change
// nothing, and Apply leaves the stored text byte for byte as it was. A short one is editable again.
TEST_F(DescriptionEditor, ALargeDescriptionIsShownInPartReadOnlyAndKeptAsStored) {
    const struct {
        const char* what;
        QByteArray rtf;
    } rows[] = {
        {"one paragraph", testsupport::OneParagraphRtf()},
        {"line breaks", testsupport::LineBreaksRtf()},
    };
    frame->show();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Editing is allowed anew for each row, so the read-only state found below comes from the
        // size of the text and not from the window's setting.
        frame->SetEditable(true);
        TGOST* owner = Stored(row.rtf);
        frame->SetOwnerObject(owner);
        const QTextDocument* shown = frame->RichEdit->document();
        EXPECT_LE(shown->blockCount(), richtext::kShownBounds.paragraphs);
        // The character count of a document includes one separator for each paragraph, so the
        // limit on paragraphs is added to the one on characters. For the same reason the block
        // length below is reduced by one.
        EXPECT_LE(shown->characterCount(), richtext::kShownBounds.chars + richtext::kShownBounds.paragraphs);
        for (QTextBlock b = shown->begin(); b.isValid(); b = b.next())
            ASSERT_LE(b.length() - 1, richtext::kShownBounds.longestParagraph) << b.blockNumber();
        EXPECT_FALSE(frame->IsEditable());
        EXPECT_TRUE(frame->RichEdit->isReadOnly());
        EXPECT_EQ(frame->RichEdit->toolTip(),
                  QStringLiteral("Описание слишком велико: показано его начало, изменить его здесь нельзя"));
        QTest::keyClicks(frame->RichEdit->viewport(), QStringLiteral("abc"));
        QTest::keyClick(frame->RichEdit->viewport(), Qt::Key_Delete);
        EXPECT_FALSE(shown->isModified());
        EXPECT_TRUE(frame->Apply());
        ASSERT_TRUE(owner->GetDescription());
        // Compared inside a plain truth check, because an equality macro would print megabytes of
        // text on failure.
        EXPECT_TRUE(owner->GetDescription()->GetStrings() == row.rtf) << "the stored text changed";
        EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join("\n").toStdString();
    }
    frame->SetOwnerObject(Owner("Короткое"));
    // Nobody calls SetEditable between the large text and this one. The limit belongs to the shown
    // description, and the window's own setting comes back with a short one.
    EXPECT_TRUE(frame->IsEditable());
    EXPECT_TRUE(frame->RichEdit->toolTip().isEmpty());
    EXPECT_EQ(Shown(), "Короткое");
}

// The editor refuses to store a text whose rich text would pass the stored cap of a description, or that
// holds more paragraphs than a description stores (a pasted list of lines), with its own error; the stored
// text stays. A text at the paragraph cap is stored.
TEST_F(DescriptionEditor, ATextOverTheStoredCapIsNotStored) {
    // A Cyrillic letter takes at least four bytes as an RTF escape, so a quarter of the byte cap
    // plus 16 letters is certain to pass it. In the second row 10000 line breaks make 10001
    // paragraphs, one too many.
    const struct {
        const char* label;
        QString text;
        const char* told;
    } over[] = {
        {"bytes", QString(kMaxStoredDescriptionBytes / 4 + 16, QChar(0x0436)),
         "Превышен допустимый размер описания"},
        {"paragraphs", QStringLiteral("строка\n").repeated(kMaxDescriptionParagraphs),
         "Превышено допустимое число абзацев описания (10000)"},
    };
    for (const auto& c : over) {
        SCOPED_TRACE(c.label);
        dialogs.Clear();
        TGOST* owner = Owner("Было");
        frame->SetOwnerObject(owner);
        frame->RichEdit->document()->setPlainText(c.text);
        EXPECT_FALSE(frame->Apply());
        // The refused text stays out of the store: the owner keeps its old description instead of
        // a shortened new one.
        EXPECT_EQ(Plain(owner->GetDescription()->GetStrings()), "Было");
        ASSERT_EQ(dialogs.MessageTexts().size(), 1);
        EXPECT_TRUE(dialogs.MessageTexts()[0].contains(QString::fromUtf8(c.told)))
            << dialogs.MessageTexts()[0].toStdString();
    }
    dialogs.Clear();
    TGOST* owner = Owner("Было");
    frame->SetOwnerObject(owner);
    // Here 9999 line breaks and a final word make exactly 10000 paragraphs, the largest number
    // that is stored. Finding the last word at the end of the stored text shows that nothing was
    // cut off.
    frame->RichEdit->document()->setPlainText(
        QStringLiteral("строка\n").repeated(kMaxDescriptionParagraphs - 1) + QStringLiteral("конец"));
    EXPECT_TRUE(frame->Apply());
    EXPECT_TRUE(dialogs.MessageTexts().isEmpty()) << dialogs.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(Plain(owner->GetDescription()->GetStrings()).endsWith(QStringLiteral("конец")));
}

} // namespace
