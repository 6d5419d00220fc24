#include "nuvrelclient/core/Nuvrel.h"
#include "nuvrelclient/core/ActiveConnections.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/TextUtils.h"
#include "nuvrelclient/ui/ExtraProps.h"
#include "tests/nuvrelclient/core/PartsClientTestSupport.h"

#include "nuvrelclient/ui/GUIForms.h"
#include "nuvrelclient/ui/MainForm.h"
#include "nuvrelclient/ui/MainFormIntf.h"
#include "platform/automation/ClassRegistry.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTimer>
#include <QWindow>

using automation::Dispatch;
using automation::Ptr;
namespace ids = nvserver::dispid;

namespace {

// Main objects made by ProgID, as the CAD system makes them, over the fixture server as local server.
class NuvrelTest : public ::testing::Test {
protected:
    // The local server has to exist before Make, because creating a provider already connects;
    // CreationWithoutServerFailsWithTheConnectionText shows what happens otherwise.
    void SetUp() override {
        TSystemLog::Done();
        QFile::remove(LibraryLogPath());
        server.makeLocalServer();
    }
    void TearDown() override { TSystemLog::Done(); }

    // Goes through the class registry and not through a constructor, so registration and the
    // connection made at creation are part of what is tested.
    static Ptr<nvtlb::INuvrelProvider> Make() {
        return automation::createObject<nvtlb::INuvrelProvider>(nvtlb::TrelmoProviderProgId);
    }
    // Reaches the session and other parts the interface does not offer. The cast holds because
    // Make creates a TNuvrel in this process; a pointer from elsewhere must not be passed.
    static TNuvrel& Impl(const Ptr<nvtlb::INuvrelProvider>& p) { return static_cast<TNuvrel&>(*p.get()); }
    // Counts the calls the server has recorded under one dispatch id. Tests take the count before
    // and after a step, as creating a provider already makes calls of its own.
    int CallsOf(qint32 id) const {
        int n = 0;
        for (const auto& c : server.calls())
            n += c.dispId == id;
        return n;
    }

    // A fixture member is destroyed after the test body, so providers held in local variables are
    // released while the server still exists.
    partsfixture::FixturePartsServer server;
};

TEST_F(NuvrelTest, ConnectStatusAndReconnect) {
    const Ptr<nvtlb::INuvrelProvider> p = Make();
    const Dispatch d(p);
    // callRef writes output parameters back into this list, so args[0] holds the error text after
    // the call.
    QVariantList args{QString()};
    EXPECT_EQ(d.callRef("Connect", args).toInt(), 0);
    EXPECT_TRUE(LogSubjects("EVENT").contains("Entering Connect..."));
    EXPECT_TRUE(LogSubjects("EVENT").contains("Connect done. Result= 0"));

    server.setStatus(3);
    server.setLastError("Сервер занят");
    // Resets the argument, so that the text checked next can only come from this call. The
    // server's status 3 becomes the return value and its last error becomes the text.
    args = {QString()};
    EXPECT_EQ(d.callRef("Connect", args).toInt(), 3);
    EXPECT_EQ(args[0].toString(), "Сервер занят");
    EXPECT_TRUE(LogSubjects("EVENT").contains("Connect done. Result= 3"));

    server.setStatus(0);
    // Makes the Status call itself fail, unlike the bad status above. Connect must still answer 0,
    // and the check that follows accepts either a session marked for reload or an empty error
    // text.
    server.injectFault(partsfixture::Fault::Fail, ids::Status);
    QString error;
    EXPECT_EQ(Impl(p).Connect(error), 0) << error.toStdString();
    EXPECT_TRUE(Impl(p).Session().ServerConnect->NeedReload() || error.isEmpty());
}

// Uses createInstance directly, since it returns the failure code and error information that the
// test needs. The connection count at the end shows that a provider whose creation failed does not
// stay registered.
TEST_F(NuvrelTest, CreationWithoutServerFailsWithTheConnectionText) {
    server.stop();
    void* out = nullptr;
    automation::ErrorInfo error;
    const auto r =
        automation::createInstance(nvtlb::TrelmoProviderProgId, nvtlb::INuvrelProvider::iid, &out, &error);
    EXPECT_TRUE(automation::failed(r));
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(error.message.isEmpty());
    EXPECT_TRUE(LogSubjects("FATAL").join('\n').contains("(INITIALIZE)"));
    EXPECT_EQ(TActiveNVConnections::getConnectionCount(), 0);
}

TEST_F(NuvrelTest, ClassServicesLiveFromFirstToLastObject) {
    Ptr<nvtlb::INuvrelProvider> first = Make();
    // Taken after the first provider exists, so it already contains that provider's loading of the
    // bans. The second must leave the number as it is, and the third, created after all others are
    // gone, must raise it.
    const int bans = CallsOf(ids::GetBanClasses);
    Ptr<nvtlb::INuvrelProvider> second = Make();
    EXPECT_EQ(CallsOf(ids::GetBanClasses), bans) << "the second object loads no bans";
    qint32 id1 = 0, id2 = 0;
    first->GetClientID(id1);
    second->GetClientID(id2);
    EXPECT_EQ(id2, id1 + 1);
    EXPECT_EQ(TActiveNVConnections::getConnectionCount(), 2);

    // Assigning an empty pointer drops the last reference and destroys the provider at this line.
    // The shared services must survive it while the second provider lives, hence the check that
    // the log does not yet have the GlobalFree entry.
    first = {};
    EXPECT_FALSE(LogSubjects("EVENT").contains("--- No Clients. GlobalFree ---"));
    second = {};
    EXPECT_TRUE(LogSubjects("EVENT").contains("--- No Clients. GlobalFree ---"));
    EXPECT_EQ(TActiveNVConnections::getConnectionCount(), 0);

    const Ptr<nvtlb::INuvrelProvider> third = Make();
    EXPECT_GT(CallsOf(ids::GetBanClasses), bans) << "a later first object starts the services again";
    qint32 id3 = 0;
    third->GetClientID(id3);
    EXPECT_EQ(id3, id2 + 1) << "client numbers never go down";
}

TEST_F(NuvrelTest, ProviderOperations) {
    const Ptr<nvtlb::INuvrelProvider> p = Make();
    QString source;
    p->GetSourceID(source);
    EXPECT_EQ(source, "Nuvrel");

    // The old selection call is refused with its text.
    QString location = "PART:X[1]";
    // Starts as true, so the false expected below proves that the refused call wrote its output.
    bool selected = true;
    // Clears any error left by an earlier call, so that the message read after Select belongs to
    // Select.
    automation::takeErrorInfo();
    EXPECT_TRUE(automation::failed(p->Select(true, location, 0, selected)));
    EXPECT_EQ(automation::takeErrorInfo().message, "Не установлен Справочник Nuvrel.");
    EXPECT_FALSE(selected);

    // Requests of the two topics the library answers itself are left alone; others go to the server.
    Ptr<trelmo::IBORequest> request;
    // The request and response are fetched once and then used for each Execute below, so the
    // provider has to keep working on these same two objects.
    p->GetRequest(request);
    Ptr<trelmo::IBOResponse> response;
    p->GetResponse(response);
    for (const char* topic : {"GetMethod", "GetPartClass"}) {
        request->setTopic(topic);
        request->attributes()->add("A", "1");
        ASSERT_EQ(p->Execute(), automation::hr::Ok);
        // An empty response with an Ok result means the topic was left to the library, not that
        // the server had nothing to say.
        EXPECT_EQ(response->count(), 0);
        EXPECT_EQ(response->attributes()->count(), 0);
    }
    const Ptr<trelmo::IBOResponse> reply = trelmo::newResponse();
    reply->attributes()->add("Echo", "yes");
    reply->addObject("C", "O", "Имя");
    server.setTopicReply("Forwarded", reply);
    request->setTopic("Forwarded");
    // add returns the new attribute, so the second add puts Child beneath Key. This checks that
    // nested attributes reach the server as well.
    request->attributes()->add("Key", "V")->attributes()->add("Child", "2");
    ASSERT_EQ(p->Execute(), automation::hr::Ok);
    EXPECT_EQ(response->attributes()->find("Echo")->value(), "yes");
    EXPECT_EQ(response->count(), 1);
    // The server's record still has the attributes although Execute has emptied the request by
    // now, so the two must not be the same object.
    const Ptr<trelmo::IBORequest> sent = server.lastRequest("Forwarded");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->attributes()->find("Key")->attributes()->find("Child")->value(), "2");
    EXPECT_EQ(request->attributes()->count(), 0) << "Execute empties the request";

    // An object lookup fills the item from the server object's XML.
    Ptr<trelmo::IBOObject> object;
    ASSERT_EQ(p->GetObject("PART", "C_EXPORTPART", 0, object), automation::hr::Ok);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->objectId(), "C_EXPORTPART");
    EXPECT_TRUE(object->attributes()->exists("Folder"));
    EXPECT_TRUE(LogSubjects("EVENT").contains("CBOO End"));

    QString cls, oid;
    ASSERT_EQ(p->GetObjectInfo("PART:C_EXPORTPART[1]", cls, oid), automation::hr::Ok);
    EXPECT_EQ(oid, "C_EXPORTPART");
    // A value the server does not report, so that 0 proves GetStatus filled it in.
    qint32 status = -5;
    p->GetStatus(status);
    EXPECT_EQ(status, 0);
}

// Failures are reported in several ways that callers have to tell apart: GetMethod gives a null
// object, PutFile and GetHSValues give 1, GetExportAttrs gives an empty text, and nvUtils throws.
TEST_F(NuvrelTest, MethodsAnswerTheirDocumentedValuesOnFailure) {
    const Ptr<nvtlb::INuvrelProvider> p = Make();
    const Dispatch d(p);

    EXPECT_TRUE(Dispatch(d.call("GetMethod", {"NOT A LOCATION", "M"})).isNull());
    // Multi-line FATAL blocks: read as the log's text.
    const auto logText = [] { return logLines(LibraryLogPath()).join('\n'); };
    EXPECT_TRUE(logText().contains("|FATAL|"));
    EXPECT_TRUE(logText().contains("\n Location(NOT A LOCATION) GetMethod|"));

    // The injected text must turn up in the log entry, next to the file name, location and format
    // of the call.
    server.injectFault(partsfixture::Fault::Fail, ids::PutFile, {}, "Диск полон");
    EXPECT_EQ(d.call("PutFile", {"PART:X[1]", "a.sat", QVariant(), false, false, 1}).toInt(), 1);
    EXPECT_TRUE(logText().contains(
        "|FATAL|PutFile Error(FileName = a.sat )\nLocation= PART:X[1]\nSourceFormat= 1\nErrMessage= "))
        << logText().toStdString();
    EXPECT_TRUE(logText().contains("Диск полон"));

    // For a known part the same method returns a table as text, so a caller has to expect either a
    // number or a string.
    EXPECT_EQ(d.call("GetHSValues", {"NO_SUCH_OID"}).toInt(), 1);
    EXPECT_EQ(d.call("GetExportAttrs").toString(), "");

    try {
        d.call("nvUtils", {""});
        ADD_FAILURE() << "an empty key is refused";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.message(), "UnKnown Key");
    }
    EXPECT_FALSE(Dispatch(d.call("nvUtils", {NvUtilsAccessKey()})).isNull());
    // The comparison takes in the whole key: one extra character, or only its beginning, is
    // refused.
    EXPECT_FALSE(IsNvUtilsKey(NvUtilsAccessKey() + "x"));
    EXPECT_FALSE(IsNvUtilsKey(NvUtilsAccessKey().left(12)));

    const Dispatch common(d.call("CreateCommonDataObj"));
    ASSERT_FALSE(common.isNull());
    // Creating the common data object changes the session: banned items are shown from then on.
    EXPECT_TRUE(Impl(p).Session().bShowBanned());
    EXPECT_TRUE(LogSubjects("EVENT").contains("Initializing common API..."));

    EXPECT_EQ(d.call("Disconnect").toInt(), 0);
    // The third argument arrives as the session's document context, which the DocumentID check
    // confirms.
    d.call("SetInstrumentOptions", {"Tool", "7", "2D", "Ctx", "", 0});
    EXPECT_TRUE(Impl(p).OptionsWasSet());
    EXPECT_EQ(Impl(p).Session().DocumentID(), "2D");
}

// The methods that answer for a known part of the fixture catalogue: its hot-spot table, the method reply's
// XML, the big locations of a connection's parts and the ticked export attributes of the last method's part.
TEST_F(NuvrelTest, KnownPartsAnswerTheirTablesAndLocations) {
    const Ptr<nvtlb::INuvrelProvider> p = Make();
    const Dispatch d(p);

    const QString table = d.call("GetHSValues", {"C_BOLT7798"}).toString();
    // Double bars separate the rows and single bars the cells: first the codes d and l, then the
    // sizes 10x40, 10x50 and 12x50. The line ends with a line break.
    EXPECT_EQ(table, "|d|l||10|40||10|50||12|50||\r\n");
    EXPECT_TRUE(LogSubjects("EVENT").contains("GetHSValues length=" + QString::number(table.size())));

    // Hot-spot values choose the sizes the method is asked for.
    const QString xml = d.call("GetMethodEx", {"PART:C_BOLT7798[]", "Teskar 3D", "d=12|l=50"}).toString();
    EXPECT_TRUE(xml.contains("M3D_BOLT7798")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("MethodBody")) << xml.toStdString();
    const Ptr<trelmo::IBORequest> sent = server.lastRequest(nvserver::topic::GetMethod);
    ASSERT_TRUE(sent);
    // Asserted because the code below takes item 0 without any further check.
    ASSERT_EQ(sent->objects()->count(), 1);
    const Ptr<trelmo::IBOObject> keys = sent->objects()->item(0);
    ASSERT_EQ(keys->classId(), nvserver::KeyArgumentsID);
    QStringList values;
    for (int i = 0; i < keys->attributes()->count(); ++i)
        values << keys->attributes()->item(i)->value();
    EXPECT_EQ(values.mid(0, 2), QStringList({"12", "50"})) << values.join(';').toStdString();
    // An unknown part gives an empty text here, not a null object as GetMethod does.
    EXPECT_EQ(d.call("GetMethodEx", {"PART:NO_SUCH_PART[]", "Teskar 3D", ""}).toString(), "");

    // A connection of two parts: one big location per part, each line ended.
    const QString split =
        d.call("SplitFXCLocation", {"FXC:C_BOLT7798[2;1;20;10;1.5;1.5;;Сверху|5;[C_BOLT7798[[1=12][2=50]]];"
                                    "True;False;[C_PIN3128[]];False;False;]{<<|[H]|[SL]|[D]|[P]|><|>>}"})
            .toString();
    const QStringList lines = split.split("\r\n");
    // Two parts give three pieces, since the second line also ends in a line break and leaves an
    // empty piece behind it.
    ASSERT_EQ(lines.size(), 3) << split.toStdString();
    EXPECT_TRUE(lines[0].startsWith("PART:C_BOLT7798[")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("PART:C_PIN3128[")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "");

    // Ticked pairs the part has, in the list's order; unticked pairs and names the part lacks are left out.
    auto* bolt = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID("C_BOLT7798"));
    ASSERT_TRUE(bolt && bolt->InstanceHolder());
    // GetExportAttrs takes its part from this setting, so it has to be made before the call
    // further down.
    TContent::SetPartOfLastMethod(bolt);
    // The list file is UTF-16 with the low byte first, and these two bytes are its byte order
    // mark. Each entry takes four lines: attribute name, displayed name, "1" for ticked or "0",
    // and an empty line.
    QByteArray list("\xFF\xFE", 2);
    for (const char* line : {"Масса", "Масса, кг", "1", "", "Нет такого", "none", "1", "", "Обозначение",
                             "Обозначение", "0", "", "Код", "Код ОКП", "1", ""}) {
        const QString text = QString::fromUtf8(line) + "\r\n";
        // The length is in bytes, two for each UTF-16 unit.
        list.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    QFile file(TExtraProps::GetActualFileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(list);
    file.close();
    // Each exported pair is the name, character 1, the displayed name, character 7, the value and
    // character 13. Of the four entries two remain: "Обозначение" is not ticked, and the part has
    // no "Нет такого".
    EXPECT_EQ(d.call("GetExportAttrs").toString(), QString("Масса") + QChar(1) + "Масса, кг" + QChar(7) +
                                                       "0.05" + QChar(13) + "Код" + QChar(1) + "Код ОКП" +
                                                       QChar(7) + "128000" + QChar(13));
    // The file and the part setting both outlive this test. Left behind, they could give
    // GetExportAttrs something to return where another test expects an empty text.
    QFile::remove(TExtraProps::GetActualFileName());
    TContent::SetPartOfLastMethod(nullptr);
}

TEST_F(NuvrelTest, BigLocationRepairIsLogged) {
    const Ptr<nvtlb::INuvrelProvider> p = Make();
    // In the big form this class gains the "H" in front of six values; LocationRepairTest shows
    // the small form doing so with five.
    const QString repaired = Impl(p).RepairBigLocation("PART:A259_0A5760A840314CB4[1;2;3;4;5;6]");
    EXPECT_EQ(repaired, "PART:A259_0A5760A840314CB4[H;1;2;3;4;5;6]");
    EXPECT_TRUE(
        LogSubjects("EVENT").contains("LocationBig Repaired. Old: PART:A259_0A5760A840314CB4[1;2;3;4;5;6]   "
                                      "New: PART:A259_0A5760A840314CB4[H;1;2;3;4;5;6]"));
    Impl(p).Session().SetDocContext("2D", "");
    EXPECT_EQ(Impl(p).RepairBigLocation("PART:A259_0A5760A840314CB4[1]"), "PART:A259_0A5760A840314CB4[1]")
        << "class rules repair 3D documents only";
}

namespace {

// What the stand-in selection window does in one selection.
struct WindowScript {
    // The fields up to outCommand are set by the test before the run, and the rest are filled in
    // by the window. With initEx false or noInstances true, the window is never shown.
    bool initEx = true;
    bool noInstances = false;
    bool accept = false;
    QString outLocation, outParam;
    int outCommand = 0;
    // Seen by the window.
    int seenCommand = 99;
    QString seenParam, seenLocation;
    int shown = 0;
    bool hadTransientParent = false;
};

// A modal stand-in for the selection window: initEx records what it got and schedules the end of the
// modal run the script asks for.
class ModalTestForm : public QDialog, public IMainForm {
public:
    // Holds a reference, not a copy, because the test reads what the window recorded. The script
    // must therefore outlive the form.
    explicit ModalTestForm(WindowScript& s) : script(s) {}

    QWidget* Widget() override { return this; }
    QString Location() const override { return location; }
    void SetLocation(const QString& v) override { location = v; }
    int Command() const override { return command; }
    void SetCommand(int v) override { command = v; }
    QString Parametr() const override { return param; }
    void SetParametr(const QString& v) override { param = v; }
    bool IsAfterMeasure() const override { return afterMeasure; }
    void SetIsAfterMeasure(bool v) override { afterMeasure = v; }
    Ptr<trelmo::IBOResponse> RetResponse() const override { return response; }
    void SetRetResponse(const Ptr<trelmo::IBOResponse>& v) override { response = v; }
    // From here to initEx the overrides do nothing or return fixed neutral values. Data passes
    // between SelectEx and this form through the accessors above alone.
    bool User_Can_Change_FXC() const override { return true; }
    QString Caption() const override { return {}; }
    QIcon Icon() const override { return {}; }
    QList<QIcon> ILToolbar() const override { return {}; }
    QTreeView* Tree() override { return nullptr; }
    int tcCurrentTree() const override { return 0; }
    void SetTcCurrentTree(int) override {}
    QAbstractItemView* SRList() override { return nullptr; }
    QAbstractButton* tbLastInserted() override { return nullptr; }
    QAbstractButton* btnPick() override { return nullptr; }
    QWidget* pnTree() override { return nullptr; }
    QWidget* FXCConfigPage() override { return nullptr; }
    int TreePanelWidth() const override { return 0; }
    void SetTreePanelWidth(int) override {}
    int LowerPanelHeight() const override { return 0; }
    void SetLowerPanelHeight(int) override {}
    int PreviewWidth() const override { return 0; }
    void SetPreviewWidth(int) override {}
    void CreatePT2(bool, TParamTable*) override {}
    void FillParamsAccordingToLastLocations() override {}
    void FilterFXCConfigTree() override {}
    bool GoToLocation(const QString&, bool) override { return true; }
    void initForm(TVXSystemState&) override {}
    void Pick() override {}
    void SetControlsVisibility() override {}
    void tcCurrentTreeChange() override {}

    // Records what SelectEx set before the call, and then prepares the end of a modal run that has
    // not begun yet.
    bool initEx() override {
        script.seenCommand = command;
        script.seenParam = param;
        script.seenLocation = location;
        if (script.noInstances)
            param = "NoInstances";
        // A zero timer fires once an event loop runs, which is after initEx has returned and the
        // modal run has started. Calling accept or reject directly would come too early to end
        // that run. If SelectEx gives up before the modal run, the callback does not get its turn
        // and shown stays 0.
        QTimer::singleShot(0, this, [this] {
            ++script.shown;
            // Read while the window is up; the window handle is tested first because it can be
            // null.
            script.hadTransientParent = windowHandle() && windowHandle()->transientParent();
            // Set for both outcomes, while location, command and response change on accept only.
            // That lets the rows tell which of the window's values SelectEx passes on.
            param = script.outParam;
            if (script.accept) {
                location = script.outLocation;
                command = script.outCommand;
                response = trelmo::newResponse();
                accept();
            } else {
                reject();
            }
        });
        return script.initEx;
    }

    WindowScript& script;
    QString location, param;
    int command = 0;
    bool afterMeasure = false;
    Ptr<trelmo::IBOResponse> response;
};

} // namespace

TEST_F(NuvrelTest, SelectExRunsTheWindow) {
    struct Row {
        const char* what;
        qint32 command;
        const char* param;
        qint64 owner;
        WindowScript script;
        // expected
        qint32 command2;
        const char* location2;
        const char* param2;
        bool response;
        bool pure, spc;
        int shown;
    };
    // Leaves outParam empty, so an accepted row that still expects the caller's param shows that
    // SelectEx does not take over the window's.
    const auto ok = [](const char* loc, int cmd) {
        WindowScript s;
        s.accept = true;
        s.outLocation = loc;
        s.outCommand = cmd;
        return s;
    };
    const auto cancel = [](const char* param) {
        WindowScript s;
        s.outParam = param;
        return s;
    };
    WindowScript none;
    none.noInstances = true;
    WindowScript failing;
    failing.initEx = false;
    // The outcomes differ in what reaches the caller. Accepting returns the window's command and
    // location but keeps the caller's param. Cancelling returns -1, an empty location and the
    // window's param. With no instances all three stay as they were, and a failed initEx changes
    // only the command, to -1.
    const Row rows[] = {
        {"negative command reaches the window as 0", -5, "", 0, ok("PART:A[1]", 3), 3, "PART:A[1]", "", true,
         false, false, 1},
        {"PURE between the tags", 1, "<CADTYPE>PURE</CADTYPE>", 4242, ok("L", 1), 1, "L",
         "<CADTYPE>PURE</CADTYPE>", true, true, false, 1},
        {"slave text", 1, "<SLAVESPC>1</SLAVESPC>", 0, ok("L", 1), 1, "L", "<SLAVESPC>1</SLAVESPC>", true,
         false, true, 1},
        {"cancel", 2, "P", 0, cancel("window text"), -1, "", "window text", false, false, false, 1},
        {"no instances", 2, "P", 0, none, 2, "PART:IN[1]", "P", false, false, false, 0},
        {"initEx fails", 2, "P", 0, failing, -1, "PART:IN[1]", "P", false, false, false, 0},
        {"owner that names no window", 2, "P", 987654321, ok("L", 1), 1, "L", "P", true, false, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Copied for each row, because the window writes to it. It is declared before p, so it
        // still exists while the provider and its session are torn down.
        WindowScript script = r.script;
        // Has to be in place before SelectEx creates the window, and keeps a reference to the
        // script of this round of the loop.
        TGUIForms::SetMainFormFactory(
            [&script] { return std::unique_ptr<IMainForm>(new ModalTestForm(script)); });
        const Ptr<nvtlb::INuvrelProvider> p = Make();
        qint32 command = r.command;
        QString param = r.param, location = "PART:IN[1]";
        const Ptr<trelmo::IBOResponse> response = Impl(p).SelectEx(command, param, location, r.owner);
        // A negative command reaches the window as 0, so -5 in the first row is seen as 0.
        EXPECT_EQ(script.seenCommand, r.command < 0 ? 0 : r.command);
        EXPECT_EQ(script.shown, r.shown);
        EXPECT_EQ(command, r.command2);
        EXPECT_EQ(location, r.location2);
        EXPECT_EQ(param, r.param2);
        EXPECT_EQ(bool(response), r.response);
        // Both modes are read from tags in the param: PURE between the CADTYPE tags, and the
        // SLAVESPC text.
        EXPECT_EQ(Impl(p).Session().PureClient(), r.pure);
        EXPECT_EQ(Impl(p).Session().SPCMode(), r.spc);
        // In the PURE row an owner handle is given and must still be ignored. The row with an
        // owner that names no window is checked by its results alone.
        if (r.owner == 0 || r.pure) {
            EXPECT_FALSE(script.hadTransientParent) << "a main window has no owner";
        }
        if (r.response) {
            EXPECT_TRUE(
                LogSubjects("EVENT").contains(QStringLiteral("SelectEx Out_Location = ") + r.location2));
        }
        if (!r.script.initEx) {
            EXPECT_TRUE(LogSubjects("FATAL").contains("initEx  error (SelectEx)"));
        }
        auto* forms = TGUIForms::Of(Impl(p).Session());
        ASSERT_TRUE(forms && forms->MainForm);
        // The flag must be set after each run, even without instances; only the row with the
        // failed initEx is exempt.
        EXPECT_TRUE(forms->MainForm->IsAfterMeasure() || !r.script.initEx);
    }
    // The factory is shared by all tests and its lambda refers to a script that is gone by now, so
    // a window created through it later would use a dead reference.
    TGUIForms::SetMainFormFactory({});
}

// SelectEx on the library's own selection window over the fixture catalogue: once the modal run shows the
// window, the user picks the part the caller named, or closes the window.
TEST_F(NuvrelTest, SelectExOnTheSelectionWindow) {
    // An empty factory brings back the library's own window, whatever an earlier test had set.
    TGUIForms::SetMainFormFactory({});
    for (const bool pick : {true, false}) {
        SCOPED_TRACE(pick ? "pick" : "cancel");
        const Ptr<nvtlb::INuvrelProvider> p = Make();
        Impl(p).Session().SetDocContext("3DSolid", "");
        // SelectEx does not return until its modal run ends, so the user's part is played by a
        // timer that fires inside that run. It looks every 10 ms, because the window is created
        // and shown at some point during the call.
        QTimer poll;
        int shown = 0;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* forms = TGUIForms::Of(Impl(p).Session());
            auto* window = forms ? dynamic_cast<TfrmMain*>(forms->MainForm.get()) : nullptr;
            // Too early: the window does not exist yet or is not on screen, so the next tick tries
            // again.
            if (!window || !window->isVisible())
                return;
            ++shown;
            // Stopped before anything is clicked, so the action happens once even if the click
            // runs an event loop of its own. The check that shown is 1 depends on this.
            poll.stop();
            if (pick) {
                ASSERT_TRUE(window->btnPick()->isEnabled());
                window->btnPick()->click();
            } else {
                window->reject();
            }
            if (window->isVisible())
                window->reject(); // never leave the modal run waiting for a user
        });
        poll.start(10);
        qint32 command = 0;
        QString param, location = "PART:C_BOLT7798[]";
        const Ptr<trelmo::IBOResponse> response = Impl(p).SelectEx(command, param, location, 0);
        EXPECT_EQ(shown, 1);
        // The window still belongs to the session's forms after the modal run, so it can be
        // examined here for as long as p lives.
        auto* window = dynamic_cast<TfrmMain*>(TGUIForms::Of(Impl(p).Session())->MainForm.get());
        ASSERT_NE(window, nullptr) << "the library's own window";
        if (pick) {
            EXPECT_TRUE(location.startsWith("PART:C_BOLT7798[")) << location.toStdString();
            // The caller's location has empty brackets, so a different text means the window has
            // filled in the values of the chosen size.
            EXPECT_NE(location, "PART:C_BOLT7798[]");
            EXPECT_EQ(command, 0);
            ASSERT_TRUE(response);
            EXPECT_GT(response->count(), 0) << "the method's reply";
            EXPECT_TRUE(LogSubjects("EVENT").contains("SelectEx Out_Location = " + location));
        } else {
            EXPECT_EQ(command, -1);
            EXPECT_EQ(location, "");
            EXPECT_FALSE(response);
        }
        EXPECT_TRUE(window->IsAfterMeasure());
    }
}

} // namespace
