// The contact store: one key per address with its name and sending option.
#include <gtest/gtest.h>

#include "settings/contacts.h"
#include "support.h"

TEST(Contacts, CreateLookUpChangeAndRemove) {
    // Each test gets an empty store in a fresh home.
    TempHome home;
    criarContacto({QStringLiteral("Ana"), QStringLiteral("Ana.Silva@Exemplo.PT"), kNunca});
    const QChar nul(u'\0');
    // Lookup ignores case; the record starts with a NUL and separates the name and the option text
    // with NULs.
    EXPECT_EQ(procurarContacto(QStringLiteral("ana.silva@exemplo.pt")),
              QString(nul) + QStringLiteral("Ana") + nul + QStringLiteral("Nunca"));
    EXPECT_EQ(opcaoContacto(QStringLiteral("ANA.SILVA@EXEMPLO.PT")), kNunca);
    // An unknown address gives an empty string from both lookups.
    EXPECT_EQ(procurarContacto(QStringLiteral("outro@exemplo.pt")), QString());
    EXPECT_EQ(opcaoContacto(QStringLiteral("outro@exemplo.pt")), QString());

    // gravarContacto changes the option of the contact whose address matches when case is ignored,
    // and the listing keeps the address as it was first created.
    gravarContacto({QStringLiteral("Ana"), QStringLiteral("ana.silva@exemplo.pt"), kSempre});
    EXPECT_EQ(opcaoContacto(QStringLiteral("Ana.Silva@Exemplo.PT")), kSempre);
    EXPECT_EQ(listarContactos(), QStringList({QStringLiteral("Ana.Silva@Exemplo.PT")}));

    EXPECT_EQ(apagarContacto(QStringLiteral("ana.silva@exemplo.pt")), kRegOk);
    // A second removal of the same address reports kRegNotFound.
    EXPECT_EQ(apagarContacto(QStringLiteral("ana.silva@exemplo.pt")), kRegNotFound);
    EXPECT_EQ(procurarContacto(QStringLiteral("ana.silva@exemplo.pt")), QString());
}

TEST(Contacts, ListingFollowsCreationOrderAndStartsEmpty) {
    TempHome home;
    EXPECT_TRUE(listarContactos().isEmpty());
    // An existing but empty contacts key still lists nothing.
    criarChave(Hive::CurrentUser, kChaveContactos);
    EXPECT_TRUE(listarContactos().isEmpty());
    for (const char* a : {"zeca@x.pt", "ana@x.pt", "maria@x.pt"})
        criarContacto({QString::fromLatin1(a), QString::fromLatin1(a), kPerguntar});
    // The listing follows creation order, not alphabetical order.
    EXPECT_EQ(listarContactos(), QStringList({QStringLiteral("zeca@x.pt"), QStringLiteral("ana@x.pt"),
                                              QStringLiteral("maria@x.pt")}));
}

TEST(Contacts, AddressThatCannotBeAKeyNameIsRefusedWithTheKeyError) {
    TempHome home;
    QStringList alerts;
    setRegistoAlert([&alerts](const QString& t) { alerts << t; });
    // A backslash separates key names in the store's paths, so this address cannot name a key.
    criarContacto({QStringLiteral("x"), QStringLiteral("a\\b@x.pt"), kSempre});
    setRegistoAlert(nullptr);
    // Exactly one alert, the key-creation error, and nothing is stored.
    EXPECT_EQ(alerts, QStringList({kErroCriarChave}));
    EXPECT_TRUE(listarContactos().isEmpty());
    EXPECT_EQ(procurarContacto(QStringLiteral("a\\b@x.pt")), QString());
}
