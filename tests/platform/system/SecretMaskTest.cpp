#include "platform/system/SecretMask.h"

#include <gtest/gtest.h>

using platform::maskSecrets;

TEST(SecretMask, PasswordValuesAreMaskedWhereverTheyStand) {
    struct Row {
        const char* text;
        const char* separators;
        const char* masked;
    } rows[] = {
        // Quoted values up to the closing quote, unquoted ones up to the text's field separator.
        {"Password=\"my secret\"", ";", "Password=***"},
        {"Password=ab;cd", ";", "Password=***;cd"},
        {"Pwd = \"x\"", ";", "Pwd = ***"},
        {"Provider=X;PASSWORD = two words ;User ID=u", ";", "Provider=X;PASSWORD = *** ;User ID=u"},
        {"Password='it''s';User ID=u", ";", "Password=***;User ID=u"},
        {"Password=\"a;b\";User ID=u", ";", "Password=***;User ID=u"},
        {"Provider=X;Jet OLEDB:Database Password=x1;PWD=y", ";",
         "Provider=X;Jet OLEDB:Database Password=***;PWD=***"},
        {"login failed, passwd=\"say \"\"hi\"\"\" rejected", ";", "login failed, passwd=*** rejected"},
        // The parts server's strings separate their fields by "|".
        {"ConnectionType=2|Host=http://h|Password=ab;cd|User=u", "|",
         "ConnectionType=2|Host=http://h|Password=***|User=u"},
        {"User=u|Password=\"a|b=c\"|Host=h", "|", "User=u|Password=***|Host=h"},
        // A value ends with its line; an unclosed quote runs to the end of the text.
        {"Ошибка:\nPassword=abc\nдалее", ";", "Ошибка:\nPassword=***\nдалее"},
        {"Password=\"abc\nдалее", ";", "Password=***"},
        // Nothing to mask.
        {"Password=;User ID=u", ";", "Password=;User ID=u"},
        {"Password= |Host=srv", "|", "Password= |Host=srv"},
        {"PasswordField=1 (not a key of ours)", ";", "PasswordField=1 (not a key of ours)"},
        {"a = b; c == d", ";", "a = b; c == d"},
        {"", ";", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(maskSecrets(QString::fromUtf8(r.text), QString::fromUtf8(r.separators)),
                  QString::fromUtf8(r.masked))
            << r.text;
}

TEST(SecretMask, EveryItemOfALongTextIsMasked) {
    QString text, masked;
    for (int i = 0; i < 5000; ++i) {
        text += QStringLiteral("Provider=X;Password=secret%1;User ID=u%1\n").arg(i);
        masked += QStringLiteral("Provider=X;Password=***;User ID=u%1\n").arg(i);
    }
    EXPECT_EQ(maskSecrets(text), masked);
}
