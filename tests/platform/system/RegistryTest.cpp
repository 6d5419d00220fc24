/*
 * Checks a registry-like store of keys and typed values that lives in one text file. Several tests
 * write through one Registry object and read through a second one on the same path, so the
 * expectations concern what reached the file. Others cover file permissions, a write that fails
 * and a file with damaged lines. The closing test compares default paths only and opens no
 * registry.
 */
#include "platform/system/Registry.h"
#include "testsupport/FullDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::Registry;
using platform::RegistryValueType;

class RegistryTest : public ::testing::Test {
protected:
    // A new fixture is built for each test, so each starts with its own empty directory, which
    // goes away with the fixture.
    QTemporaryDir dir;
    // The "reg" subdirectory does not exist at first; except where a test makes it by hand,
    // Registry has to create it for a write to succeed.
    QString file() const { return dir.path() + "/reg/registry.ini"; }
};

TEST_F(RegistryTest, KeysAndValuesIgnoreLetterCaseAndKeepTheFirstSpelling) {
    Registry reg(file());
    // The leading backslash here and the forward slashes in the read below name the same key.
    ASSERT_TRUE(reg.writeString("\\Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS", "Language", "Русский"));
    EXPECT_EQ(reg.readString("software/vornik/NUVREL/rnvclient/settings", "LANGUAGE"), "Русский");
    // This key was never written itself; it exists because a deeper key was created under it.
    EXPECT_TRUE(reg.keyExists("SOFTWARE\\VORNIK"));
    EXPECT_EQ(reg.subKeys("Software"), QStringList{"Vornik"});
    // Another spelling must hit the existing value: one name remains, spelled "Language" as first
    // written, while its data becomes "English".
    ASSERT_TRUE(reg.writeString("Software\\VORNIK\\Nuvrel\\RNVClient\\SETTINGS", "language", "English"));
    EXPECT_EQ(reg.valueNames("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS"), QStringList{"Language"});
    EXPECT_EQ(reg.readString("Software\\Vornik\\Nuvrel\\RNVClient\\SETTINGS", "Language"), "English");
}

TEST_F(RegistryTest, TypedValuesSurviveAnotherProcessReadingTheFile) {
    {
        Registry reg(file());
        ASSERT_TRUE(reg.writeInteger("A\\B", "Count", -42));
        // The explicit length is needed because the array starts with a zero byte, where a plain C
        // string would end.
        ASSERT_TRUE(reg.writeBinary("A\\B", "Blob", QByteArray("\x00\x01\xff", 3)));
        // Texts with the characters the file format itself uses.
        ASSERT_TRUE(reg.writeString("A\\B", "Odd=Name[1]", "line1\nline2\\x=y]"));
        ASSERT_TRUE(reg.writeString("A\\B", "", "default value"));
        // A key without values needs its own trace in the file, or the reader could not find it.
        ASSERT_TRUE(reg.createKey("A\\Empty"));
    }
    Registry other(file()); // a fresh reader, as another process would be
    EXPECT_EQ(other.valueType("A\\B", "Count"), RegistryValueType::Integer);
    EXPECT_EQ(other.readInteger("A\\B", "Count"), -42);
    EXPECT_EQ(other.readBinary("A\\B", "Blob"), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(other.readString("A\\B", "Odd=Name[1]"), "line1\nline2\\x=y]");
    EXPECT_EQ(other.readString("A\\B", ""), "default value");
    EXPECT_TRUE(other.keyExists("A\\Empty"));
    EXPECT_EQ(other.readString("A\\B", "Missing", "dflt"), "dflt");
    EXPECT_EQ(other.readInteger("A\\B", "Odd=Name[1]", 7), 7); // not a number
}

TEST_F(RegistryTest, ValueNamesStartingWithTheCommentMarkSurviveAReload) {
    // Four names begin with the mark; "a;b" has it inside, where it must be kept as well.
    const QString names[] = {";", ";comment", "; two words", ";;", "a;b"};
    {
        Registry reg(file());
        for (const QString& name : names)
            ASSERT_TRUE(reg.writeString("K", name, "v" + name));
        ASSERT_TRUE(reg.writeInteger("K", ";count", 5));
    }
    Registry other(file());
    for (const QString& name : names)
        EXPECT_EQ(other.readString("K", name), "v" + name) << name.toStdString();
    EXPECT_EQ(other.readInteger("K", ";count"), 5);
    // Five names from the array plus ";count" make six, so no name was lost, merged or added.
    EXPECT_EQ(other.valueNames("K").size(), int(std::size(names)) + 1);
}

TEST_F(RegistryTest, ChangesOfOneWriterAreSeenByAnother) {
    Registry a(file());
    // Both objects exist before the first write, so b has to pick up a's change after its own
    // construction, and its write of W must not drop V.
    Registry b(file());
    ASSERT_TRUE(a.writeString("K", "V", "1"));
    EXPECT_EQ(b.readString("K", "V"), "1");
    ASSERT_TRUE(b.writeString("K", "W", "2"));
    EXPECT_EQ(a.valueNames("K"), (QStringList{"V", "W"}));
    ASSERT_TRUE(a.deleteValue("k", "v"));
    EXPECT_FALSE(b.valueExists("K", "V"));
    ASSERT_TRUE(b.deleteKey("K"));
    EXPECT_FALSE(a.keyExists("K"));
    // Deleting a key that is already gone returns false.
    EXPECT_FALSE(a.deleteKey("K"));
}

TEST_F(RegistryTest, FileIsPrivateToTheUser) {
    Registry reg(file());
    ASSERT_TRUE(reg.writeString("K", "Password", "x"));
    EXPECT_EQ(QFileInfo(file()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(RegistryTest, AWriteTheDiskRefusesFailsAndLeavesTheFileAsItWas) {
    Registry reg(file());
    ASSERT_TRUE(reg.writeString("K", "Kept", "earlier"));
    {
        const TFullDisk disk(512);
        EXPECT_FALSE(reg.writeString("K", "Lost", QString(4096, QLatin1Char('x'))));
    }
    // A new reader shows the state of the file itself, not what reg may still hold in memory.
    Registry other(file());
    EXPECT_EQ(other.readString("K", "Kept"), "earlier");
    EXPECT_FALSE(other.valueExists("K", "Lost"));
}

TEST_F(RegistryTest, DamagedLinesAreSkippedWithoutLosingTheRest) {
    // QFile::open does not create missing directories, so this must come first.
    QDir().mkpath(dir.path() + "/reg");
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Three lines are bad: text before any key, a line without "=", and the unknown type letter x.
    // The entries around them, Good as a string and N as the integer 5, must still load.
    f.write("garbage before any key\n[K]\nGood=s:yes\nno separator\nBad=x:zz\n[K\\Sub]\nN=i:5\n");
    f.close();
    Registry reg(file());
    EXPECT_EQ(reg.readString("K", "Good"), "yes");
    EXPECT_FALSE(reg.valueExists("K", "Bad"));
    EXPECT_EQ(reg.readInteger("K\\Sub", "N"), 5);
}

TEST(RegistryRoots, TestsRedirectBothRoots) {
    EXPECT_TRUE(Registry::defaultFilePath(platform::RegistryRoot::CurrentUser)
                    .startsWith(qEnvironmentVariable("VD_REGISTRY_USER")));
    EXPECT_TRUE(Registry::defaultFilePath(platform::RegistryRoot::LocalMachine)
                    .startsWith(qEnvironmentVariable("VD_REGISTRY_MACHINE")));
}
