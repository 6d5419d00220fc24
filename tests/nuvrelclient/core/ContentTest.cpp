/*
 * Exercises the static content model TContent: how nodes get their type and enter the index, how
 * folders and classes are loaded, how edits reach the server, and what is derived from server
 * replies. TContent keeps its state in statics, so a test opens a ContentScope, directly or
 * through the ContentTest fixture, and the scope's end clears the model. Tests that need the
 * catalogue run InitContent first and then compare nodes, recorded server calls and library log
 * entries with the expected ones. A reply is replaced with setResult before the call that reads
 * it.
 */
#include "nuvrelclient/core/DataPacket.h"
#include "nuvrelclient/core/PartsServerProtocol.h"
#include "nuvrelclient/core/TypesManager.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"

#include <gtest/gtest.h>

namespace ids = nvserver::dispid;

namespace {

// Well-formed reply with both sections and no rows. It differs from an empty string, which a
// server call may also give back as its result.
const QString emptyPacket = QStringLiteral("<DATAPACKET><METADATA/><ROWDATA/></DATAPACKET>");

// Walks the index by position, so the list shows the index's own order. The ordering check on
// loaded folders depends on this.
QStringList loadedIds() {
    QStringList out;
    for (int i = 0; i < TContent::GetNodesCount(); ++i)
        out << TContent::GetNode(i)->OID();
    return out;
}

} // namespace

// --- Node types -------------------------------------------------------------------------------------

TEST(GetTypeByOIDTest, TypeFromIdentifierParentAndLeafFlag) {
    // No session is needed here: the type is worked out from the identifiers, the leaf flag and
    // the nodes added below.
    ContentScope scope;
    // One loaded parent for each type the table refers to. They must exist first, because the type
    // of an ordinary child is derived from its parent's type, and a parent that is not loaded
    // gives 0.
    const struct {
        const char* id;
        int type;
    } parents[] = {{"PCLASS", 1},  {"PFOLDER", 2}, {"KCLASS", 3}, {"KFOLDER", 4}, {"FSET", 5},
                   {"FFOLDER", 6}, {"FCONT", 8},   {"FAV", 11},   {"FAVF", 12}};
    for (const auto& p : parents)
        ASSERT_NE(TContent::AddNode(p.id, p.id, 1, p.type, "NULL"), nullptr);
    // The parent picks a pair of types and the leaf flag picks one of the two: 1 or 2, 3 or 4, 5
    // or 6, the odd number being the leaf. So X under KCLASS as a leaf gives 3, and X under
    // KFOLDER as a folder gives 4. The roots are recognised by identifier alone, since rxFMPack is
    // not among the parents added above. Result 0 means no type.
    const struct {
        const char* label;
        const char* oid;
        const char* parent;
        bool leaf;
        int expected;
    } cases[] = {
        {"root is a parts folder", "rxFMPack", "NULL", false, 2},
        {"root stays a folder as leaf", "rxFMPack", "PFOLDER", true, 2},
        {"under root: parts folder", "X", "rxFMPack", false, 2},
        {"under root: leaf is a part class", "X", "rxFMPack", true, 1},
        {"users' classification not entered", "UserClassificationPack", "rxFMPack", false, 0},
        {"fastener root under root", "A86A9_90A393C3458B476D", "rxFMPack", false, 6},
        {"design-element root under root", "BASE_DCEF9A662B9D4B6E", "rxFMPack", false, 4},
        {"design-element root as leaf", "BASE_DCEF9A662B9D4B6E", "rxFMPack", true, 3},
        {"under fastener root", "X", "A86A9_90A393C3458B476D", false, 6},
        {"set under fastener root", "X", "A86A9_90A393C3458B476D", true, 5},
        {"under fastener set", "X", "FSET", false, 6},
        {"under fastener folder", "X", "FFOLDER", true, 5},
        {"under fastener container", "X", "FCONT", false, 6},
        {"under design-element root", "X", "BASE_DCEF9A662B9D4B6E", false, 4},
        {"under design-element class", "X", "KCLASS", true, 3},
        {"under design-element folder", "X", "KFOLDER", false, 4},
        {"under part class", "X", "PCLASS", false, 2},
        {"under parts folder as leaf", "X", "PFOLDER", true, 1},
        {"under a favourite folder", "X", "FAVF", false, 0},
        {"parent not loaded", "X", "MISSING", false, 0},
        {"parent not loaded, leaf", "X", "MISSING", true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TContent::GetTypeByOID(c.oid, c.parent, c.leaf), c.expected) << c.label;
}

// C1 and c1 differ in letter case only and count as the same identifier. The second node is still
// created and listed with its kind, but the index goes on answering with the first.
TEST(AddNodeTest, KnownIdentifierEntersTheKindListButNotTheIndex) {
    ContentScope scope;
    TAbstractNode* first = TContent::AddNode("C1", "Первый", 5, 1, "rxFMPack");
    TAbstractNode* second = TContent::AddNode("c1", "Второй", 6, 1, "rxFMPack");
    ASSERT_NE(second, nullptr);
    // The kind list counts both nodes while the index counts one, so the two counts must not be
    // taken as equal.
    EXPECT_EQ(TContent::PartInstances().Count(), 2);
    EXPECT_EQ(TContent::PartInstances().GetNode(1), second);
    EXPECT_EQ(TContent::GetNodesCount(), 1);
    EXPECT_EQ(TContent::GetNodeByOID("C1"), first);
    // Type 7 has no node kind, so AddNode gives back null and callers have to check for it.
    EXPECT_EQ(TContent::AddNode("Z", "Непонятный", 7, 7, "rxFMPack"), nullptr);
}

// Each type goes into one kind list: 2 to parts, 3 to design elements, 8 to the FXC list and 12 to
// favourites.
TEST(AddNodeTest, KindListsAndFolderIndex) {
    ContentScope scope;
    TContent::AddNode("P", "p", 1, 2, "NULL");
    TContent::AddNode("K", "k", 2, 3, "NULL");
    TContent::AddNode("F", "f", 3, 8, "NULL");
    TContent::AddNode("V", "v", -1, 12, "NULL");
    EXPECT_EQ(TContent::PartInstances().Count(), 1);
    EXPECT_EQ(TContent::KTEInstances().Count(), 1);
    EXPECT_EQ(TContent::FXCInstances().Count(), 1);
    EXPECT_EQ(TContent::FavInstances().Count(), 1);
    // A type 8 node is listed under FXCInstances, yet its object is a TKTENode, so a cast has to
    // follow the object's class and not the list's name.
    EXPECT_NE(dynamic_cast<TKTENode*>(TContent::GetNodeByOID("F")), nullptr);
    EXPECT_FALSE(TContent::IsEmpty());
    TContent::Clear();
    EXPECT_TRUE(TContent::IsEmpty());
    EXPECT_EQ(TContent::GetNodesCount(), 0);
}

// --- Loading ----------------------------------------------------------------------------------------

TEST_F(ContentTest, FoldersArePlacedInPassesAndOrphansLeftOut) {
    ASSERT_TRUE(TContent::InitContent(session));
    const TAbstractNode* bolts = TContent::GetNodeByOID("F_BOLTS");
    // The reply names this folder ahead of its parent, so one pass over the rows would not find
    // the parent. A later pass has to place it.
    ASSERT_NE(bolts, nullptr) << "a folder listed before its parent";
    EXPECT_EQ(bolts->NodeType(), 2);
    EXPECT_EQ(bolts->ParentOID(), "F_FASTENERS");
    EXPECT_EQ(bolts->IndexID(), 3);
    EXPECT_TRUE(bolts->HasLoadedImage());
    EXPECT_EQ(bolts->SImage(), 1);
    EXPECT_EQ(TContent::GetNodeByOID("F_FASTENERS")->Description(), "Крепёжные изделия");
    EXPECT_EQ(TContent::GetNodeByOID("ObsoletePartsPack")->SImage(), 5);
    // UserClassificationPack gets type 0 below the root, as in the type table above, and a folder
    // without a type is not entered.
    for (const char* absent : {"UserClassificationPack", "F_USER1", "F_ORPHAN"})
        EXPECT_EQ(TContent::GetNodeByOID(absent), nullptr) << absent;
    // Kinds follow from the identifiers of the roots and from the parents, by the same rules as in
    // GetTypeByOID.
    EXPECT_EQ(TContent::GetNodeByOID("BASE_DCEF9A662B9D4B6E")->NodeType(), 4);
    EXPECT_EQ(TContent::GetNodeByOID("F_HOLES")->NodeType(), 4);
    EXPECT_EQ(TContent::GetNodeByOID("A86A9_90A393C3458B476D")->NodeType(), 6);
    // The bolt set type is a folder of sets: new sets are created in it.
    EXPECT_EQ(TContent::GetNodeByOID("A259_9F066DC33FC24FFC")->NodeType(), 6);
    EXPECT_EQ(TContent::GetNodeByOID("rxFMPack")->NodeType(), 2);
    // Iteration follows the identifiers, letter case ignored.
    QStringList ids = loadedIds();
    // The expected order is built by sorting a copy without regard to case; a case-sensitive sort
    // could disagree with the index.
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(ids, sorted);
}

TEST_F(ContentTest, ClassesGetTheirFolderKindAndColumns) {
    // The file has to exist before InitContent, because the washer class hangs directly under the
    // root and its picture is loaded during that call.
    makePicture(server.vaultPath() + "pics/washer.jpg", 32, 32, QColor(200, 100, 50), "JPG");
    ASSERT_TRUE(TContent::InitContent(session));
    const auto* bolt = dynamic_cast<const TPartNode*>(TContent::GetNodeByOID("C_BOLT7798"));
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->NodeType(), 1);
    EXPECT_EQ(bolt->ParentOID(), "F_BOLTS");
    EXPECT_EQ(bolt->IndexID(), 101);
    // This part type is the number that GetClassesForFC and the types manager take to select
    // bolts.
    EXPECT_EQ(bolt->PartType(), 12);
    EXPECT_EQ(bolt->MethodCode2D(), "M2D_BOLT7798");
    EXPECT_EQ(bolt->MethodCode3D(), "M3D_BOLT7798");
    EXPECT_EQ(bolt->HasMaterial(), 1);
    EXPECT_EQ(bolt->HasCovering(), 1);
    // The stored path keeps its backslashes; it is the vault path with the relative part appended,
    // not a normalised one.
    EXPECT_EQ(bolt->ImageFile(), server.vaultPath() + "\\pics\\bolt.jpg");
    EXPECT_FALSE(bolt->HasLoadedImage()) << "pictures of classes in folders wait for the trees";
    EXPECT_EQ(TContent::GetNodeByOID("C_PIN3128")->NodeType(), 1);
    // Here the 2D code reads as a dash, not as an empty string, so a test for emptiness would not
    // notice it.
    EXPECT_EQ(dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID("C_PIN3128"))->MethodCode2D(), "-");
    // A class is a leaf, so it takes the odd type of its folder's pair: the hole gets 3 and the
    // bolt set gets 5, while their folders have 4 and 6.
    EXPECT_EQ(TContent::GetNodeByOID("C_HOLE")->NodeType(), 3);
    EXPECT_EQ(TContent::GetNodeByOID("C_BOLTSET")->NodeType(), 5);
    EXPECT_TRUE(TContent::GetNodeByOID("C_OLDNUT")->IsObsolete());

    const TAbstractNode* washer = TContent::GetNodeByOID("C_WASHER");
    ASSERT_NE(washer, nullptr);
    EXPECT_EQ(washer->ParentOID(), "rxFMPack");
    EXPECT_EQ(washer->NodeType(), 1);
    EXPECT_TRUE(washer->HasLoadedImage());
    // Folders above show the image indices 1 and 5; a picture loaded from a class's own file gets
    // an index from 6 up.
    EXPECT_GE(washer->SImage(), 6) << "its own picture, loaded at once";
    // An unknown folder number costs a warning and does not fail the load, which returned true
    // above.
    EXPECT_TRUE(LogSubjects("WARNG").contains("Cant Find Folder with ID: 999"));
}

// The class itself is kept when its picture path climbs out of the vault. The path is dropped, so
// ImageFile is empty, and the warning quotes the path as the server sent it.
TEST_F(ContentTest, PicturePathLeavingTheVaultGivesNoPicture) {
    ASSERT_TRUE(TContent::InitContent(session));
    const TAbstractNode* climb = TContent::GetNodeByOID("C_CLIMB");
    ASSERT_NE(climb, nullptr);
    EXPECT_TRUE(climb->ImageFile().isEmpty());
    EXPECT_TRUE(LogSubjects("WARNG").contains("Picture path leaves the vault, ignored: ..\\..\\outside.jpg"));
}

// Both forms of an empty answer are used: a packet without rows for the folders and an empty
// string for the classes. Neither counts as an error.
TEST_F(ContentTest, EmptyCatalogueIsNoError) {
    server.setResult(ids::GetIndexFolders, emptyPacket);
    server.setResult(ids::GetIndexNVClasses, QString());
    EXPECT_TRUE(TContent::InitContent(session));
    // The favourites root exists at this point, as the last check shows, so IsEmpty does not take
    // it into account.
    EXPECT_TRUE(TContent::IsEmpty());
    const QStringList events = LogSubjects("EVENT");
    EXPECT_TRUE(events.contains("WARNING: EMPTY BASE"));
    EXPECT_TRUE(events.contains("InitializingContent... DONE"));
    EXPECT_NE(TContent::GetNodeByOID("FAVORITE_ROOT"), nullptr);
}

// A class reply is taken whole or not at all. In two of the cases the first row, C_A, is valid and
// the second is not, and still neither class may be loaded. The message counts rows from 1, so the
// second row is called row 2, although TDataRow numbers it 1.
TEST_F(ContentTest, ReplyThatIsNoDataPacketLoadsNothingOfIt) {
    const struct {
        const char* label;
        const char* reply;
        const char* message;
    } cases[] = {
        {"bad XML", "<DATAPACKET><ROWDATA>", "Ответ сервера не является пакетом данных"},
        {"no rows section", "<DATAPACKET><METADATA/></DATAPACKET>", "нет раздела строк"},
        {"row without its identifier",
         "<DATAPACKET><METADATA/><ROWDATA><ROW c0='1' c1='12' c2='C_A' c5='3'/><ROW c0='2' c1='12' "
         "c5='3'/></ROWDATA></DATAPACKET>",
         "в строке 2 пакета данных нет столбца c2"},
        {"number that is no number",
         "<DATAPACKET><METADATA/><ROWDATA><ROW c0='1' c1='12' c2='C_A' c5='3'/><ROW c0='x' c1='12' c2='C_B' "
         "c5='3'/></ROWDATA></DATAPACKET>",
         "столбец c0 («x») не является целым числом"},
        {"external entity",
         "<!DOCTYPE d [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><DATAPACKET><METADATA/><ROWDATA><ROW c0='1' "
         "c1='12' c2='&e;' c5='3'/></ROWDATA></DATAPACKET>",
         "Ответ сервера не является пакетом данных"},
        {"document type with an internal entity",
         "<!DOCTYPE d [<!ENTITY e 'C_A'>]><DATAPACKET><METADATA/><ROWDATA><ROW c0='1' c1='12' c2='&e;' "
         "c5='3'/></ROWDATA></DATAPACKET>",
         "(DTD) не допускается"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without Clear the next InitContent would belong to the same load cycle and would not ask
        // the server for the new reply.
        TContent::Clear();
        // Each case starts with a fresh log, since the check below expects exactly one FATAL
        // entry.
        QFile::remove(LibraryLogPath());
        TSystemLog::Done();
        server.setResult(ids::GetIndexNVClasses, QString::fromUtf8(c.reply));
        EXPECT_FALSE(TContent::InitContent(session));
        for (const char* id : {"C_A", "C_B", "C_BOLT7798"})
            EXPECT_EQ(TContent::GetNodeByOID(id), nullptr) << id;
        // The part list also holds parts folders, type 2, and those loaded normally here. Type 1
        // nodes are therefore counted one by one instead of comparing Count with zero.
        int classes = 0;
        for (int i = 0; i < TContent::PartInstances().Count(); ++i)
            classes += TContent::PartInstances().GetNode(i)->NodeType() == 1;
        EXPECT_EQ(classes, 0);
        const QStringList fatal = LogSubjects("FATAL");
        ASSERT_EQ(fatal.size(), 1);
        EXPECT_TRUE(fatal[0].startsWith("Error in InitContent: ")) << fatal[0].toStdString();
        EXPECT_TRUE(fatal[0].contains(QString::fromUtf8(c.message))) << fatal[0].toStdString();
        // The DONE event is logged after a failed load too, so success has to be read from the
        // return value.
        EXPECT_TRUE(LogSubjects("EVENT").contains("InitializingContent... DONE"));
    }
}

// A second InitContent or GetUserClasses within a cycle returns without asking the server. Clear
// ends the cycle; the recorded calls add up, so the folder count goes from 1 to 2 after the
// reload.
TEST_F(ContentTest, LoadsRunOncePerCycle) {
    ASSERT_TRUE(TContent::InitContent(session));
    ASSERT_TRUE(TContent::InitContent(session));
    EXPECT_EQ(callsOf(ids::GetIndexFolders).size(), 1);
    EXPECT_EQ(callsOf(ids::GetIndexNVClasses).size(), 1);
    TContent::GetUserClasses(session);
    TContent::GetUserClasses(session);
    EXPECT_EQ(callsOf(ids::GetIndexUserClasses).size(), 1);
    EXPECT_TRUE(LogSubjects("EVENT").contains("ParseIndexUserClasses end"));
    TContent::Clear();
    ASSERT_TRUE(TContent::InitContent(session));
    EXPECT_EQ(callsOf(ids::GetIndexFolders).size(), 2);
}

// --- Nodes ------------------------------------------------------------------------------------------

TEST_F(ContentTest, CanMoveNodeRefusesItsOwnSubtree) {
    ASSERT_TRUE(TContent::InitContent(session));
    // F_BOLTS lies inside F_FASTENERS, and moving a folder into its own subtree would cut that
    // subtree off from the root.
    EXPECT_FALSE(TContent::CanMoveNode("F_FASTENERS", "F_BOLTS"));
    EXPECT_FALSE(TContent::CanMoveNode("F_FASTENERS", "F_FASTENERS"));
    EXPECT_FALSE(TContent::CanMoveNode("C_BOLT7798", "f_bolts")) << "same parent, letter case aside";
    EXPECT_TRUE(TContent::CanMoveNode("C_BOLT7798", "F_PINS"));
    EXPECT_FALSE(TContent::CanMoveNode("NOT_LOADED", "F_PINS"));
}

TEST_F(ContentTest, RenamesWriteTheNameSaveTheModelAndUpdateTheIndex) {
    ASSERT_TRUE(TContent::InitContent(session));
    // Forgets what the load sent, so that the saves and calls counted below come from the renames
    // alone.
    server.clearRecords();
    TAbstractNode* bolt = TContent::GetNodeByOID("C_BOLT7798");
    ASSERT_TRUE(TContent::SetClassName(bolt, "Болт новый", session));
    EXPECT_EQ(bolt->InternalName(), "Болт новый");
    EXPECT_EQ(link.GetObjectName("C_BOLT7798"), "Болт новый");
    EXPECT_EQ(server.modelSaves(), 1);
    const QList<QVariantList> classes = callsOf(ids::UpdateIndexClass);
    ASSERT_EQ(classes.size(), 1);
    // The first six arguments are compared: index number, part type, identifier, new name, an
    // empty text and the parent. Anything after them is left unchecked, while the folder call
    // further down is compared whole.
    EXPECT_EQ(classes[0].mid(0, 6), (QVariantList{101, 12, "C_BOLT7798", "Болт новый", "", "F_BOLTS"}));

    TAbstractNode* pins = TContent::GetNodeByOID("F_PINS");
    ASSERT_TRUE(TContent::SetFolderName(pins, "Штифты новые", session));
    EXPECT_EQ(link.GetObjectName("F_PINS"), "Штифты новые");
    EXPECT_EQ(server.modelSaves(), 2);
    EXPECT_EQ(callsOf(ids::UpdateIndexFolder),
              (QList<QVariantList>{{4, "F_PINS", "F_FASTENERS", "Штифты новые", ""}}));

    // A node the server's model does not know is renamed here only.
    TAbstractNode* washer = TContent::GetNodeByOID("C_WASHER");
    // A false result does not mean that nothing changed. The node here already carries the new
    // name, while the model was not saved again, so the count stays at 2.
    EXPECT_FALSE(TContent::SetClassName(washer, "Шайба", session));
    EXPECT_EQ(washer->InternalName(), "Шайба");
    EXPECT_EQ(server.modelSaves(), 2);
}

// Deletion marks nodes and keeps the objects, so pointers taken before DelNode can still be read.
// For a favourite folder the mark spreads to its children and the folder stays in the index, which
// lets the later write leave them out.
TEST_F(ContentTest, DelNodeOfAFavouriteKeepsItIndexedAndDeleted) {
    TAbstractNode* folder = TContent::AddNode("FF", "Папка", -1, 12, "FAVORITE_ROOT");
    TAbstractNode* fav = TContent::AddNode("FV", "Болт", -1, 11, "FF");
    TAbstractNode* cls = TContent::AddNode("C", "Класс", 1, 1, "rxFMPack");
    EXPECT_TRUE(TContent::DelNode(folder, session));
    EXPECT_EQ(TContent::GetNodeByOID("FF"), folder);
    EXPECT_TRUE(folder->Deleted());
    EXPECT_TRUE(fav->Deleted()) << "the folder's subtree";
    EXPECT_TRUE(TContent::DelNode(cls, session));
    EXPECT_TRUE(cls->Deleted());
}

// --- Look-ups ---------------------------------------------------------------------------------------

TEST_F(ContentTest, ServerLookUps) {
    ASSERT_TRUE(TContent::InitContent(session));
    auto* bolt = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID("C_BOLT7798"));
    EXPECT_EQ(TContent::GetObjectName("C_PIN3128", session), "Штифт ГОСТ 3128-70");
    // Each location in the list is followed by a carriage return, the last one included, so
    // splitting the text yields an empty piece at the end.
    EXPECT_EQ(TContent::GetUsageList(bolt, session), "PART:C_BOLT7798[10;40]\rPART:C_BOLT7798[12;50]\r");
    server.setResult(ids::GetUsedPartsCount, 2);
    EXPECT_EQ(TContent::GetUsageListCount(bolt, session), 2);

    QList<int> progress;
    // Each part gives its location, name and number, parted by character 2 and closed by character
    // 1. The callback runs three times for the two ids and reports 0 twice, so it must not be
    // taken as one call per part.
    const QString info = TContent::GetPartInfoFromLocIDs("1,2", session, [&](int i) { progress << i; });
    EXPECT_EQ(info, QString("PART:C_BOLT7798[10;40]\u0002Болт М10x40 ГОСТ 7798-70\u00021001\u0001"
                            "PART:C_PIN3128[6;10]\u0002Штифт 6x10 ГОСТ 3128-70\u00021002\u0001"));
    EXPECT_EQ(progress, (QList<int>{0, 0, 1}));

    // The user's wildcards are turned into SQL LIKE ones before the call: ? becomes _ and *
    // becomes %, so M1?*x? is sent as M1_%x_.
    EXPECT_EQ(TContent::FindPartsByCode("M1?*x?", session), "PART:C_BOLT7798[10;40]\r");
    EXPECT_EQ(callsOf(ids::FindPartsByCode), (QList<QVariantList>{{"M1_%x_"}}));

    TPartTypesSet types;
    // Set beforehand to show that the call adds to the set and does not clear it: 3 stays, 12 and
    // 14 join it, which makes three.
    types.set(3);
    EXPECT_TRUE(TContent::GetPartTypesInFolders("F_BOLTS,F_PINS", session, types));
    EXPECT_TRUE(types.test(3) && types.test(12) && types.test(14));
    EXPECT_EQ(types.count(), 3u);

    // A failed server call does not reach the caller as an exception. The result is an empty
    // string, the same as for no usage, and the FATAL entry tells the two apart.
    server.injectFault(partsfixture::Fault::Fail, ids::GetUsedParts);
    EXPECT_EQ(TContent::GetUsageList(bolt, session), "");
    EXPECT_TRUE(LogSubjects("FATAL").last().startsWith("ERROR IN GetUsageList: "));
    EXPECT_FALSE(TContent::ElementIsBanned("C_BOLT7798"));
}

TEST_F(ContentTest, ClassesForASearch) {
    ASSERT_TRUE(TContent::InitContent(session));
    // Types 101 and 255 need no server query. With nothing else in the set the classes are picked
    // from those already loaded.
    TAttrTypesSet fixedOnly;
    fixedOnly.set(101);
    fixedOnly.set(255);
    TClassList list;
    ASSERT_TRUE(TContent::GetClassesForFC(12, fixedOnly, list, session));
    EXPECT_TRUE(callsOf(ids::GetIndexClassesForAttrTypes).isEmpty()) << "nothing asked";
    // This local hides the namespace alias of the same name for plain use, but ids:: still reaches
    // the namespace, because a name before :: is looked up among namespaces and types only.
    QStringList ids;
    for (const auto& [id, node] : list) {
        ids << id;
        EXPECT_EQ(node, TContent::GetNodeByOID(id));
    }
    EXPECT_EQ(ids, (QStringList{"C_BOLT7798", "C_CLIMB", "C_WASHER"}));

    list.clear();
    // Part type 0 puts no limit on the part type, so the list also takes in classes that are not
    // bolts.
    ASSERT_TRUE(TContent::GetClassesForFC(0, fixedOnly, list, session));
    EXPECT_EQ(list.size(), 9) << "every part and design-element class";

    // Once 1 and 7 are added the server is asked, and with these two alone: 101 and 255 are left
    // out of the text "1, 7".
    TAttrTypesSet asked = fixedOnly;
    asked.set(1);
    asked.set(7);
    list.clear();
    ASSERT_TRUE(TContent::GetClassesForFC(12, asked, list, session));
    EXPECT_EQ(callsOf(ids::GetIndexClassesForAttrTypes), (QList<QVariantList>{{12, "1, 7"}}));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], (QPair<QString, TAbstractNode*>{"C_BOLT7798", TContent::GetNodeByOID("C_BOLT7798")}));
    // The server may name a class that is not loaded. It stays in the list with a null node, so
    // users of the list must check the pointer.
    EXPECT_EQ(list[1], (QPair<QString, TAbstractNode*>{"C_NOT_LOADED", nullptr}));
}

// --- Types manager, extra parameters, design elements ----------------------------------------------

TEST_F(ContentTest, TypesManagerFromTheAttributeTypeIndex) {
    // The manager is built on the first call, with a single query, and later calls hand back the
    // same object.
    TTypesManager& types = TContent::TypesManager(session);
    EXPECT_EQ(&TContent::TypesManager(session), &types);
    EXPECT_EQ(callsOf(ids::GetIndexAttrTypes), (QList<QVariantList>{{""}}));
    ASSERT_EQ(types.ClassCount(), 3);
    EXPECT_EQ(types.getClassTypeObj(0)->clTypeName, "<Любое изделие>");
    EXPECT_EQ(types.AttrCount(), 4);
    // An entry is identified by attribute type and key flag together. Type 2 therefore takes two
    // entries, numbers 2 and 3, one for each flag.
    EXPECT_EQ(types.AttrKey(0), "AtrType=101#AtrIsKeyArg=1");
    EXPECT_EQ(types.AttrKey(1), "AtrType=1#AtrIsKeyArg=1");
    EXPECT_EQ(types.AttrKey(2), "AtrType=2#AtrIsKeyArg=0");
    EXPECT_EQ(types.AttrKey(3), "AtrType=2#AtrIsKeyArg=1") << "the key-flag twin";
    const TClassTypeObj* bolts = types.ClassTypesByPartType(12);
    const TClassTypeObj* pins = types.ClassTypesByPartType(14);
    ASSERT_TRUE(bolts && pins);
    EXPECT_EQ(bolts->clTypeName, "Болты");
    // Bits stand for entry positions, not for attribute type numbers, and the rightmost character
    // is bit 0. So 0110 means entries 1 and 2, and 1010 means entries 1 and 3; entry 1 is the one
    // both classes share.
    EXPECT_EQ(bolts->clTypeAttrs, TAttrTypesSet("0110"));
    EXPECT_EQ(pins->clTypeAttrs, TAttrTypesSet("1010")) << "the shared thread-diameter entry";
    EXPECT_EQ(types.GetAttrTypeObjByInd(1)->atTypeName, "Диаметр резьбы");
    EXPECT_EQ(types.ClassTypesByPartType(0)->clTypeAttrs, TAttrTypesSet("1"));
    // A row with part type 0 that carries an index attribute is reported and skipped: its
    // attribute 5 is missing from the four entries above.
    const QStringList warnings = LogSubjects("WARNG");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("Untyped class has index attrs!<ROW c0=\"0\""));
    EXPECT_TRUE(warnings[0].endsWith("  clDispName=  atID=5  atDispName=Масса"));
}

// The loop adds 255 entries and the count comes to 256, so a new manager already holds one.
TEST(TypesManagerTest, AtMost256AttributeEntries) {
    TTypesManager types;
    for (int i = 1; i < 256; ++i)
        ASSERT_TRUE(types.AddType(7, i, "c", "a", ctReal, 0));
    EXPECT_EQ(types.AttrCount(), 256);
    // Type 1 with flag 1 differs from the stored type 1 with flag 0, so it would need entry 257
    // and is refused. The next call reuses the stored pair and needs no room.
    EXPECT_FALSE(types.AddType(7, 1, "c", "a", ctReal, 1));
    EXPECT_TRUE(types.AddType(8, 1, "d", "a", ctReal, 0)) << "a known entry is still shared";
    EXPECT_EQ(types.AttrCount(), 256);
}

TEST_F(ContentTest, ExtraParameterDescriptions) {
    const TExtraParams& params = TContent::ExtraParams(session);
    ASSERT_EQ(params.Count(), 3);
    // Two of the names are spelled in another letter case than the stored ones, as the
    // descriptions show, so the look-up has to ignore case for Cyrillic too.
    const struct {
        const char* name;
        TColValueType type;
        const char* descr;
    } cases[] = {
        {"поставщик", ctString, "Поставщик|string|FreeValue|SUPPLIER|0"},
        {"Масса по паспорту", ctReal, "Масса по паспорту|real|FreeValue|MASS|1"},
        {"ЦВЕТ", ctStringList, "Цвет|list|Красный;Синий|COLOR|0"},
    };
    for (const auto& c : cases) {
        const TExtraParam* p = params.ParamByName(QString::fromUtf8(c.name));
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->ValueType, c.type) << c.name;
        EXPECT_EQ(p->GetDescr(), QString::fromUtf8(c.descr));
    }
    EXPECT_EQ(params.ParamByName("Нет такого"), nullptr);
    // Code 14 is the list type, as in the packet of the next test, and code 7 comes out as a plain
    // string.
    EXPECT_EQ(ExtraParamValueType(0), ctBoolean);
    EXPECT_EQ(ExtraParamValueType(14), ctStringList);
    EXPECT_EQ(ExtraParamValueType(7), ctString);
}

// The value arrives in two pieces, c6 and c7, which are joined without a separator: Крас and ный
// give Красный.
TEST(ExtraValuedParamsTest, ValueIsTheLastTwoColumnsAndARefillEmpties) {
    TExtraValuedParams values;
    values.Fill("<DATAPACKET><METADATA/><ROWDATA><ROW c0='x' c1='9' c2='3' c3='Цвет' c4='COLOR' c5='14' "
                "c6='Крас' c7='ный'/></ROWDATA></DATAPACKET>");
    ASSERT_EQ(values.Count(), 1);
    EXPECT_EQ(values.Params[0]->ParValInd, 9);
    EXPECT_EQ(values.Params[0]->DBIndex, 3);
    EXPECT_EQ(values.Params[0]->ParValue, "Красный");
    EXPECT_EQ(values.Params[0]->ValueType, ctStringList);
    // The list is emptied before the new reply is parsed, so after a failure no values are left,
    // not the previous ones.
    EXPECT_THROW(values.Fill("<DATAPACKET/>"), EDataPacket);
    EXPECT_EQ(values.Count(), 0);
}

TEST_F(ContentTest, PlacementIsAskedOnce) {
    // The node is added by hand as a design element, so the test needs neither InitContent nor a
    // matching class in the catalogue.
    auto* hole = dynamic_cast<TKTENode*>(TContent::AddNode("C_PIN3128", "Отверстие", 1, 3, "F_HOLES"));
    ASSERT_NE(hole, nullptr);
    hole->SetMethodCode3D("M3D_PIN3128");
    // The expected number is looked up by name, which keeps the test independent of how placement
    // types are numbered.
    const int type = PlacementTypeOfName("DowelInner_NoAngle");
    EXPECT_EQ(TContent::GetPlacement(hole, session), type);
    EXPECT_EQ(TContent::GetPlacement(hole, session), type);
    // The second call is answered from the node: the first one stored the type, name and
    // parameters there.
    EXPECT_EQ(requestsOf(nvserver::topic::GetPlacementForClass), 1);
    EXPECT_EQ(hole->PlacementName(), "DowelInner_NoAngle");
    EXPECT_EQ(hole->PlacementParams(), "[D][6]\r[L][10]\r");

    auto* other = dynamic_cast<TKTENode*>(TContent::AddNode("C_NONE", "Нет", 2, 3, "F_HOLES"));
    // This node was given no 3D method code. The failure shows as -1 and a FATAL entry, not as an
    // exception.
    EXPECT_EQ(TContent::GetPlacement(other, session), -1);
    EXPECT_TRUE(LogSubjects("FATAL").last().startsWith("ERROR IN GetPlacement: "));
}

// Each [name][value] line in the braces becomes prefix, [name]=value and character 1, and
// character 2 closes the whole, so [H][10] turns into [H]=10. If there is nothing to convert the
// result is empty, without the closing character. Of the command, bits 8 to 15 decide: 0x1FF has 1
// there and gives the filter, 0x200 and 0x2FF have 2 and give nothing.
TEST(PrefilterTest, FromTheDesignElementLocation) {
    const QString example = QStringLiteral("KTE:C_HOLE[6;10]{[H][10]\r[D][5]\r}");
    const QString prefix = QStringLiteral("[Teskar 3D][Placement] ");
    const struct {
        const char* label;
        int command;
        QString location;
        QString expected;
    } cases[] = {
        {"the example", 0, example, prefix + "[H]=10" + QChar(1) + prefix + "[D]=5" + QChar(1) + QChar(2)},
        {"first byte does not matter", 0x1FF, example,
         prefix + "[H]=10" + QChar(1) + prefix + "[D]=5" + QChar(1) + QChar(2)},
        {"command byte 2", 0x200, example, ""},
        {"command byte 2 with more", 0x2FF, example, ""},
        {"no placement block", 0, "KTE:C_HOLE[6;10]", ""},
        {"only line ends", 0, "KTE:C_HOLE[6;10]{\r\r}", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TContent::GetPrefilterFormKTELocation(c.command, c.location), c.expected) << c.label;
}
