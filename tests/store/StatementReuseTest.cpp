#include "TestEnv.h"

#include "store/Connection.h"
#include "store/Error.h"

#include <gtest/gtest.h>

namespace {

qint64 scalar(store::Connection &c, const QString &sql)
{
    store::Result r = c.query(sql);
    return r.next() ? r.integer(0) : -1;
}

} // namespace

// Bound statements are kept prepared and reused; reuse must never send a value to the wrong
// place: not after a failure, not into another database after USE, not after the table changed.
TEST(StatementReuse, KeptStatementsFollowTheConnectionsState)
{
    const QString first = testenv::uniqueDatabaseName(QStringLiteral("reuse"));
    const QString second = testenv::uniqueDatabaseName(QStringLiteral("reuse"));
    testenv::createCatalogue(first);
    testenv::createCatalogue(second);
    auto c = testenv::connect(first);
    const QString insert = QStringLiteral("INSERT INTO settings (name, value) VALUES (?, ?)");

    c->executeBound(insert, {QStringLiteral("a"), QStringLiteral("1")});
    c->executeBound(insert, {QStringLiteral("b"), QStringLiteral("2")});
    EXPECT_THROW(c->executeBound(insert, {QStringLiteral("a"), QStringLiteral("dup")}), DbError);
    c->executeBound(insert, {QStringLiteral("c"), QStringLiteral("3")});
    EXPECT_EQ(scalar(*c, QStringLiteral("SELECT COUNT(*) FROM settings")), 3);

    // Each execution reports its own generated id.
    const QString topic = QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES (?, 0)");
    c->executeBound(topic, {QStringLiteral("x")});
    const quint64 id1 = c->lastInsertId();
    c->executeBound(topic, {QStringLiteral("y")});
    EXPECT_EQ(c->lastInsertId(), id1 + 1);

    // Another database in use: the same text now writes there.
    c->execute(QStringLiteral("USE ") + store::Connection::quoteIdentifier(second));
    c->executeBound(insert, {QStringLiteral("d"), QStringLiteral("4")});
    EXPECT_EQ(scalar(*c, QStringLiteral("SELECT COUNT(*) FROM settings")), 1);

    // The table made anew with another column order: values still land in their columns.
    c->execute(QStringLiteral("DROP TABLE settings"));
    c->execute(QStringLiteral("CREATE TABLE settings (value VARCHAR(255) NULL, name VARCHAR(50) NOT NULL UNIQUE)"));
    c->executeBound(insert, {QStringLiteral("e"), QStringLiteral("5")});
    store::Result r = c->query(QStringLiteral("SELECT name, value FROM settings"));
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.text(0), QStringLiteral("e"));
    EXPECT_EQ(r.text(1), QStringLiteral("5"));
}
