/*
 * Checks the client's helper functions: file names and folders, write probes, method file paths,
 * copying of replies and requests, and dialogs. Replies are built in memory or offered as bare XML
 * through a small dispatch object, which decides what the copy has to work from. File tests use
 * temporary folders, and vault tests use the test server's folder. The log and the user interface
 * are shared by the whole process, so tests that count log messages first clear the log, and the
 * dialog test limits its interface to a block.
 */
#include "nuvrelclient/core/ClientFunctions.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include "platform/automation/Serializable.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using automation::Dispatch;
using automation::Ptr;

namespace {

// Creates missing parent folders and replaces earlier content. A failed assertion leaves only this
// helper, not the calling test. The bytes reach the disk when f is destroyed on return, so callers
// can read the file at once.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Surrounds the wanted values with ones that must not be picked: an object of another class before
// the method, an earlier URL on the method itself, and a second method after it. The expected path
// comes out only if the first Method object is used and the later of its two URL attributes wins.
Ptr<trelmo::IBOResponse> methodResponse(const QString& url, const QString& body) {
    Ptr<trelmo::IBOResponse> r = trelmo::newResponse();
    r->addObject("Other", "", "")->attributes()->add("URL", "/elsewhere/");
    const Ptr<trelmo::IBOObject> m = r->addObject("Method", "M", "");
    m->attributes()->add("URL", "/ignored/");
    m->attributes()->add("URL", url);
    m->attributes()->add("MethodBody", body);
    r->addObject("Method", "M2", "")->attributes()->add("MethodBody", "second.m3d");
    return r;
}

// A response of another kind than ours: it offers its XML text only.
class FixedXml final : public automation::DispatchObject<FixedXml, automation::IDispatch> {
public:
    // Holds the text exactly as given, so a test can offer XML that a real response would not
    // produce.
    explicit FixedXml(QString xml) : xml_(std::move(xml)) {}
    // The table is built once and shared by all instances. The property has the same dispatch
    // number and name as in a real response, so callers find it in the usual way.
    static const automation::DispatchTable<FixedXml>& dispatchTable() {
        static const auto t = automation::DispatchTable<FixedXml>().property(
            trelmo::dispid::response::XML, "XML", 0,
            [](FixedXml& f, QVariantList&) { return QVariant(f.xml_); });
        return t;
    }

private:
    QString xml_;
};

// With nothing but IDispatch and the XML property on offer, the copy has to parse the text instead
// of taking the content in another form.
Dispatch xmlOnly(const QString& xml) {
    return Dispatch(automation::make<FixedXml>(xml)->as<automation::IDispatch>());
}

// The message of the error the copy raises; empty when it raises none.
QString copyError(const Dispatch& source, const Dispatch& target) {
    try {
        // Only automation::Error is turned into a text; an exception of another type still fails
        // the test.
        CopyResponseThroughXML(source, target);
    } catch (const automation::Error& e) {
        return e.message();
    }
    // An error with an empty message would look the same as success, so the tests that expect a
    // text here also require the error to explain itself.
    return {};
}

} // namespace

TEST(ClientFunctionsTest, SmallHelpers) {
    // Twelve characters are replaced one for one, the control character included, so the length of
    // the name does not change.
    EXPECT_EQ(MakeSafeFileName("a\\b/c:d*e?f\"g<h>i|j[k]l\x01m"), "a_b_c_d_e_f_g_h_i_j_k_l_m");
    EXPECT_EQ(MakeSafeFileName("Болт [М10]"), "Болт _М10_");
    const QString guid = NewGUIDName();
    // 32 hexadecimal digits and 4 hyphens make 36; the usual braces are left off.
    EXPECT_EQ(guid.size(), 36);
    EXPECT_FALSE(guid.contains('{'));
    EXPECT_NE(guid, NewGUIDName());
    EXPECT_EQ(GetFileVersionText(GetLibraryFileName()), "6.6");
    // The trailing slash lets callers append a file name directly.
    EXPECT_TRUE(GetLogFolder().endsWith('/'));
    EXPECT_FALSE(SystemErrorText(2).isEmpty());
    // Bits are counted from zero: 4 is binary 100, so Bit2 is set, while 3 is 011 and has it
    // clear.
    EXPECT_TRUE(Bit2(4) && !Bit2(3) && Bit0(1) && Bit4(16) && IsSet(8) && !IsSet(0));
    // 255 is the last value that fits into one byte; 256 is the first wide one.
    EXPECT_TRUE(IsWideChar(256) && !IsWideChar(255));
}

TEST(ClientFunctionsTest, AnsiTextFilesAreThoseWithoutTheUtf16Mark) {
    QTemporaryDir dir;
    const QString one = dir.filePath("one"), marked = dir.filePath("marked"), plain = dir.filePath("plain");
    // A lone first byte of the mark is not the mark, and a file shorter than two bytes must still
    // get an answer.
    writeFile(one, "\xFF");
    // The \xFE escape ends at x, which is no hexadecimal digit, and the conversion to QByteArray
    // stops at the zero, so the file holds FF FE 78. The first two bytes decide.
    writeFile(marked, "\xFF\xFEx\0");
    writeFile(plain, "abc");
    EXPECT_TRUE(IsAnsiTextFile(one));
    EXPECT_FALSE(IsAnsiTextFile(marked));
    EXPECT_TRUE(IsAnsiTextFile(plain));
    EXPECT_TRUE(IsAnsiTextFile(dir.filePath("missing")));
    // A file that exists but cannot be read gets the opposite answer to a missing one: not ANSI.
    QFile::setPermissions(plain, QFileDevice::WriteOwner);
    if (!QFile(plain).open(QIODevice::ReadOnly)) { // not when the tests run as root
        EXPECT_FALSE(IsAnsiTextFile(plain));
    }
}

TEST(ClientFunctionsTest, CopyFolderFilesCopiesTreesAndRespectsOverwrite) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src"), dst = dir.filePath("dst");
    writeFile(src + "/a.txt", "A");
    writeFile(src + "/sub/b.txt", "B");
    QDir().mkpath(dir.filePath("outside"));
    writeFile(dir.filePath("outside/secret.txt"), "S");
    // The link leads to a folder outside the source tree, so a copy that followed it would bring
    // secret.txt along.
    QFile::link(dir.filePath("outside"), src + "/link");

    CopyFolderFiles(src, dst, false, false);
    EXPECT_EQ(readAll(dst + "/a.txt"), "A");
    EXPECT_EQ(readAll(dst + "/sub/b.txt"), "B");
    EXPECT_FALSE(QFileInfo::exists(dst + "/link/secret.txt")); // a linked folder is no folder to walk

    // The source now differs from the copy, which makes the last argument visible: without
    // overwriting the target keeps "A", with it the target becomes "A2".
    writeFile(src + "/a.txt", "A2");
    QFile::remove(src + "/link");
    EXPECT_TRUE(CopyFolderFiles(src, dst, true, false)); // existing files count as copied
    EXPECT_EQ(readAll(dst + "/a.txt"), "A");
    EXPECT_TRUE(CopyFolderFiles(src, dst, true, true));
    EXPECT_EQ(readAll(dst + "/a.txt"), "A2");
    // A missing source folder is reported as a failure, not as an empty copy.
    EXPECT_FALSE(CopyFolderFiles(dir.filePath("missing"), dst, true, true));
}

// The probe writes a file and removes it again, so tmpCRM.ini must not be left behind. A folder
// that does not exist is answered with false.
TEST(ClientFunctionsTest, WriteProbeOfFolders) {
    QTemporaryDir dir;
    EXPECT_TRUE(CanWriteToFolder(dir.path() + "/"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tmpCRM.ini")));
    EXPECT_FALSE(CanWriteToFolder(dir.filePath("missing/")));
    QDir().mkpath(dir.filePath("ro"));
    QFile::setPermissions(dir.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFile(dir.filePath("ro/x")).open(QIODevice::WriteOnly)) { // not when the tests run as root
        EXPECT_FALSE(CanWriteToFolder(dir.filePath("ro")));
    }
    // Write permission is given back before QTemporaryDir clears the tree, since removing files
    // inside a folder needs it.
    QFile::setPermissions(dir.filePath("ro"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(PartsServerTest, VaultFoldersAreProbedThroughTheServersVault) {
    EXPECT_TRUE(CanWriteUserPartsCRM(session));
    EXPECT_TRUE(CanWriteFiltersCRM(session));
    // Once the folder is gone the answer is false, so the probe does not create what it is meant
    // to test. A session without a server has no vault to ask for and also gives false.
    QDir(server.vaultPath() + "FiltersCRM").removeRecursively();
    EXPECT_FALSE(CanWriteFiltersCRM(session));
    TVXSystemState noServer;
    EXPECT_FALSE(CanWriteUserPartsCRM(noServer));
}

// The folder named by the server is judged as text before anything is written. "sub/.." leads back
// to the existing vault and is still turned down, because the path is not normalised; backslashes
// and a missing final slash are accepted.
TEST_F(PartsServerTest, OnlyAnAbsoluteNormalisedExistingVaultFolderIsProbed) {
    const QString vault = server.vaultPath(); // ends with "/"
    QDir().mkpath(vault + "sub");
    writeFile(vault + "file", "x");
    struct Row {
        QString named;
        // Serves as the expected answer and also decides the log check: a folder that is turned
        // down leaves exactly one warning, a probed one none.
        bool probed;
    } rows[] = {
        {vault, true},
        {vault.chopped(1), true},
        {QString(vault).replace('/', '\\'), true},
        {vault + "sub/..", false},
        {vault + "./", false},
        {vault + "sub//../", false},
        {QDir::current().relativeFilePath(vault), false},
        {vault + "file", false},
        {vault + "missing", false},
    };
    for (const Row& r : rows) {
        // Replaces the server's answer for this row; the log is then cleared so that the count
        // belongs to this row alone.
        server.setResult(nvserver::dispid::VaultPath, r.named);
        QFile::remove(LibraryLogPath());
        TSystemLog::Done();
        EXPECT_EQ(CanWriteUserPartsCRM(session), r.probed) << r.named.toStdString();
        EXPECT_EQ(LogSubjects("WARNG").size(), r.probed ? 0 : 1) << r.named.toStdString();
    }
}

TEST(ClientFunctionsTest, MethodFileOfTheFirstMethodObjectStaysInsideItsFolder) {
    EXPECT_EQ(MethodFilePathFromResponse(methodResponse("/vault/methods/", "Bolt.m3d")),
              "/vault/methods/Bolt.m3d");
    // Backslashes become slashes, and the separator missing between folder and file is added.
    EXPECT_EQ(MethodFilePathFromResponse(methodResponse("\\vault\\methods", "sub\\Bolt.m3d")),
              "/vault/methods/sub/Bolt.m3d");
    // Without a Method object the result is an empty path, not an error.
    EXPECT_EQ(MethodFilePathFromResponse(trelmo::newResponse()), "");

    struct Bad {
        const char* url;
        const char* body;
    };
    // An empty result is expected whenever the file would leave the folder or the folder is not
    // absolute. "sub/../../x.m3d" goes down one level and up two, ending at /vault/x.m3d, outside
    // /vault/methods.
    const Bad refused[] = {{"/vault/methods/", "../../etc/passwd"},
                           {"/vault/methods/", "sub/../../x.m3d"},
                           {"/vault/methods/", "/etc/passwd"},
                           {"methods/", "Bolt.m3d"},
                           {"", "/etc/passwd"}};
    for (const Bad& b : refused) {
        EXPECT_EQ(MethodFilePathFromResponse(methodResponse(b.url, b.body)), "") << b.url << b.body;
        // The dispatch variant has to refuse the same inputs as the typed one, since callers may
        // use either.
        EXPECT_EQ(MethodFilePathFromResponseDisp(Dispatch(methodResponse(b.url, b.body))), "")
            << b.url << b.body;
    }
    EXPECT_EQ(MethodFilePathFromResponseDisp(Dispatch(methodResponse("/v/", "B.m3d"))), "/v/B.m3d");
}

TEST(ClientFunctionsTest, ResponsesAreCopiedThroughTheirXml) {
    Ptr<trelmo::IBOResponse> source = trelmo::newResponse();
    // The add call returns the new attribute, so the chain nests: "детали" is a child of
    // "errorcode". Its value mixes a ready-made &lt; with raw angle brackets, quotes and a line
    // break, so one escaping too many or too few would change it.
    source->attributes()->add("errorcode", "0")->attributes()->add("детали", "a&lt;b <c> \"d\"\r\ne");
    const Ptr<trelmo::IBOObject> o = source->addObject("Part", "C1", "Болт");
    o->attributes()->add("ExtObjectName", "Болт");
    o->objects()->add("Child", "C2", "")->attributes()->add("x", "1");
    source->addObject("Empty", "", "");

    Ptr<trelmo::IBOResponse> target = trelmo::newResponse();
    target->attributes()->add("kept", "1");
    CopyResponseThroughXML(Dispatch(source), Dispatch(target));
    // The copy adds to what the target already holds: "kept" stays first and "errorcode" becomes
    // the second. The nested attribute is not counted at this level.
    EXPECT_EQ(target->attributes()->count(), 2);
    EXPECT_EQ(target->attributes()->item(1)->attributes()->item(0)->value(), "a&lt;b <c> \"d\"\r\ne");
    ASSERT_EQ(target->count(), 2);
    EXPECT_EQ(target->object(0)->xml(), o->xml());
    EXPECT_EQ(target->object(1)->classId(), "Empty");

    // Copies the result once more, since a target has to serve as a source in its turn.
    Ptr<trelmo::IBOResponse> again = trelmo::newResponse();
    CopyResponseThroughXML(Dispatch(target), Dispatch(again));
    EXPECT_EQ(again->count(), 2);
}

TEST(ClientFunctionsTest, XmlThatCannotBeReadIsAnErrorAndPointsNowhere) {
    QTemporaryDir dir;
    writeFile(dir.filePath("secret.txt"), "SECRET");
    // Three unreadable texts: one cut off in the middle, one attribute with a name but no value,
    // and one whose value refers to a local file through an external entity.
    const QString texts[] = {
        "<response><attributecollection><attribute><name>a</name>",
        "<response><attributecollection><attribute><name>only a "
        "name</name></attribute></attributecollection></response>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + dir.filePath("secret.txt") +
            "\">]><response><attributecollection><attribute><n>a</n><v>&x;</v></attribute></"
            "attributecollection>"
            "</response>",
    };
    for (const QString& xml : texts) {
        Ptr<trelmo::IBOResponse> target = trelmo::newResponse();
        // Whether the copy throws is left open in this loop; what matters is that the file's
        // content does not appear in the target.
        try {
            CopyResponseThroughXML(xmlOnly(xml), Dispatch(target));
        } catch (const automation::Error&) {
        }
        EXPECT_FALSE(target->xml().contains("SECRET")) << xml.toStdString();
    }
    Ptr<trelmo::IBOResponse> target = trelmo::newResponse();
    EXPECT_THROW(CopyResponseThroughXML(xmlOnly(texts[0]), Dispatch(target)), automation::Error);
    EXPECT_THROW(CopyResponseThroughXML(xmlOnly(texts[1]), Dispatch(target)), automation::Error);
    // A reply read only in part adds nothing.
    EXPECT_FALSE(copyError(xmlOnly("<response><attributecollection><attribute><n>a</n><v>1</v></attribute>"
                                   "<attribute><n>b</n></attribute></attributecollection></response>"),
                           Dispatch(target))
                     .isEmpty());
    // The same target went through three failed copies. In the last one attribute a was complete
    // before b turned out to have no value, and still a was not added.
    EXPECT_EQ(target->attributes()->count(), 0);
}

TEST(ClientFunctionsTest, ARepliesDtdIsRefusedBeforeAnyEntityOfItIsRead) {
    // Each level multiplies the text by ten: expanded, the value would be 10^7 characters.
    QString dtd = "<!DOCTYPE response [<!ENTITY e0 \"0123456789\">";
    // Each level consists of ten references to the level below, so 60 references are enough to
    // describe the huge value while the text itself stays short.
    for (int i = 1; i <= 6; ++i) {
        dtd += QString("<!ENTITY e%1 \"").arg(i);
        for (int k = 0; k < 10; ++k)
            dtd += QString("&e%1;").arg(i - 1);
        dtd += "\">";
    }
    dtd += "]>";
    const QString body =
        "<response><attributecollection><attribute><n>a</n><v>&e6;</v></attribute></attributecollection>"
        "</response>";
    // A DTD with entities inside, one that points elsewhere and one that declares nothing: the
    // declaration alone is enough for the refusal.
    const QString texts[] = {
        dtd + body,
        "<!DOCTYPE response SYSTEM \"http://example.org/r.dtd\">" + body,
        "<!DOCTYPE response>" + body,
    };
    for (const QString& xml : texts) {
        Ptr<trelmo::IBOResponse> target = trelmo::newResponse();
        // The message must name the DTD, which tells this refusal apart from an ordinary parse
        // error about the entity.
        EXPECT_TRUE(copyError(xmlOnly(xml), Dispatch(target)).contains("DTD")) << xml.toStdString();
        EXPECT_EQ(target->attributes()->count(), 0);
    }
    // Without a DTD an entity reference names nothing: an error, never a text.
    Ptr<trelmo::IBOResponse> target = trelmo::newResponse();
    EXPECT_FALSE(copyError(xmlOnly(body), Dispatch(target)).isEmpty());
    EXPECT_EQ(target->attributes()->count(), 0);
}

TEST(ClientFunctionsTest, ControlCharactersOfAReplyAreCopiedAsTheyAre) {
    // Characters 1 and 2 separate the parts of the protocol's texts; XML cannot carry them.
    const QString odd = QString("a") + QChar(1) + "b" + QChar(2) + "c" + QChar(0x1F) + "&lt;";
    Ptr<trelmo::IBOResponse> source = trelmo::newResponse();
    source->attributes()->add(odd, odd)->attributes()->add("child", odd);
    // The odd text is used as class, identifier and description, and below also for attributes and
    // a child object, so the copy is checked at all these places.
    const Ptr<trelmo::IBOObject> o = source->addObject(odd, odd, odd);
    o->attributes()->add("x", odd);
    o->objects()->add("Child", odd, "")->attributes()->add("y", odd);

    Ptr<trelmo::IBOResponse> target = trelmo::newResponse();
    CopyResponseThroughXML(Dispatch(source), Dispatch(target));
    // The two are compared as CBOR, which can hold the control characters; a comparison of XML
    // texts could not represent them.
    EXPECT_EQ(target.query<automation::ISerializable>()->toCbor(),
              source.query<automation::ISerializable>()->toCbor());

    // A reply that offers only XML and holds such a character is an error, not a changed text.
    const QString xml = "<response><attributecollection><attribute><n>a</n><v>x&#1;y</v></attribute></"
                        "attributecollection></response>";
    Ptr<trelmo::IBOResponse> other = trelmo::newResponse();
    EXPECT_FALSE(copyError(xmlOnly(xml), Dispatch(other)).isEmpty());
    EXPECT_EQ(other->attributes()->count(), 0);
}

// Here too the chained calls nest, so b is a child of a, and c a child of b. Only a and d stand at
// the top, hence the count of 2; comparing the XML of the first covers the nested ones.
TEST(ClientFunctionsTest, RequestAttributesAreCopiedWithTheirChildren) {
    Ptr<trelmo::IBORequest> source = trelmo::newRequest();
    source->attributes()->add("a", "1")->attributes()->add("b", "2")->attributes()->add("c", "3");
    source->attributes()->add("d", "4");
    Ptr<trelmo::IBOResponse> target = trelmo::newResponse();
    CopyRequestAttributes(source->attributes(), Dispatch(target->attributes()));
    ASSERT_EQ(target->attributes()->count(), 2);
    EXPECT_EQ(target->attributes()->item(0)->xml(), source->attributes()->item(0)->xml());
    EXPECT_EQ(target->attributes()->item(1)->value(), "4");
}

TEST(ClientFunctionsTest, DialogsGoThroughTheUserInterfaceWithTranslatedButtons) {
    TVXSystemState session;
    {
        // The interface serves the dialogs only within this block; the calls after it run without
        // one. Queued answers are used up in order.
        QueuedClientUI ui;
        ui.messageAnswers = {mrYes, mrOk};
        EXPECT_EQ(ShowMessageDialogEx("Поиск", "Удалить выбранные элементы?", TMsgDlgType::mtConfirmation,
                                      mb::Yes | mb::No),
                  mrYes);
        EXPECT_EQ(ShowMessageDialog("T", "M", TMsgDlgType::mtError, mb::OK | mb::Help, 42), mrOk);
        ASSERT_EQ(ui.messages.size(), 2);
        EXPECT_EQ(ui.messages[0].ButtonCaptions, QStringList({"&Да", "&Нет"}));
        // Only the Ex variant asks for widened buttons; the plain one passes a help context
        // instead.
        EXPECT_TRUE(ui.messages[0].WidenButtons);
        EXPECT_EQ(ui.messages[1].ButtonCaptions, QStringList({"OK", "&Справка"}));
        EXPECT_EQ(ui.messages[1].HelpContext, 42);
        EXPECT_FALSE(ui.messages[1].WidenButtons);

        ui.inputAnswers = {{true, "новое"}, {false, "из поля"}};
        QString text = "старое";
        EXPECT_TRUE(InputTextDialog("Имя", "Введите имя", "подсказка", text));
        EXPECT_EQ(text, "новое");
        EXPECT_FALSE(InputText("Код", session, text, "Заголовок"));
        EXPECT_EQ(text, "из поля"); // taken whatever the outcome
        // The recorded calls show the text going both ways: the first dialog starts with "старое",
        // and the second with the "новое" that the first one returned.
        EXPECT_EQ(ui.inputs,
                  QStringList({"Имя|Введите имя|подсказка|старое|OK|Отмена", "session|Код|Заголовок|новое"}));
    }
    // Without a user interface nothing shows, every dialog is cancelled, and the log names it.
    TSystemLog::Done();
    // Clearing the log here means the list below holds the messages of the three unanswered
    // dialogs and nothing from before.
    QFile::remove(LibraryLogPath());
    QString text = "x";
    EXPECT_EQ(ShowMessageDialog("Удаление", "Удалить?", TMsgDlgType::mtWarning, mb::OK, 0), mrCancel);
    EXPECT_FALSE(InputTextDialog("Имя", "Введите имя", "c", text));
    EXPECT_FALSE(InputText("Код", session, text, "Заголовок"));
    // With no interface the text is left alone, unlike a dialog that was shown and declined, which
    // still hands back what its field contained.
    EXPECT_EQ(text, "x");
    EXPECT_EQ(LogSubjects("WARNG"),
              QStringList(
                  {"NO USER INTERFACE: MessageDialog \"Удаление: Удалить?\" not shown, answered as cancelled",
                   "NO USER INTERFACE: InputTextDialog \"Имя: Введите имя\" not shown, answered as cancelled",
                   "NO USER INTERFACE: TextInput \"Заголовок: Код\" not shown, answered as cancelled"}));
    TSystemLog::Done();
}
