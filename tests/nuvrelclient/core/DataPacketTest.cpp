/*
 * Checks how ReadDataPacket turns a server reply into TDataRow values, and when it refuses the
 * whole reply with EDataPacket.
 */
#include "nuvrelclient/core/DataPacket.h"

#include <gtest/gtest.h>

TEST(DataPacketTest, RowsOfTheRootsSecondElement) {
    // Declaration, comments and blanks are no rows and no sections.
    const QList<TDataRow> rows = ReadDataPacket(
        "<?xml version='1.0'?>\n<!-- first -->\n<P>\n <!-- c --> <M><F c0='no'/></M>\n <R>\n  <!-- x -->"
        "<ROW c0='1' c1='Болт' other='y' c12='&amp;&lt;'/>\n  <ROW c1='' />\n </R>\n <Z><ROW "
        "c0='9'/></Z>\n</P>");
    // The elements inside M and Z are not taken, although one of them is named ROW: position under
    // the root decides.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Int(0), 1);
    EXPECT_EQ(rows[0].Text(1), "Болт");
    EXPECT_EQ(rows[0].Text(12), "&<");
    // The columns are c0, c1 and c12; the attribute named other is not one.
    EXPECT_EQ(rows[0].Columns.size(), 3);
    EXPECT_TRUE(rows[0].Xml.startsWith("<ROW c0=\"1\""));
    EXPECT_EQ(rows[1].Number, 1);
    // An empty column is present, a missing one is not: Text throws for it and TextOr gives the
    // fallback.
    EXPECT_TRUE(rows[1].Has(1));
    EXPECT_FALSE(rows[1].Has(0));
    EXPECT_EQ(rows[1].TextOr(0), "");
    EXPECT_THROW(rows[1].Text(0), EDataPacket);
    EXPECT_TRUE(ReadDataPacket("  \r\n").isEmpty());
}

TEST(DataPacketTest, LimitsRefuseTheWholeReply) {
    const QString packet = "<P><M/><R><ROW c0='1'/><ROW c0='2'/><ROW c0='3'/></R></P>";
    // The limits are text size and row count, and a count equal to the limit still passes.
    EXPECT_EQ(ReadDataPacket(packet, {1000, 3}).size(), 3);
    try {
        ReadDataPacket(packet, {1000, 2});
        FAIL() << "no exception";
    } catch (const EDataPacket& e) {
        EXPECT_EQ(e.Message(), "Ответ сервера не является пакетом данных: в нём больше 2 строк.");
    }
    EXPECT_THROW(ReadDataPacket(packet, {20, 10}), EDataPacket);
    // Nesting beyond libxml2's own depth limit is refused, not followed.
    EXPECT_THROW(ReadDataPacket("<P><M/><R>" + QString("<a>").repeated(5000) +
                                QString("</a>").repeated(5000) + "</R></P>"),
                 EDataPacket);
}
