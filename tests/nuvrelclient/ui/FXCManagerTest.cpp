/*
 * Drives TFXCManager through the life of a joining set built from the fixture catalogue. A test
 * calls start for the set type and sizes, then places parts above or below the packet; the manager
 * keeps its own copy of a node, and elements are addressed by that copy's instance holder. Changes
 * of width, diameter or step go from the manager to its elements, whose compatibility flags become
 * warning texts. The set is written as a location text, from which a second manager rebuilds it.
 * The static tests at the end need no catalogue.
 */
#include "nuvrelclient/ui/FXCManager.h"
#include "nuvrelclient/core/Content.h"
#include "nuvrelclient/core/InstanceHolder.h"
#include "tests/nuvrelclient/core/ContentTestSupport.h"
#include "tests/nuvrelclient/ui/FXCTestParts.h"

#include <gtest/gtest.h>

namespace {

using namespace fxcparts;

class FXCManagerTest : public ContentTest {
protected:
    // The manager's elements hold instances made from the catalogue, so it is emptied before the
    // base fixture is taken down.
    void TearDown() override {
        manager.Done();
        ContentTest::TearDown();
    }

    // The catalogue node of a part, instantiated as the frame does before adding it.
    TAbstractPartNode* node(const QString& id, const QString& methodCode3D = QStringLiteral("M3D")) {
        // A node that is already loaded is reused, so a test may ask for the same part repeatedly;
        // otherwise the id's prefix decides the node type and the root it is added under.
        auto* n = dynamic_cast<TAbstractPartNode*>(TContent::GetNodeByOID(id));
        if (!n) {
            const bool hole = id.startsWith(QLatin1String("C_FXHOLE"));
            n = dynamic_cast<TAbstractPartNode*>(
                TContent::AddNode(id, id, ++index, hole ? nodetype::KTEClass : nodetype::PartClass,
                                  hole ? nodeid::KTERoot : QStringLiteral("FX_PIVOTS")));
        }
        // Set on every call, also for a node found above, so that a "-" passed once does not stay
        // on the node for the next caller.
        n->SetMethodCode2D(QStringLiteral("M2D"));
        n->SetMethodCode3D(methodCode3D);
        EXPECT_TRUE(manager.InstantizeFXCNode(n)) << id.toStdString();
        return n;
    }
    // AddElement returns the manager's copy and not the node passed in, or null when the set
    // refuses the part. The copy's holder is what IndexOf, the moves and the warnings take as
    // their key.
    TInstanceHolder* add(const QString& id, TPosition position = pUnderPacket) {
        TAbstractPartNode* copy = manager.AddElement(node(id), position);
        return copy ? copy->InstanceHolder() : nullptr;
    }
    // A set with diameter 10, steps 1.5 and packet width 20.
    void start(TJoiningType type, const QString& docType = QStringLiteral("3DSolid")) {
        // The document context is in place before Init, and Done drops the set left by an earlier
        // start, so one test can open several sets in a row.
        session.SetDocContext(docType, docType == QLatin1String("3DSolid") ? "3" : "0");
        manager.Done();
        manager.Init(&session, type, docType, false);
        manager.SetParametrs(docType == QLatin1String("2D") ? QStringLiteral("Спереди") : QString(), 20, 10,
                             1.5, 1.5, false);
    }

    TFXCManager manager;
    int index = 100;
};

// A step listed for the new diameter is kept, otherwise the last listed one is taken. The cases
// share one manager, so each starts from the step left by the one before: 1.5 is listed for 12, is
// not among 0.25 and 0.45 for 2.2, and turns to 0 at 7.7, from where 10 brings back 1.5.
TEST_F(FXCManagerTest, StepFollowsTheDiameterThroughTheThreadTable) {
    start(jtBolt);
    TInstanceHolder* bolt = add(Bolt);
    ASSERT_NE(bolt, nullptr);
    const struct {
        double diameter, step;
        bool pivotCompatible;
    } cases[] = {
        {12, 1.5, true},    // listed for 12: kept, and the bolt's "1,5" row is chosen
        {2.2, 0.45, false}, // not listed: the last (coarse) step; the bolt has no such diameter
        {7.7, 0, false},    // not in the table at all
        {10, 1.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diameter);
        manager.SetFXCThreadDiameter(c.diameter);
        EXPECT_DOUBLE_EQ(manager.FXCThreadStep(), c.step);
        EXPECT_EQ(manager.Pivot()->Compatibility() == 0, c.pivotCompatible)
            << manager.Pivot()->Compatibility();
    }
    EXPECT_DOUBLE_EQ(manager.Pivot()->ThreadStep(), 1.5);
    QStringList first, second;
    TFXCManager::GetStepsForDiameter("7.7", &first, &second);
    EXPECT_EQ(first, QStringList{"0"});
    EXPECT_EQ(second, QStringList{"0"});
    // The list is replaced and not added to, since the "0" from the call above is gone. Either
    // thread's steps can be asked for alone by passing null for the second list.
    TFXCManager::GetStepsForDiameter("2.2", &first, nullptr);
    EXPECT_EQ(first, QStringList({"0.25", "0.45"}));
}

// AddElement refuses a pivot part that does not suit the set type: it answers null and leaves the
// empty pivot and the packet as they were.
TEST_F(FXCManagerTest, PivotOfAnotherKindIsRefused) {
    const struct {
        TJoiningType type;
        const char* part;
    } cases[] = {{jtBolt, Stud}, {jtStud, Bolt}, {jtStudAperture, Screw}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        start(c.type);
        EXPECT_EQ(manager.AddElement(node(c.part), pUnderPacket), nullptr);
        EXPECT_EQ(manager.Pivot()->InstanceHolder(), nullptr);
        EXPECT_EQ(manager.ElementCount(), 2); // the pivot and the packet
    }
}

TEST_F(FXCManagerTest, ElementsLandAboveOrBelowThePacket) {
    start(jtBolt);
    TInstanceHolder* bolt = add(Bolt);
    TInstanceHolder* washer = add(Washer, pOnPacket);
    ASSERT_NE(washer, nullptr);
    // The pivot stays at 0. The packet was at 1, so a washer put on it takes 1 and pushes the
    // packet to 2; the nut then goes below it, to 3.
    EXPECT_EQ(manager.IndexOf(washer), 1);
    EXPECT_EQ(manager.PacketIndex(), 2);
    TInstanceHolder* nut = add(Nut, pUnderPacket);
    EXPECT_EQ(manager.IndexOf(nut), 3);
    EXPECT_EQ(manager.IndexOf(bolt), 0);
    EXPECT_EQ(manager.GetElement(0), manager.Pivot());
    EXPECT_EQ(manager.GetElement(4), nullptr);
    EXPECT_EQ(manager.GetElementByIH(nut), manager.GetElement(3));
    EXPECT_TRUE(manager.Compatible()) << manager.Pivot()->Compatibility();
    // A lone bar means that the element has nothing to warn about, while a null holder gives an
    // empty text.
    EXPECT_EQ(manager.GetElementWarningString(nut), "|");
    EXPECT_EQ(manager.GetElementWarningString(nullptr), "");

    // Moves: the pivot never moves, failures answer -1.
    EXPECT_EQ(manager.MoveUp(bolt), -1);
    EXPECT_EQ(manager.MoveDown(nullptr), -1);
    EXPECT_EQ(manager.MoveDown(washer), 2);
    EXPECT_EQ(manager.PacketIndex(), 1);
    EXPECT_EQ(manager.MoveUp(washer), 1);

    // Removing: the packet has no instance and is never addressed; a washer goes.
    manager.RemoveElement(washer);
    EXPECT_EQ(manager.ElementCount(), 3);
    EXPECT_EQ(manager.IndexOf(washer), -1);
    // Removing the pivot's part empties the pivot but keeps the pivot object, so Pivot() can still
    // be called.
    manager.RemoveElement(bolt);
    EXPECT_EQ(manager.Pivot()->InstanceHolder(), nullptr);
    EXPECT_EQ(manager.PivotLengthIndex(), -1);
}

TEST_F(FXCManagerTest, MovesByJoiningType) {
    // Bolt and stud sets may move an element below the packet down to the end of the list; a screw's
    // packet is last. A stud's packet is first, so the element after it cannot move up.
    const struct {
        TJoiningType type;
        const char* pivot;
        TPosition position;
        bool up, down;
    } cases[] = {
        {jtBolt, Bolt, pUnderPacket, true, false},     {jtBolt, Bolt, pOnPacket, false, true},
        {jtStud, Stud, pUnderPacket, false, false},    {jtScrew, Screw, pOnPacket, false, false},
        {jtEyeBolt, EyeBolt, pOnPacket, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.position);
        start(c.type);
        TInstanceHolder* pivot = add(c.pivot);
        TInstanceHolder* washer = add(Washer, c.position);
        ASSERT_NE(washer, nullptr);
        // In a bolt set the washer can change places with the packet, but not with the pivot, and
        // it cannot go past the end. In the other sets here the packet has a fixed place, first
        // for a stud and last for a screw, so the washer cannot move at all.
        EXPECT_EQ(manager.CanMoveUp(washer), c.up);
        EXPECT_EQ(manager.CanMoveDown(washer), c.down);
        EXPECT_FALSE(manager.CanMoveUp(pivot));
        EXPECT_FALSE(manager.CanMoveDown(pivot));
    }
}

TEST_F(FXCManagerTest, EyeBoltSetKeepsPacketWidthZero) {
    start(jtEyeBolt);
    add(EyeBolt);
    manager.SetFXCPackWidth(30);
    // The manager remembers the width it was given, yet the packet of an eye bolt is held at 0, so
    // the two values differ on purpose. In the bolt set below the width does reach the packet.
    EXPECT_DOUBLE_EQ(manager.FXCPackWidth(), 30);
    EXPECT_DOUBLE_EQ(manager.Packet()->Width(), 0);
    start(jtBolt);
    manager.SetFXCPackWidth(30);
    EXPECT_DOUBLE_EQ(manager.Packet()->Width(), 30);
}

TEST_F(FXCManagerTest, WarningsNameThePivot) {
    const struct {
        TJoiningType type;
        const char* pivot; // none: an empty pivot
        QString text;
    } cases[] = {
        {jtBolt, Bolt, "суммарная толщина скрепляемых деталей превышает длину болта"},
        {jtScrew, Screw, "суммарная толщина скрепляемых деталей превышает длину винта"},
        {jtStud, Stud, "суммарная толщина скрепляемых деталей превышает длину шпильки"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pivot);
        start(c.type);
        TInstanceHolder* pivot = add(c.pivot);
        manager.SetFXCPackWidth(500); // longer than any pivot
        EXPECT_FALSE(manager.Compatible());
        // Such a width may break other rules too, and each adds a line of its own, so the text is
        // searched for this line.
        EXPECT_TRUE(manager.GetElementWarningString(pivot).contains("|- " + c.text + ";"))
            << manager.GetElementWarningString(pivot).toStdString();
    }

    // Nuts beyond the end of an eye bolt (its packet stays 0 wide).
    start(jtEyeBolt);
    add(EyeBolt);
    TInstanceHolder* last = nullptr;
    for (int i = 0; i < 3; ++i)
        last = add(Nut);
    EXPECT_TRUE(manager.GetElementWarningString(last).contains(
        "|- длины рым-болта недостаточно для вставки этого изделия;"))
        << manager.GetElementWarningString(last).toStdString();

    // A nut of a diameter it does not have; a nut on an empty pivot.
    start(jtBolt);
    TInstanceHolder* nut = add(Nut);
    // No pivot part has been chosen, so the text uses the general word стержня instead of naming a
    // bolt or a screw.
    EXPECT_TRUE(manager.GetElementWarningString(nut).contains("стержня"))
        << manager.GetElementWarningString(nut).toStdString();
    add(Bolt);
    // The check below uses startsWith, so the diameter line has to come before those of other
    // rules.
    manager.SetFXCThreadDiameter(11);
    EXPECT_TRUE(manager.GetElementWarningString(nut).startsWith(
        "|- невозможно установить заданный диаметр для этого изделия;"));

    // A part without a construction method for the document kind.
    start(jtBolt);
    // A method code of "-" counts as no construction method. The part is still taken into the set
    // and is just reported.
    TAbstractPartNode* noBody = manager.AddElement(node(Washer, "-"), pOnPacket);
    ASSERT_NE(noBody, nullptr);
    EXPECT_TRUE(manager.GetElementWarningString(noBody->InstanceHolder())
                    .startsWith("|- изделие не доступно в режиме 3D;"));
}

// Each broken rule gives its own line.
TEST_F(FXCManagerTest, WarningLinePerRule) {
    const struct {
        const char* what;
        TJoiningType type;
        // Run in the loop below, after start has opened a set of the right type, because it adds
        // its parts to the fixture's manager.
        std::function<TInstanceHolder*()> build; // the element whose warning is read
        QString line;
    } cases[] = {
        {"step a nut does not have", jtBolt,
         [this] {
             add(Bolt);
             TInstanceHolder* nut = add(Nut);
             // The nut is already in the set when the step changes, so the manager has to pass the
             // new step on to it.
             manager.SetFXCThreadStep(1);
             return nut;
         },
         "невозможно установить заданный шаг резьбы для этого изделия"},
        {"second step a stud does not have", jtStud,
         [this] {
             TInstanceHolder* stud = add(Stud);
             manager.SetFXCSecondThreadStep(1);
             return stud;
         },
         "невозможно установить заданный шаг второй резьбы для этого изделия"},
        {"nut above the packet, off the thread", jtBolt,
         [this] {
             add(Bolt);
             return add(Nut, pOnPacket);
         },
         "резьба изделия не совмещена с резьбой болта"},
        {"screw deeper than the blind hole", jtScrewAperture,
         [this] {
             TInstanceHolder* screw = add(Screw);
             // Under the packet this part becomes the second hole, the one the screw goes into.
             // Cutting the packet from 20 to 5 leaves 15 more of the screw's length to go into
             // that hole.
             manager.AddElement(node("C_FXHOLE12"), pUnderPacket);
             manager.SetFXCPackWidth(5);
             return screw;
         },
         "глубины резьбы глухого отверстия недостаточно для ввинчивания винта"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.type);
        TInstanceHolder* holder = c.build();
        ASSERT_NE(holder, nullptr);
        const QString warning = manager.GetElementWarningString(holder);
        EXPECT_TRUE(warning.contains("|- " + c.line + ";")) << warning.toStdString();
        EXPECT_TRUE(warning.endsWith(";|"));
    }
}

TEST_F(FXCManagerTest, DescriptionAndDesignation) {
    start(jtBolt);
    EXPECT_EQ(manager.FXCDesignation(), ""); // nothing added and the set type is not loaded
    // The set type's name comes from its catalogue node. Once that is loaded, it serves as the
    // designation while the set is empty.
    TContent::AddNode(JoiningTypeOIDs[jtBolt], "Болтовое соединение", ++index, nodetype::FXCSet,
                      nodeid::FXCRoot);
    EXPECT_EQ(manager.FXCDesignation(), "Болтовое соединение");
    EXPECT_EQ(manager.FXCDescription(), "");

    add(Bolt);
    add(Washer, pOnPacket);
    add(Nut);
    // One letter for each part in list order, then their standards in the same order, separated by
    // semicolons. The packet adds neither.
    EXPECT_EQ(manager.FXCDesignation(), "БШГ(ГОСТ 7798-70;ГОСТ 11371-78;ГОСТ 5915-70)");
    const QString description = manager.FXCDescription();
    EXPECT_TRUE(description.startsWith("Изделия над скрепляемыми деталями:(Болт М10x1,5x"))
        << description.toStdString();
    EXPECT_TRUE(description.endsWith(";Шайба 10 ГОСТ 11371-78);Изделия под скрепляемыми деталями:(Гайка "
                                     "М10x1.5 ГОСТ 5915-70);"))
        << description.toStdString();

    for (int i = 0; i < 15; ++i)
        add(Washer, pOnPacket);
    // Fifteen more washers overrun the limit, and the text is cut to exactly 255 characters.
    EXPECT_EQ(manager.FXCDescription().size(), 255);
}

TEST_F(FXCManagerTest, ViewsByNameAndAvailability) {
    // The repository numbers the same six views in another order: left is 3 in the plain numbering
    // and 4 in the repository's. A name outside the six gives -1 in both.
    const struct {
        QString name;
        int plain, repository;
    } cases[] = {{"Спереди", 1, 1}, {"Сверху", 2, 5}, {"Слева", 3, 4},  {"Справа", 4, 3},
                 {"Снизу", 5, 6},   {"Сзади", 6, 2},  {"Сбоку", -1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(TFXCManager::GetViewIndexFromName(c.name, false), c.plain) << c.name.toStdString();
        EXPECT_EQ(TFXCManager::GetViewIndexFromName(c.name, true), c.repository) << c.name.toStdString();
    }

    start(jtBolt, "2D");
    // An empty pivot and the packet limit nothing, so all six views are open. Each part then
    // narrows them to the views it has as well: front, top, left together with front, top, bottom
    // leaves front and top.
    EXPECT_EQ(manager.AvailableViews(), (TViewArray{true, true, true, true, true, true}));
    add(Bolt); // front, top, left
    add(Nut);  // front, top, bottom
    EXPECT_EQ(manager.AvailableViews(), (TViewArray{true, true, false, false, false, false}));
    manager.SetFXCView2D("Сверху");
    EXPECT_EQ(manager.Pivot()->View(), "Сверху");
    EXPECT_EQ(manager.GetElement(2)->View(), "Сверху");
}

TEST_F(FXCManagerTest, RestoresASetFromItsLocation) {
    start(jtBolt);
    add(Bolt);
    add(Washer, pOnPacket);
    TInstanceHolder* nut = add(Nut);
    // Turning the nut puts a flag in the text that differs from the default; if it were lost,
    // Orientation() would be true after the restore.
    manager.GetElementByIH(nut)->Rotate();
    const QString location = manager.GetFXCLocation(false, false);
    ASSERT_FALSE(location.isEmpty());
    manager.SetSavedLocation(location);
    EXPECT_FALSE(manager.ConfigIsChanged());

    TFXCManager restored;
    restored.Init(&session, jtBolt, "3DSolid", false);
    EXPECT_TRUE(restored.RestoreOnFXCLocation(location));
    EXPECT_EQ(restored.ElementCount(), 4);
    EXPECT_EQ(restored.PacketIndex(), 2);
    EXPECT_DOUBLE_EQ(restored.FXCThreadDiameter(), 10);
    EXPECT_DOUBLE_EQ(restored.FXCPackWidth(), 20);
    EXPECT_FALSE(restored.GetElement(3)->Orientation());
    EXPECT_EQ(restored.GetFXCLocation(false, false), location);
    EXPECT_EQ(restored.ReceivedLocation(), location);
    EXPECT_TRUE(LogSubjects("EVENT").contains(" RestoreOnFXCLocation = " + location));

    // A part whose node is missing stops the rebuild there.
    QString broken = location;
    broken.replace(Washer, QStringLiteral("C_FXMISSING"));
    TFXCManager partial;
    partial.Init(&session, jtBolt, "3DSolid", false);
    // True says that the header was read, not that the set is complete. Parts are added in the
    // order of the text, so the bolt is in, the missing washer stops the work, and the nut after
    // it is not reached.
    EXPECT_TRUE(partial.RestoreOnFXCLocation(broken)); // the parameters were restored
    EXPECT_NE(partial.Pivot()->InstanceHolder(), nullptr);
    EXPECT_EQ(partial.ElementCount(), 2); // the pivot and the packet: stopped at the washer
    // TearDown empties the fixture's manager alone, so these two are emptied here, while the
    // session still exists.
    restored.Done();
    partial.Done();
}

TEST_F(FXCManagerTest, BadLocationTextsAreLoggedNotRaised) {
    start(jtBolt);
    // The first text has a bad element count and the second a bad packet index. Parsing throws on
    // both, but the manager turns this into a FATAL log line and the answer false.
    for (const QString& text : {QStringLiteral("FXC:A259_9F066DC33FC24FFC[x;2;20;10;1.5;1.5;;Спереди|0;]"),
                                QStringLiteral("FXC:A259_9F066DC33FC24FFC[2;y;20;10;1.5;1.5;;Спереди|0;]")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(manager.RestoreOnFXCLocation(text));
        EXPECT_FALSE(manager.IsPosLocation(text));
    }
    TSystemLog::Done();
    const QStringList fatal = LogSubjects("FATAL");
    EXPECT_TRUE(std::any_of(fatal.begin(), fatal.end(), [](const QString& s) {
        return s.startsWith("ERROR IN TFXCManager.");
    })) << fatal.join('\n').toStdString();
}

TEST_F(FXCManagerTest, FirstHoleTakesThePlacementPrefilter) {
    start(jtBoltAperture);
    // The change notification only ever hands out tables of the instances the elements hold now (the
    // hole is instantiated again under its placement prefilter).
    QList<TParamTable*> changed;
    manager.SetOnChangeSelectedRow([&changed](TParamTable* t) { changed.append(t); });
    add(Bolt);
    TAbstractPartNode* copy = manager.AddElement(node(PlainHole), pOnPacket);
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(changed.isEmpty());
    // Each reported pointer is looked up among the tables that the pivot and the hole hold now. A
    // table of the instance replaced by the second instantiation would not be found there.
    for (TParamTable* t : std::as_const(changed)) {
        bool live = false;
        for (const TElement* e : {static_cast<const TElement*>(manager.Pivot()),
                                  static_cast<const TElement*>(manager.FirstAperture())})
            for (int i = 0; i < e->InstanceHolder()->PTCount(); ++i)
                live = live || e->InstanceHolder()->GetPTI(i) == t;
        EXPECT_TRUE(live);
    }
    ASSERT_NE(manager.FirstAperture(), nullptr);
    // L is filled with the packet width 20 and beta with 0. Character 1 ends each pair and
    // character 2 ends the whole list.
    EXPECT_EQ(manager.FirstAperture()->Prefilter(), "[Teskar 3D][Placement][L]=20" + QString(QChar(1)) +
                                                        "[Teskar 3D][Placement][beta]=0" + QChar(1) +
                                                        QChar(2));
    EXPECT_EQ(TContent::PreFilter(), ""); // cleared after the instantiation
    EXPECT_EQ(manager.FirstAperture()->InstanceHolder(), copy->InstanceHolder());
    EXPECT_EQ(manager.FXCDesignation().left(2), "БО");
    // Holes are not numbered and never move; a bolt set without holes takes none.
    EXPECT_EQ(manager.IndexOf(copy->InstanceHolder()), -1);
    EXPECT_EQ(manager.MoveUp(copy->InstanceHolder()), -1);
    manager.RemoveElement(copy->InstanceHolder());
    EXPECT_EQ(manager.FirstAperture(), nullptr);
    start(jtBolt);
    EXPECT_EQ(manager.AddElement(node(PlainHole), pOnPacket), nullptr);
}

// The fixture catalogue holds each kind of part a set is made of, with the attribute types its element
// reads.
TEST_F(FXCManagerTest, FixtureCataloguePartsCarryTheirTypes) {
    const struct {
        const char* id;
        int partType;
        QList<int> attrTypes;
    } cases[] = {
        {Bolt, 1, {3, 1, 4, 5}},
        {Screw, 2, {3, 1, 4, 5}},
        {Stud, 3, {3, 1, 4, 6, 5, 7}},
        {EyeBolt, 14, {3, 1, 4, 5}},
        {Nut, 4, {8, 9, 2}},
        {Washer, 5, {8, 2}},
        {"C_FXWASHER6402", 6, {8, 2}},
        {"C_FXWASHER10450", 21, {8, 2}},
        {PlainHole, 9, {16, 13}},
        {"C_FXHOLE10", 10, {8, 9, 12, 13}},
        {"C_FXHOLE11", 11, {8, 13}},
        {"C_FXHOLE12", 12, {8, 9, 12, 13}},
        {"C_FXHOLE15", 15, {8, 9, 12, 13}},
    };
    start(jtBolt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TAbstractPartNode* n = node(c.id);
        ASSERT_NE(n->InstanceHolder(), nullptr);
        EXPECT_EQ(n->InstanceHolder()->PartType(), c.partType);
        QList<int> types;
        // Attributes of type 0 are left out, and the rest are compared in the order the part holds
        // them.
        for (int i = 0; i < n->InstanceHolder()->AttrCount(); ++i)
            if (const int t = n->InstanceHolder()->GetAttribute(i)->AttrType())
                types.append(t);
        EXPECT_EQ(types, c.attrTypes);
        EXPECT_NE(n->InstanceHolder()->GetPT("Отображение"), nullptr);
    }
    // The eight set types under the connection root.
    for (int t = jtBolt; t < JoiningTypeCount; ++t)
        EXPECT_TRUE(TContent::GetObjectName(JoiningTypeOIDs[t], session).contains("оединени")) << t;
}

TEST_F(FXCManagerTest, RestoresAHoleSet) {
    start(jtScrewAperture);
    add(Screw);
    add(Washer, pOnPacket);
    // The side decides which hole a part becomes: on the packet gives the first, under it the
    // second.
    ASSERT_NE(manager.AddElement(node(PlainHole), pOnPacket), nullptr);
    ASSERT_NE(manager.AddElement(node("C_FXHOLE12"), pUnderPacket), nullptr);
    ASSERT_NE(manager.SecondAperture(), nullptr);
    EXPECT_EQ(manager.FXCDesignation().left(4), "ВШОО");
    const QString location = manager.GetFXCLocation(false, false);
    // The first hole's class placement and its depth, the packet width.
    EXPECT_TRUE(location.contains("[L][10]\r[beta][0]\r<<")) << location.toStdString();
    EXPECT_TRUE(location.contains("C_FXHOLE9[") && location.contains("Глубина [1;200]##@20##@"));

    TFXCManager restored;
    restored.Init(&session, jtScrewAperture, "3DSolid", false);
    EXPECT_TRUE(restored.RestoreOnFXCLocation(location));
    ASSERT_NE(restored.FirstAperture(), nullptr);
    ASSERT_NE(restored.SecondAperture(), nullptr);
    EXPECT_EQ(restored.FirstAperture()->PartType(), 9);
    EXPECT_EQ(restored.SecondAperture()->PartType(), 12);
    EXPECT_EQ(restored.GetFXCLocation(false, false), location);
    restored.Done();
}

TEST(FXCManagerStatic, PrefilterCompleteness) {
    const QChar c1(1), c2(2);
    // A prefilter is complete once its values are numbers. A word such as length or an empty value
    // leaves it incomplete, blanks around a number do no harm, and an empty text has nothing left
    // to fill in.
    const struct {
        QString text;
        bool complete;
    } cases[] = {
        {"", true},
        {"[T][P][L]=30" + QString(c1) + "[T][P][beta]=0" + c1 + c2, true},
        {"[T][P][L]= 12.5 " + QString(c1) + c2, true},
        {"[T][P][L]=length" + QString(c1) + "[T][P][beta]=0" + c1 + c2, false},
        {"[T][P][L]=30" + QString(c1) + "[T][P][beta]=angle" + c1 + c2, false},
        {"[T][P][L]=" + QString(c1) + c2, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFXCManager::PrefilterIsComplete(c.text), c.complete) << c.text.toStdString();
}

TEST(FXCManagerStatic, OptimalScaleAndJoiningTypes) {
    EXPECT_FLOAT_EQ(TFXCManager::GetOptimalScale(0.1f), 4);
    EXPECT_FLOAT_EQ(TFXCManager::GetOptimalScale(0.5f), 2);
    EXPECT_FLOAT_EQ(TFXCManager::GetOptimalScale(2), 1);
    TFXCManager m;
    // Init accepts a null session: the command and the id follow from the joining type, and just
    // the image path stays empty.
    m.Init(nullptr, jtScrewAperture, "2D", false);
    EXPECT_EQ(m.FXCCommand(), 768);
    EXPECT_EQ(m.FXCOID(), "A259_6DCF7C3500054692");
    EXPECT_EQ(m.GetConfigImagePath(), ""); // no session
    m.SetFXCJoiningType(jtStud);
    EXPECT_EQ(m.FXCCommand(), 1280);
    EXPECT_NE(dynamic_cast<TStud*>(m.Pivot()), nullptr);
    // An unknown type leaves no pivot at all. A move then answers -1, and Compatible answers true,
    // as there is nothing to disagree.
    m.SetFXCJoiningType(jtUnknown);
    EXPECT_EQ(m.Pivot(), nullptr);
    EXPECT_EQ(m.MoveUp(nullptr), -1);
    EXPECT_TRUE(m.Compatible());
}

} // namespace
