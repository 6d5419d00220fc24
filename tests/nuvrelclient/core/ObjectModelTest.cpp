/*
 * Drives the automation object model the way a late-binding client does, by member name through
 * Dispatch, and checks results, failures and side effects. Calls start at `common`, go down
 * through folders, classes, instances, grids and parts, and end in replies scripted on `server`.
 * Many tests also take the same node out of TContent and compare its instance holder with what the
 * automation objects report, because both work on one shared state. Replies must be set before the
 * call that uses them, and server records cleared before a check that nothing was sent.
 */
#include "nuvrelclient/core/InstanceHolder.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "tests/nuvrelclient/core/ObjectModelTestSupport.h"

using automation::Dispatch;
namespace ids = nvserver::dispid;

namespace {

// Walks an indexed collection from 0 to Count - 1 and keeps its order, so comparing the result
// with a list checks the sequence as well as the members. The item and identifier names are
// parameters because folder collections answer to Folder and FolderID, class collections to
// nvClass and nvClassID. A Count of zero gives an empty list.
QStringList idsOf(const Dispatch& collection, const char* item, const char* idName) {
    QStringList out;
    const int n = collection.get("Count").toInt();
    for (int i = 0; i < n; ++i)
        out << collection.getObject(item, {i}).get(idName).toString();
    return out;
}

TEST_F(ObjectModelTest, RootFolderAndLookUpsById) {
    // An empty identifier stands for the root, so both ways of reaching it must give the same
    // properties.
    for (const Dispatch& root : {common.callObject("RootFolder"), common.callObject("FolderByID", {""})}) {
        EXPECT_EQ(root.get("FolderID").toString(), "rxFMPack");
        EXPECT_EQ(root.get("Description").toString(), "-");
        EXPECT_EQ(root.get("ParentFolderID").toString(), "");
        EXPECT_EQ(root.get("IsBanned"), QVariant(false));
    }
    EXPECT_EQ(common.callObject("FolderByID", {"F_BOLTS"}).get("DisplayName").toString(), "Болты");
    // Look-ups are strict about the kind of node: a class identifier given to FolderByID finds
    // nothing, nor does a folder identifier given to ClassByID, although both nodes exist.
    EXPECT_TRUE(common.callObject("FolderByID", {"C_BOLT7798"}).isNull());
    EXPECT_TRUE(common.callObject("ClassByID", {"F_BOLTS"}).isNull());
    EXPECT_EQ(common.callObject("ClassByID", {"C_BOLT7798"}).get("nvClassID").toString(), "C_BOLT7798");
    EXPECT_TRUE(common.callObject("ClassByID", {"C_NOPE"}).isNull());
    // A null result alone doesn't say which identifier failed; the log entry has to carry it.
    EXPECT_TRUE(log("FATAL").contains("API ClassByID Error. ID: C_NOPE"));
}

TEST_F(ObjectModelTest, FolderAndClassCollections) {
    const Dispatch root = common.callObject("RootFolder");
    const QStringList top = idsOf(root.getObject("FolderCollection"), "Folder", "FolderID");
    // Part folders first, then design-element folders.
    EXPECT_EQ(top, QStringList({"F_FASTENERS", "ObsoletePartsPack", "BASE_DCEF9A662B9D4B6E"}));
    const Dispatch fasteners = common.callObject("FolderByID", {"F_FASTENERS"});
    EXPECT_EQ(idsOf(fasteners.getObject("FolderCollection"), "Folder", "FolderID"),
              QStringList({"F_PINS", "FX_PIVOTS", "FX_EXTERNAL", "F_BOLTS"}));
    // Design-element folders are reached by the same FolderByID and FolderCollection calls as part
    // folders.
    const Dispatch kteRoot = common.callObject("FolderByID", {"BASE_DCEF9A662B9D4B6E"});
    EXPECT_EQ(idsOf(kteRoot.getObject("FolderCollection"), "Folder", "FolderID"), QStringList({"F_HOLES"}));
    const Dispatch bolts = common.callObject("FolderByID", {"F_BOLTS"}).getObject("ClassCollection");
    // Two classes make 0 and 1 the valid indexes, so the index 2 used below is the first one out
    // of range.
    EXPECT_EQ(idsOf(bolts, "nvClass", "nvClassID"), QStringList({"C_BOLT7798", "C_CLIMB"}));
    EXPECT_EQ(common.callObject("FolderByID", {"F_HOLES"}).getObject("ClassCollection").get("Count").toInt(),
              1);
    // Past the end: the list's index error, with the class as the failure's source.
    const automation::ErrorInfo e = failureOf(bolts, "nvClass", {2});
    EXPECT_EQ(e.code, automation::hr::BadIndex);
    EXPECT_EQ(e.message, "List index out of bounds (2)");
    EXPECT_EQ(e.source, "TClassCollection");
    // A folder past the end is none, without an error.
    EXPECT_TRUE(root.getObject("FolderCollection").getObject("Folder", {99}).isNull());
}

TEST_F(ObjectModelTest, ClassProperties) {
    const Dispatch bolt = common.callObject("ClassByID", {"C_BOLT7798"});
    EXPECT_EQ(bolt.get("DisplayName").toString(), "Болт ГОСТ 7798-70");
    EXPECT_EQ(bolt.get("ClassDescription").toString(), "Болты с шестигранной головкой");
    EXPECT_EQ(bolt.get("ParentFolderID").toString(), "F_BOLTS");
    EXPECT_EQ(bolt.get("Has2D"), QVariant(true));
    EXPECT_EQ(bolt.call("GetPositioning").toString(), "");
    // BanClass is accepted with an arbitrary key but has no effect: the class still reports itself
    // as not banned.
    bolt.call("BanClass", {"any key"});
    EXPECT_EQ(bolt.get("IsBanned"), QVariant(false));
    const Dispatch pin = common.callObject("ClassByID", {"C_PIN3128"});
    EXPECT_EQ(pin.get("Has2D"), QVariant(false));
    EXPECT_EQ(pin.get("Has3D"), QVariant(true));
    const QString positioning = pin.call("GetPositioning").toString();
    const auto* kte = dynamic_cast<TKTENode*>(TContent::GetNodeByOID("C_PIN3128"));
    // The answer is a fixed positioning name, a carriage return, then the node's own placement
    // parameters.
    EXPECT_EQ(positioning, "DowelInner_NoAngle\r" + kte->PlacementParams());
    // Without this check the comparison above would also pass if nothing followed the carriage
    // return.
    EXPECT_FALSE(kte->PlacementParams().isEmpty());
}

TEST_F(ObjectModelTest, ClassByLocation) {
    EXPECT_TRUE(common.callObject("ClassByLocation", {"PART:C_NONE[1;2]"}).isNull());
    EXPECT_TRUE(log("FATAL").contains("API ClassByLocation Error: Can't GetNodeByOID: C_NONE"));
    const Dispatch bolt = common.callObject("ClassByLocation", {"PART:C_BOLT7798[12;50;05]"});
    ASSERT_FALSE(bolt.isNull());
    auto* node = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID("C_BOLT7798"));
    // Looking a class up by location also fills the holder of the shared node. The small form
    // keeps the two sizes and drops the coating, so [12;50;05] becomes [12;50].
    EXPECT_EQ(node->InstanceHolder()->SmallLocation(), "PART:C_BOLT7798[12;50]");
    // A location the class cannot take: logged, and the class is still given.
    EXPECT_FALSE(common.callObject("ClassByLocation", {"PART:C_BOLT7798[99;99;99]"}).isNull());
    EXPECT_TRUE(log("FATAL").contains(
        "API ClassByLocation Error: Can't FillParamsFromLocation: PART:C_BOLT7798[99;99;99]"));
}

TEST_F(ObjectModelTest, InstancesAndParameterGrids) {
    const Dispatch bolt = common.callObject("ClassByID", {"C_BOLT7798"});
    const Dispatch instances = bolt.callObject("Instances", {"", "2DDrawing"});
    ASSERT_FALSE(instances.isNull());
    // The second argument of Instances becomes the session's document identifier; the later call
    // with 3DSolid replaces it.
    EXPECT_EQ(session.DocumentID(), "2DDrawing");
    auto* node = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID("C_BOLT7798"));
    TInstanceHolder* holder = node->InstanceHolder();
    ASSERT_EQ(instances.get("ParamGridCount").toInt(), holder->PTCount());
    const Dispatch grid = instances.callObject("GetGeomPG");
    ASSERT_FALSE(grid.isNull());
    EXPECT_EQ(grid.get("PGDisplayName").toString(), holder->getMainPT()->OrtName());
    EXPECT_EQ(grid.get("ParamCount").toInt(), 2);
    EXPECT_EQ(grid.get("ParamDisplayName", {0}).toString(), "Диаметр резьбы");
    // The star heads the list of values and means "not fixed"; it is also what the filter returns
    // to after UnFixParam.
    EXPECT_EQ(grid.call("GetParamPossibleValues", {0}).toString(), "*,10,12");
    // Fixing the value already fixed regenerates and answers true.
    EXPECT_EQ(grid.call("FixParam", {0, "12"}), QVariant(true));
    EXPECT_EQ(grid.call("FixParam", {0, "12"}), QVariant(true));
    EXPECT_EQ(holder->getMainPT()->GetFilter(0), "12");
    EXPECT_EQ(grid.call("UnFixParam", {0}), QVariant(true));
    EXPECT_EQ(holder->getMainPT()->GetFilter(0), "*");
    const int rows = grid.get("PGRowCount").toInt();
    // At least two rows are needed, so that selecting the last one is a different choice from the
    // first.
    ASSERT_GT(rows, 1);
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(grid.call("IsPGRowBanned", {r}), QVariant(false)) << r;
    grid.call("SelectRow", {rows - 1});
    EXPECT_EQ(grid.get("SelectedRow").toString(), grid.get("PGRow", {rows - 1}).toString());
    // The selection has to reach the holder's attribute and not just the grid's text. The filter
    // is back at the star here, so the 12 comes from the selected row and not from a fixed value.
    EXPECT_EQ(holder->GetAttrByCode("d")->Value(), "12");
    // Rows run from 0 to rows - 1, so `rows` itself is the first bad index and the message must
    // quote it.
    EXPECT_EQ(failureOf(grid, "PGRow", {rows}).message, QString("List index out of bounds (%1)").arg(rows));
    // The pre-filter reaches the server's class request.
    const Dispatch filtered =
        bolt.callObject("Instances", {"[Размеры][Диаметр резьбы] = \"10\"" + QString(QChar(2)), "3DSolid"});
    EXPECT_EQ(session.DocumentID(), "3DSolid");
    // The holder is asked for again through the node instead of using the pointer taken before the
    // second Instances call. The pre-filter must be kept unchanged, with its closing character 2.
    EXPECT_EQ(node->InstanceHolder()->Prefilter(), "[Размеры][Диаметр резьбы] = \"10\"" + QString(QChar(2)));
}

TEST_F(ObjectModelTest, PartLocationsCodesAndRestrictiveList) {
    // Going through ClassByLocation first sets the sizes 12 and 50 and the coating 05, which the
    // part then reports.
    const Dispatch instances = common.callObject("ClassByLocation", {"PART:C_BOLT7798[12;50;05]"})
                                   .callObject("Instances", {"", "3DSolid"});
    const Dispatch part = instances.getObject("nvPart");
    auto* node = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID("C_BOLT7798"));
    // Types 0 to 6 must each match the holder's own text; 7 is the first type refused, with a
    // negative error code.
    for (int type = 0; type <= 6; ++type)
        EXPECT_EQ(part.call("GetLocation", {type}).toString(), node->InstanceHolder()->LocationByType(type))
            << type;
    EXPECT_TRUE(failureOf(part, "GetLocation", {7}).code < 0);
    // Each attribute is written as [group][name]=value and closed by a carriage return, the last
    // one included. The coating comes first here although it is the last value in the location.
    EXPECT_EQ(part.call("GetKeyAttributes").toString(),
              "[Покрытие][Покрытие]=05\r[Размеры][Диаметр резьбы]=12\r[Размеры][Длина]=50\r");

    part.call("SetExternalCode", {"ОКП-7"});
    EXPECT_EQ(part.call("GetExternalCode").toString(), "ОКП-7");
    part.call("AddToRestrictiveList");
    part.call("RemoveFromRestrictiveList");
    const QString shortLoc = node->InstanceHolder()->ShortLocation();
    // Adding sends 1 and removing sends 0 through the same server call, with the part identified
    // by its short location.
    EXPECT_EQ(callsOf(ids::SetUsed), QList<QVariantList>({{shortLoc, 1}, {shortLoc, 0}}));
    server.setResult(ids::GetPartUsed, "1");
    EXPECT_EQ(part.call("IsInRestrictiveList"), QVariant(true));

    // The folders are dropped only after the successful writes above; from here on the same calls
    // must be refused.
    dropVaultFolder("UPartsCRM");
    dropVaultFolder("FiltersCRM");
    // The earlier SetUsed calls are still recorded, and would make the empty checks at the end of
    // the test fail.
    server.clearRecords();
    const automation::ErrorInfo e = failureOf(part, "SetExternalCode", {"ОКП-8"});
    EXPECT_EQ(e.message, "Access denied. Can't write to folder UPartsCRM\\");
    EXPECT_EQ(e.source, "TnvPart");
    EXPECT_TRUE(log("FATAL").contains(
        "Error in: TnvPart; ErrMessage: Access denied. Can't write to folder UPartsCRM\\"));
    EXPECT_EQ(failureOf(part, "AddToRestrictiveList").message,
              "Access denied. Can't write to folder FiltersCRM\\");
    EXPECT_EQ(failureOf(part, "RemoveFromRestrictiveList").message,
              "Access denied. Can't write to folder FiltersCRM\\");
    // The refusal has to come before the server is called, so neither the usage mark nor the part
    // code may leave the client.
    EXPECT_TRUE(callsOf(ids::SetUsed).isEmpty());
    EXPECT_TRUE(callsOf(ids::SetPartCode).isEmpty());
}

TEST_F(ObjectModelTest, KeyAttributesOfAClassWithoutAttributesAreEmpty) {
    TContent::AddNode("C_BARE", "Класс без размеров", 30, nodetype::PartClass, "F_BOLTS");
    automation::Ptr<trelmo::IBOResponse> keys = trelmo::newResponse();
    keys->addObject(nvserver::KeyArgumentsID, nvserver::KeyArgumentsID, "");
    // The key reply holds its heading object with no attributes under it. It must be in place
    // before Instances is called, as must the two replies below.
    server.setTopicReply(nvserver::topic::GetPartClass, keys);
    automation::Ptr<trelmo::IBOResponse> derived = trelmo::newResponse();
    derived->addObject("DerivedData", "C_BARE", "")->attributes()->add("Data", "");
    server.setTopicReply(nvserver::topic::GetDerivedData, derived);
    automation::Ptr<trelmo::IBOResponse> hooks = trelmo::newResponse();
    hooks->addObject("SpecialHookParameters", "C_BARE", "");
    server.setTopicReply(nvserver::topic::GetSpecialHookParameters, hooks);
    const Dispatch instances =
        common.callObject("ClassByID", {"C_BARE"}).callObject("Instances", {"", "3DSolid"});
    ASSERT_FALSE(instances.isNull());
    EXPECT_EQ(instances.get("ParamGridCount").toInt(), 0);
    // With no parameter grids there is no main one to hand out, so the result is null and not a
    // failure.
    EXPECT_TRUE(instances.callObject("GetGeomPG").isNull());
    EXPECT_EQ(instances.getObject("nvPart").call("GetKeyAttributes").toString(), "");
}

TEST_F(ObjectModelTest, PartCollectionOverIdentifiers) {
    // The blanks around the second identifier must not disturb the splitting: three items are
    // expected, with indexes 0 to 2.
    server.setResult(ids::GetUsedParts, "1, 2 ,3");
    const Dispatch instances =
        common.callObject("ClassByID", {"C_BOLT7798"}).callObject("Instances", {"", "3DSolid"});
    const Dispatch parts = instances.callObject("GetRestrictiveList");
    EXPECT_EQ(parts.get("Count").toInt(), 3);
    const automation::ErrorInfo e = failureOf(parts, "nvPart", {3});
    // This collection words its index failure itself, unlike the class collection, which passes on
    // the list's message.
    EXPECT_EQ(e.message, "nvPartCollection.nvPart: invalid index");
    EXPECT_EQ(e.source, "TnvPartCollection");
    // The first identifier names the bolt M10x40 in the server's usage list.
    const Dispatch first = parts.callObject("nvPart", {0});
    EXPECT_EQ(first.call("GetLocation", {nvtlb::ltSmall}).toString(), "PART:C_BOLT7798[10;40]");
}

TEST_F(ObjectModelTest, UserDataAndUtilities) {
    const Dispatch user = common.callObject("InitUserData");
    // Unsupported edits are turned down in different ways: a negative code here, a raised failure
    // for SetPartDesignation, an empty identifier for CreateFolder. After the negative codes the
    // tree is checked to be unchanged.
    EXPECT_EQ(user.call("SetFolderName", {"F_BOLTS", "Новое имя"}).toInt(), -3);
    EXPECT_EQ(TContent::GetNodeByOID("F_BOLTS")->InternalName(), "Болты");
    // Into its own subfolder: refused, nothing moves.
    EXPECT_EQ(user.call("MoveElement", {"F_FASTENERS", "F_BOLTS"}).toInt(), -1);
    EXPECT_EQ(TContent::GetNodeByOID("F_FASTENERS")->ParentOID(), "rxFMPack");
    EXPECT_EQ(failureOf(user, "SetPartDesignation", {"C_BOLT7798", "x"}).message,
              "Not supported in library.");
    EXPECT_EQ(user.call("CreateFolder", {"F_BOLTS", "Папка"}).toString(), "");
    EXPECT_EQ(user.call("IsPartNameUnique", {"x"}), QVariant(false));

    // The utilities object is built directly on the fixture's session, which outlives this local
    // wrapper.
    const Dispatch utils(automation::make<TnvUtils>(&session)->as<nvtlb::InvUtils>());
    EXPECT_EQ(utils.call("GetExtraAttrs").toString().count('\r'), 3);
    EXPECT_EQ(utils.call("GetUserClassCodes").toString(), "");
    utils.call("SetExtraAttrs", {"x", true});
}

TEST_F(ObjectModelTest, SearchesOfTheCommonData) {
    const Dispatch byName = common.callObject("FindByName", {"ГОСТ 7798", ""});
    EXPECT_EQ(idsOf(byName, "nvClass", "nvClassID"), QStringList({"C_BOLT7798", "C_FXBOLT7798"}));
    const Dispatch byDesignation = common.callObject("FindByDesignation", {"6X1", 0, ""});
    EXPECT_EQ(idsOf(byDesignation, "nvClass", "nvClassID"), QStringList({"C_PIN3128"}));
    // A mask that would end the server's constraint is refused before anything is sent.
    server.clearRecords();
    // The three masks hold a quote, character 1 and character 2; each must be refused with the
    // same message.
    for (const QString& mask : {QString("м12'x"), QString("м1") + QChar(1), QString("м1") + QChar(2)}) {
        const automation::ErrorInfo e = failureOf(common, "FindByDesignation", {mask, 0, ""});
        EXPECT_EQ(e.message, "Маска обозначения содержит недопустимые символы.");
        EXPECT_EQ(e.source, "TCommonData");
    }
    // Calls and requests are recorded separately, so both lists must be empty to show that nothing
    // was sent.
    EXPECT_TRUE(server.calls().isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    // A number test on a text that is no number: a failure, never a crash.
    const Dispatch find = common.callObject("FindByAttrs");
    // The rule is accepted as it stands; its text is converted only when the search starts, so the
    // failure appears there.
    find.call("AddFindRule", {21, 101, nvtlb::bcEq, "abc"});
    EXPECT_EQ(failureOf(find, "StartSearch", {""}).message, "'abc' is not a valid floating point value");
    // Rules accumulate, so the bad one has to go before the next search.
    find.call("ClearFindRules");
    // The comma is taken as a decimal mark: the washer's value 12 passes against 11.5, but would
    // not against 115.
    find.call("AddFindRule", {21, 101, nvtlb::bcMoreOrEq, "11,5"});
    EXPECT_EQ(idsOf(find.callObject("StartSearch", {""}), "nvClass", "nvClassID"),
              QStringList({"C_WASHER11371"}));
    // The key attribute's column is filtered to the first value that passes.
    EXPECT_EQ(washer->InstanceHolder()->GetAttrByCode("d")->Value(), "12");
    // The comma-separated reply turns into a part collection, one item for each identifier.
    server.setResult(ids::FindPartsByCode, "1,2");
    EXPECT_EQ(common.callObject("FindByPartCode", {"100*"}).get("Count").toInt(), 2);
}

TEST_F(ObjectModelTest, CommonDataByProgIdNeedsItsSession) {
    // An object created by its ProgId has no session yet: creation succeeds, and the failure comes
    // on first use.
    const Dispatch created(automation::createObject(nvtlb::CommonDataProgId));
    const automation::ErrorInfo e = failureOf(created, "RootFolder");
    EXPECT_EQ(e.source, "TCommonData");
    // The failed call leaves the object usable as ICommonData.
    EXPECT_TRUE(created.as<nvtlb::ICommonData>());
}

} // namespace
