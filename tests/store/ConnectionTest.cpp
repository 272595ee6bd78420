/*
 * Stores Cyrillic text with an en dash in a fresh catalogue through a named bound parameter, then
 * reads the only topics row back and expects the exact same string.
 */
#include "TestEnv.h"

#include "store/Connection.h"
#include "store/Error.h"

#include <gtest/gtest.h>

TEST(Connection, RoundTripsCyrillicThroughBoundParameters)
{
    const QString name = testenv::uniqueDatabaseName();
    testenv::createCatalogue(name);
    auto c = testenv::connect(name);
    c->execute(QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES (:t, :p)"),
               {{QStringLiteral("t"), QStringLiteral("Война 1941–1945 гг.")}, {QStringLiteral("p"), 0}});
    store::Result r = c->query(QStringLiteral("SELECT topic FROM topics"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), QStringLiteral("Война 1941–1945 гг."));
}
